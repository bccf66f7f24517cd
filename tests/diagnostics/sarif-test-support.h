// A diagnostics context whose one sink keeps a SARIF log in memory, and the
// compact text of JSON values.
#pragma once

#include "../portability/scratch-directory.h"
#include "../shell-quote.h"
#include "diagnostics/context.h"
#include "diagnostics/location-text.h"
#include "diagnostics/sarif-sink.h"
#include "libpreproc/include/rich-location.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

inline std::string compact(const json::value &v) {
  text_printer pp;
  v.print(&pp, false);
  return pp_formatted_text(&pp);
}

inline std::string compact(const json::value *v) {
  return v ? compact(*v) : std::string("(absent)");
}

// The member KEY of V, which must be an object.
inline json::value *member(json::value *v, const char *key) {
  json::object *obj = v ? v->dyn_cast_object() : nullptr;
  return obj ? obj->get(key) : nullptr;
}

inline json::value *element(json::value *v, size_t i) {
  json::array *arr = v ? v->dyn_cast_array() : nullptr;
  return arr && i < arr->length() ? (*arr)[i] : nullptr;
}

// PATH as a log's "uri" holds it: each byte other than a letter, a digit or
// one of "-._~!$&'()*+,;=@/" written as '%' and two upper-case hexadecimal
// digits. The tests' files live under TMPDIR, which may hold blanks and
// bytes outside ASCII.
inline std::string uri_of(std::string_view path) {
  std::string uri;
  for (const unsigned char c : path) {
    if (std::isalnum(c) && c < 0x80)
      uri += char(c);
    else if (c && std::string_view("-._~!$&'()*+,;=@/").find(char(c)) != std::string_view::npos)
      uri += char(c);
    else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      uri += escape;
    }
  }
  return uri;
}

// The keys of an object in their order, joined by commas.
inline std::string key_list(json::value *v) {
  std::string keys;
  json::object *obj = v ? v->dyn_cast_object() : nullptr;
  for (size_t i = 0; obj && i < obj->get_num_keys(); i++)
    keys += (i ? "," : "") + std::string(obj->get_key(i));
  return keys;
}

// A formatted LOG without the lines of its times: what two outputs of one
// run share.
inline std::string timeless(const std::string &log) {
  std::istringstream in(log);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.find("TimeUtc") == std::string::npos)
      out += line + "\n";
  return out;
}

// Fails the current test unless the file at PATH reads as strict UTF-8 and
// JSON and satisfies the SARIF 2.1.0 schema.
inline void expect_sarif_schema_valid(const std::string &path) {
  const std::string command =
      shell_quoted(WOX_PYTHON) + " " +
      shell_quoted(WOX_TEST_SOURCE_DIR "/diagnostics/sarif-schema-check.py") + " " +
      shell_quoted(WOX_TEST_SOURCE_DIR "/data/sarif-schema-2.1.0.json") + " " + shell_quoted(path);
  EXPECT_EQ(std::system(command.c_str()), 0) << path;
}

// The same for a log in memory, written as the file sink writes it.
inline void expect_sarif_schema_valid(const json::value &log) {
  scratch_directory dir;
  text_printer pp;
  log.print(&pp, true);
  expect_sarif_schema_valid(dir.write("log.sarif", std::string(pp_formatted_text(&pp)) + "\n"));
}

