// A self spec's words against the same words at the end of the command
// line: the two runs of a driver program with -### must show the same.
#pragma once

#include "stand-ins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

// What -### shows, in a form two runs in two folders can be compared in:
// the folder and temporary names masked, the words of each option list in
// order (a self spec's switches follow the driver's own), and the lines
// of the language driver and the warnings first, since a self spec is read
// after the specs that -v reports.
inline std::string comparable(const std::string &shown, const stand_in_env &env) {
  std::string text = mask_temporaries(shown, env);
  std::string folder = env.base().dir().path().string();
  for (size_t at = 0; (at = text.find(folder, at)) != std::string::npos;)
    text.replace(at, folder.size(), "$W");
  std::vector<std::string> first, rest;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    const std::string options = "AMASS_WOX_OPTIONS=";
    if (line.compare(0, options.size(), options) == 0) {
      std::vector<std::string> words;
      for (size_t w = options.size(); w < line.size();) {
        size_t blank = line.find("' '", w);
        size_t stop = blank == std::string::npos ? line.size() : blank + 1;
        words.push_back(line.substr(w, stop - w));
        w = stop + 1;
      }
      std::sort(words.begin(), words.end());
      line = options;
      for (const std::string &word : words)
        line += word + " ";
    }
    (line.rfind("Driving:", 0) == 0 || line.find(": warning: ") != std::string::npos ? first : rest)
        .push_back(line);
  }
  std::sort(first.begin(), first.end());
  std::string result;
  for (const auto *lines : {&first, &rest})
    for (const std::string &line : *lines)
      result += line + "\n";
  return result;
}

struct self_spec_pair {
  std::vector<std::string> args;
  std::vector<std::string> words;
};

inline void PrintTo(const self_spec_pair &pair, std::ostream *os) {
  for (const std::string &arg : pair.args)
    *os << arg << " ";
  *os << "+";
  for (const std::string &word : pair.words)
    *os << " " << word;
}

// Runs PROGRAM with -### on the pair's command line, once with the words in
// a specs file's self spec and once with them at the end of the command
// line, and expects the same status and the same commands.
inline void expect_words_act_as_the_end(const std::string &program, const self_spec_pair &p) {
  stand_in_env on_line(program), in_spec(program);
  std::string words;
  for (const std::string &word : p.words)
    words += word + " ";
  on_line.write("s.specs", "*self_spec:\n%<nosuch\n\n");
  in_spec.write("s.specs", "*self_spec:\n" + words + "\n\n");
  std::vector<std::string> args{"-###", "-specs=s.specs"};
  args.insert(args.end(), p.args.begin(), p.args.end());
  program_result spec_run = in_spec.run(args);
  args.insert(args.end(), p.words.begin(), p.words.end());
  program_result line_run = on_line.run(args);
  EXPECT_EQ(spec_run.exit_status, line_run.exit_status) << spec_run.standard_error;
  EXPECT_EQ(comparable(spec_run.standard_error, in_spec),
            comparable(line_run.standard_error, on_line));
}
