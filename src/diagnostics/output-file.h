// A stream with its file name, either owned (closed and freed with the
// object) or borrowed, such as standard error. The diagnostics log and the
// file outputs keep one; the helpers below open, write and finish the
// files of the diagnostic outputs.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <sys/types.h>

struct line_map_table;

namespace diagnostics {

class context;

class output_file {
public:
  // An empty value: no stream, no name.
  output_file() = default;
  // NAME must not be null; an owned STREAM must not be null.
  output_file(FILE *stream, bool owned, const char *name, bool name_owned);
  output_file(output_file &&other);
  output_file &operator=(output_file &&other);
  output_file(const output_file &) = delete;
  output_file &operator=(const output_file &) = delete;
  ~output_file();

  // Opens PATH with MODE; on failure the result has no stream (errno tells
  // why). The result owns a copy of PATH.
  static output_file try_to_open(const char *path, const char *mode);
  // STREAM, which stays open, named NAME (copied).
  static output_file borrow(FILE *stream, const char *name);
  // Opens PATH for writing ("w") unless it names the file that standard
  // error or standard output already writes (by any name, such as
  // /dev/stderr or the file the stream was sent to): then the result
  // borrows that stream, named "stderr" or "stdout", since a second open
  // description would write over the stream's text from its own offset.
  static output_file open_or_share_standard_stream(const char *path);
  // Opens PATH for writing, creating it when missing but leaving what it
  // holds until truncate: a file that turns out to be refused is not
  // harmed. A PATH that names the file under standard error or output
  // borrows that stream instead (named PATH), for the same reason.
  static output_file open_untruncated(const char *path);

  // Whether the open file is a regular file that is one of the source
  // files LINE_MAPS has read (by device and inode).
  bool source_file_p(line_map_table *line_maps) const;
  // Empties a regular file the value opened before it is written; 0 or the
  // error number. A borrowed stream keeps what it holds.
  int truncate();

  // Takes the open file for one diagnostic output until the stream is
  // closed (a FIFO, socket or device for the rest of the run): a file
  // opened by name, or, through a borrowed stream, for one log or page.
  // False when the file is a regular file, a FIFO, a socket or a character
  // device that another writer holds already (by device and inode, so
  // other spellings of a path and symbolic links count as the same file);
  // the null device may serve several outputs. A refused value is never
  // written (write_output_file).
  bool claim_for_output();
  // Whether claim_for_output refused the file: another writer holds it.
  bool refused_p() const { return m_refused; }

  // Flushes the stream and closes it when owned; the value keeps its name
  // but no stream. Returns 0, or the error number of the first failure
  // (EIO when the stream had failed earlier without one). A stream aimed
  // at a new file by write_to_new_file is closed the same way and the new
  // file put in place only when nothing failed (otherwise removed); a file
  // written in place that failed is emptied.
  int close_stream();

  // When the open file is a regular file: aims the stream at a new file
  // made beside it (the file a symbolic link names, so the link stays a
  // link), which close_stream renames over the file's name once the whole
  // text is in it, so that the name never holds part of a text. The new
  // file is a temporary file of the program until then (removed on a fatal
  // signal) and gets the mode of a newly created file. False, the stream
  // left as it was, for any other file and when the new file cannot be
  // made (a folder that cannot be written): the text then goes directly.
  bool write_to_new_file();
  // The text goes directly into the regular file the value opened: until
  // close_stream, a fatal signal empties it rather than leave part of a
  // text under its name.
  void write_in_place();
  // The log or page of a borrowed stream is being written: from now on no
  // other output may write a log or page there, for the rest of the run.
  void keep_claim_for_the_run();

  explicit operator bool() const { return m_stream != nullptr; }
  FILE *get_open_file() const { return m_stream; }
  const char *get_filename() const { return m_filename; }
  // Whether the value writes through a stream it did not open, such as
  // standard error.
  bool borrowed_p() const { return m_stream && !m_owned; }

private:
  void release();
  void release_claim();
  void take(output_file &other);
  int settle_new_file(int error);
  void stop_writing_in_place(int error);