// The result of each notification in STREAM, the bytes a socket sink sent:
// "Content-Length: N", two line feeds, and N bytes of compact JSON-RPC
// around the result. Bytes framed or wrapped otherwise fail the test.
inline std::vector<std::string> socket_results(const std::string &stream) {
  static const std::string header = "Content-Length: ";
  static const std::string wrapper =
      "{\"jsonrpc\": \"2.0\", \"method\": \"OnSarifResult\", \"params\": {\"result\": ";
  std::vector<std::string> results;
  for (size_t at = 0; at < stream.size();) {
    const size_t end = stream.find("\n\n", at);
    if (stream.compare(at, header.size(), header) != 0 || end == std::string::npos) {
      ADD_FAILURE() << "no header at byte " << at << " of:\n" << stream;
      break;
    }
    const std::string digits = stream.substr(at + header.size(), end - at - header.size());
    char *stop = nullptr;
    const unsigned long long length = std::strtoull(digits.c_str(), &stop, 10);
    if (digits.empty() || *stop || length > stream.size() - end - 2) {
      ADD_FAILURE() << "bad length '" << digits << "' in:\n" << stream;
      break;
    }
    const std::string body = stream.substr(end + 2, length);
    if (body.compare(0, wrapper.size(), wrapper) != 0 || body.size() < wrapper.size() + 2 ||
        body.compare(body.size() - 2, 2, "}}") != 0) {
      ADD_FAILURE() << "not an OnSarifResult notification: " << body;
      break;
    }
    results.push_back(body.substr(wrapper.size(), body.size() - wrapper.size() - 2));
    at = end + 2 + length;
  }
  return results;
}

// Fails the current test unless RESULT, the JSON text of one result,
// satisfies the schema as the only result of a log.
inline void expect_sarif_result_schema_valid(const std::string &result) {
  scratch_directory dir;
  expect_sarif_schema_valid(dir.write(
      "result.sarif", "{\"version\": \"2.1.0\", \"runs\": [{\"tool\": {\"driver\": {\"name\": "
                      "\"t\"}}, \"results\": [" +
                          result + "]}]}\n"));
}

class sarif_test_context {
public:
  explicit sarif_test_context(
      diagnostics::sarif_version version = diagnostics::sarif_version::v2_1_0,
      bool state_graphs = false)
      : m_version(version) {
    progname = "PROGNAME";
    ctx.initialize(100);
    diagnostics::sarif_generation_options options;
    options.m_version = version;
    options.m_state_graph = state_graphs;
    auto made = std::make_unique<diagnostics::sarif_buffered_sink>(
        ctx, line_table, std::make_unique<diagnostics::sarif_serialization_format_json>(true),
        options);
    sink = made.get();
    diagnostics::init_sarif_sink(ctx, std::move(made));
  }
  ~sarif_test_context() {
    ctx.finish();
    ctx.m_sinks.free_storage();
    progname = "";
  }
  sarif_test_context(const sarif_test_context &) = delete;
  sarif_test_context &operator=(const sarif_test_context &) = delete;

  bool report(diagnostics::kind k, rich_location &richloc, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    bool shown = ctx.report_in_group(k, &richloc, metadata, option, format, &ap);
    va_end(ap);
    return shown;
  }
  bool report(diagnostics::kind k, location_t loc, const char *format, ...) {
    rich_location richloc(line_table, loc);
    va_list ap;
    va_start(ap, format);
    bool shown = ctx.report_in_group(k, &richloc, metadata, option, format, &ap);
    va_end(ap);
    return shown;
  }

  // The log so far; the sink is flushed once. A SARIF 2.1.0 log must
  // satisfy the schema whatever the test looks at next.
  std::unique_ptr<diagnostics::sarif_log> flush() {
    std::unique_ptr<diagnostics::sarif_log> log = sink->flush_to_object();
    if (m_version == diagnostics::sarif_version::v2_1_0)
      expect_sarif_schema_valid(*log);
    return log;
  }

  diagnostics::context ctx;
  diagnostics::sarif_buffered_sink *sink;
  // For the next reports.
  const diagnostics::diagnostic_rule_info *metadata = nullptr;
  option_id option = 0;

private:
  diagnostics::sarif_version m_version;
};

// The one run of LOG.
inline json::value *the_run(diagnostics::sarif_log &log) {
  return element(member(&log, "runs"), 0);
}
inline json::value *result_at(diagnostics::sarif_log &log, size_t i) {
  return element(member(the_run(log), "results"), i);
}
