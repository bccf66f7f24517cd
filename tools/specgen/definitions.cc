// Reading the spec definition files.  A record is one keyword line, and
// its text, when it has one, is the next line indented by one tab.
#include "definitions.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace specgen {

void report(const origin &where, const std::string &message) {
  std::fprintf(stderr, "%s:%d: %s\n", where.file.c_str(), where.line, message.c_str());
}

namespace {

// The escapes of a text line: only \t and \n, so that a backslash before
// any other character is the backslash itself.
std::string decode_text(const std::string &line) {
  // A doubled backslash is no escape either: two backslashes and a t give one backslash and a tab,
  // because the second one pairs with the t.
  std::string text;
  text.reserve(line.size());
  for (size_t i = 0; i < line.size(); i++) {
    if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == 't' || line[i + 1] == 'n')) {
      text += line[i + 1] == 't' ? '\t' : '\n';
      i++;
    } else {
      text += line[i];
    }
  }
  return text;
}

std::vector<std::string> split_words(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

struct reader {
  std::vector<std::string> lines;
  // Index of the first unread line. While a record is being read it is already past the keyword
  // line.
  size_t next = 0;
  // Position of the current keyword line; records copy it, so later checks can still report where
  // they came from.
  origin where;

  // The text line after the keyword line, or an empty text when the next
  // line is not one.
  std::string take_text() {
    // Only the first tab is removed, so further indentation stays in the text. A line that does
    // not match is left unread for the main loop.
    if (next < lines.size() && !lines[next].empty() && lines[next][0] == '\t')
      return decode_text(lines[next++].substr(1));
    return {};
  }
};

// Flags may come in any order, and repeating one changes nothing. A missing text is accepted here
// and leaves the spec empty, which check_compilers reports.
bool read_compiler(reader &r, const std::vector<std::string> &words, definitions &defs) {
  if (words.size() < 2) {
    report(r.where, "a row needs a suffix");
    return false;
  }
  compiler_record row;
  row.where = r.where;
  row.suffix = words[1];
  for (size_t i = 2; i < words.size(); i++) {
    if (words[i] == "combinable")
      row.combinable = true;
    else if (words[i] == "preprocessing")
      row.preprocessing = true;
    else if (words[i] == "cpp")
      row.uses_cpp = true;
    else {
      report(r.where, "unknown row flag '" + words[i] + "'");
      return false;
    }
  }
  row.spec = r.take_text();
  defs.compilers.push_back(std::move(row));
  return true;
}

bool read_record(reader &r, const std::string &line, definitions &defs) {
  std::vector<std::string> words = split_words(line);
  const std::string &keyword = words[0];
  if (keyword == "static") {
    if (words.size() < 2 || words.size() > 3 || (words.size() == 3 && words[2] != "runtime")) {
      report(r.where, "expected 'static NAME [runtime]'");
      return false;
    }
    static_spec_record spec{r.where, words[1], {}, words.size() == 3};
    // The text is taken for a runtime spec too, so that a forbidden one gets the message below
    // instead of being reported as a stray text line.
    spec.text = r.take_text();
    if (spec.runtime && !spec.text.empty()) {
      report(r.where, "a spec set at run time has no built-in text");
      return false;
    }
    defs.statics.push_back(std::move(spec));
    return true;
  }
  // Rows are exempt because read_compiler checks their words itself.
  if (words.size() != 1 && keyword != "row") {
    report(r.where, "unexpected words after '" + keyword + "'");
    return false;
  }
  if (keyword == "self-spec") {
    // Pushed together with the text, so both vectors share their indexes.
    defs.self_spec_origins.push_back(r.where);
    defs.self_specs.push_back(r.take_text());
  } else if (keyword == "asm-cpu-spec") {
    // Repeated records are simply collected; check_definitions later insists on exactly one.
    defs.asm_cpu_specs.push_back(r.take_text());
  } else if (keyword == "link-command") {
    defs.link_commands.push_back(r.take_text());
  } else if (keyword == "row") {
    return read_compiler(r, words, defs);
  } else {
    report(r.where, "unknown record '" + keyword + "'");
    return false;
  }
  return true;
}

} // namespace

// Records are appended, so successive calls accumulate several files in DEFS. Reading stops at the
// first problem, and the records read before it stay in DEFS.
bool read_definitions(const char *path, definitions &defs) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read the file\n", path);
    return false;
  }
  reader r;
  r.where.file = path;
  for (std::string line; std::getline(in, line);)
    r.lines.push_back(line);
  while (r.next < r.lines.size()) {
    const std::string &line = r.lines[r.next++];
    r.where.line = int(r.next);
    if (line.empty() || line[0] == '#')
      continue;
    // A text line gets here when no record consumed it, for example a second text line, or one
    // separated from its keyword by an empty line or a comment.
    if (line[0] == '\t' || line[0] == ' ') {
      report(r.where, "a text line without its record");
      return false;
    }
    if (!read_record(r, line, defs))
      return false;
  }
  return true;
}

} // namespace specgen
