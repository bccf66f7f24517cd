// The standard test environment with the stand-in tools: a driver program
// (z++ unless another is named) runs in a scratch directory W (see ste.h)
// with -B pointing at the stand-ins, an empty W/root as the sysroot of
// links, and every stand-in run logged to W/log, read back as records.
#pragma once

#include "../replace-all.h"
#include "ste.h"

#include <string>
#include <utility>
#include <vector>

struct stub_record {
  std::string tool;
  std::string argv0;
  std::vector<std::string> args;
  std::vector<std::string> env;
  // "file PATH", "data LINE" and "unreadable" lines, in order.
  std::vector<std::string> files;
};

class stand_in_env {
public:
  explicit stand_in_env(std::string program = WOX_ZXX_PROGRAM) : base_(std::move(program)) {
    base_.dir().make_dir("root");
  }

  const ste &base() const { return base_; }
  std::string path(const std::string &name) const { return base_.path(name); }
  void write(const std::string &name, const std::string &text) const {
    base_.dir().write_file(name, text);
  }

  // PROGRAM -B<stand-ins>/ [--sysroot=W/root] ARGS.
  program_result run(const std::vector<std::string> &args,
                     const std::vector<std::string> &extra = {}, bool link = false) const {
    return run_program(command(args, extra, link));
  }
  // What run runs, for a test to change before it runs it.
  program_run command(const std::vector<std::string> &args,
                      const std::vector<std::string> &extra = {}, bool link = false) const {
    std::vector<std::string> all{std::string("-B") + WOX_STAND_INS_DIR};
    if (link)
      all.push_back("--sysroot=" + path("root"));
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> environment{"STUB_LOG=" + path("log")};
    environment.insert(environment.end(), extra.begin(), extra.end());
    return base_.command(all, environment);
  }

  std::vector<stub_record> records() const {
    std::vector<stub_record> result;
    std::string text = read_file(path("log"));
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos)
        end = text.size();
      std::string line = text.substr(at, end - at);
      at = end + 1;
      size_t blank = line.find(' ');
      std::string key = line.substr(0, blank);
      std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
      if (key == "tool")
        result.push_back({value, "", {}, {}, {}});
      else if (result.empty() || key == "end")
        continue;
      else if (key == "argv0")
        result.back().argv0 = value;
      else if (key == "arg")
        result.back().args.push_back(value);
      else if (key == "env")
        result.back().env.push_back(value);
      else
        result.back().files.push_back(line);
    }
    return result;
  }

  std::vector<std::string> tools() const {
    std::vector<std::string> names;
    for (const stub_record &record : records())
      names.push_back(record.tool);
    return names;
  }

private:
  ste base_;
};

// TEXT with every "$W" replaced by the scratch directory and "$S" by the
// stand-ins directory (without its final '/').
inline std::string expand_places(const std::string &text, const stand_in_env &env) {
  std::string stand_ins = WOX_STAND_INS_DIR;
  stand_ins.pop_back();
  return test_text::replace_all(text,
                                {{"$W", env.base().dir().path().string()}, {"$S", stand_ins}});
}

// TEXT with every temporary name (random: "cc" and six characters in W/tmp,
// without its suffix) replaced by "$T".
inline std::string mask_temporaries(const std::string &text, const stand_in_env &env) {
  std::string tmp = env.base().dir().path().string() + "/tmp/cc";
  std::string out = text;
  for (size_t at = 0; (at = out.find(tmp, at)) != std::string::npos; at += 2)
    out.replace(at, tmp.size() + 6, "$T");
  return out;
}