  FILE *m_stream = nullptr;
  bool m_owned = false;
  const char *m_filename = nullptr;
  bool m_filename_owned = false;
  bool m_claimed = false;
  bool m_claimed_document = false;
  bool m_refused = false;
  dev_t m_device = 0;
  ino_t m_inode = 0;
  // While write_to_new_file's file is written: the claimed file's stream
  // and the names of the new file and of the file it replaces (heap).
  FILE *m_replaced_stream = nullptr;
  char *m_new_name = nullptr;
  char *m_target_name = nullptr;
  // Whether a fatal signal empties the file (write_in_place).
  bool m_in_place = false;
};

// The hold of a writer that writes through a stream it did not open
// (standard error, or the probe's standard output) on the file under that
// stream, while the writer lives. Every file the program writes has one
// writer: a file is written either by one output that opened it by name or
// through one stream (the files under standard error and output only
// through theirs), and a stream carries text lines or one log or page,
// never two: two open descriptions of one file would each write from their
// own offset over the other's text, and a reader cannot take two logs
// apart.
class stream_claim {
public:
  // How a file is held: by an output that opened it by name; through a
  // stream, by a text sink, by a log or page (both of which an output
  // replacing every other may take over, since a replaced log or page
  // writes nothing), or by a writer that stays for the run (the
  // diagnostics log, the probe's dumps) and shares the stream with text.
  enum class holder { name, text, document, lasting };

  stream_claim() = default;
  ~stream_claim();
  stream_claim(const stream_claim &) = delete;
  stream_claim &operator=(const stream_claim &) = delete;
  // Claims the file under STREAM for a writer of kind HOW (text or
  // lasting): nothing for a stream without a file, such as one in memory,
  // or for the null device; false when another writer holds it.
  bool take(FILE *stream, holder how);

private:
  bool m_claimed = false;
  holder m_how = holder::text;
  dev_t m_device = 0;
  ino_t m_inode = 0;
};

// While one lives, a file that an existing output holds may be claimed
// again: the outputs are being replaced by the one being made
// (-fdiagnostics-set-output=, -fdiagnostics-format=), and each output
// opened by name writes its file (emptying it again) only when it is
// finished, the replaced ones first. So may the file under a stream that
// text sinks or a log or page not yet written hold: they are gone, having
// written nothing more, before the new output writes.
class replacing_outputs {
public:
  replacing_outputs();
  ~replacing_outputs();
  replacing_outputs(const replacing_outputs &) = delete;
  replacing_outputs &operator=(const replacing_outputs &) = delete;
};

// Reports that a sink cannot write through STREAM (standard error, say):
// another writer holds the file under it.
void report_refused_stream(context &ctx, line_map_table *line_maps, FILE *stream);

// Writes LENGTH bytes of TEXT to STREAM; 0, or the error number of the
// failed write.
int write_all(FILE *stream, const char *text, size_t length);

// The file BASE_FILE_NAME + EXTENSION opened for writing, claimed for an
// output and emptied; on failure an empty value after the error NO_NAME_MESSAGE
// (no base name), OPEN_FAILURE_MESSAGE (whose %qs is the file name) or the
// one for a file another output holds.
output_file open_output_for_base_name(context &ctx, line_map_table *line_maps,
                                      const char *base_file_name, const char *extension,
                                      bool is_binary, const char *no_name_message,
                                      const char *open_failure_message);
// The file an output spec names with its "file" key (an empty name is
// opened as given), claimed and emptied, or when FILE_NAME is null what
// OPEN_DEFAULT opens; an empty value after its error.
output_file open_output_for_spec(context &ctx, line_map_table *line_maps, const char *file_name,
                                 const std::function<output_file()> &open_default);

// Writes an output's whole text into FILE with WRITE (0, or the error
// number of a failed write) and finishes the file, unless the file has
// become a source file read (LINE_MAPS) or cannot be emptied: then an
// error that counts. A file another writer holds (refused_p) is never
// written: its writer's text would come beside the holder's. Nor is a log
// or page through a borrowed stream (standard error, say) of a sink that
// REPLACED, a later output replacing every other, put out of use: the
// stream then carries the new output's text alone. Closes an owned stream and reports
// a failed write on standard error, counting one error in CTX: the context
// may be deleting its sinks, so it is not re-entered.
void write_output_file(context &ctx, line_map_table *line_maps, output_file &file, bool replaced,
                       const std::function<int(FILE *)> &write);

} // namespace diagnostics
