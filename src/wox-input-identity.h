// The one place that decides every name the driver writes, or hands a
// child as an output, against the run's own files: its inputs and its
// output.  A caller that writes a name without asking here can write over
// the user's files.
#pragma once

// What the driver means to do with a name.
enum class written_name {
  // A name the driver may move to a temporary file: one kept under
  // -save-temps (an intermediate, a response file) or one made from the
  // input's base name.
  kept,
  // An output a spec names for an input (%w): the run's result, which
  // cannot move.
  spec_output,
  // The output that -o names.
  output_option,
};

// Whether the driver may write NAME as ROLE.  NAME is one of the run's
// files when it has the same text, the same device and inode, or the same
// written path (through links, also to a file not there yet) as that file.
// A kept name that is an input file of the run or the run's output is
// refused: the caller writes a temporary file in its place.  An output that
// is an input some stage of the run reads (for -o, any input file) is a
// fatal error.  "-" and "/dev/null" are no files of the run.
bool may_write_name(const char *name, written_name role);

// Forgets what was learnt about the inputs, for a new run.
void forget_input_identities();
