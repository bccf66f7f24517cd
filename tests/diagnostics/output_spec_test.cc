// Output specs: the parser, each scheme's keys and values, client keys,
// and every error message.
#include "diagnostics/output-spec.h"
#include "diagnostics/sink.h"
#include "selftest.h"
#include "text-sink-test-support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace diagnostics;

namespace {

// Every message checked below quotes the option as "-fOPTION=" followed by the spec, so the option
// name is fixed here and only the spec varies. The base filename is kept as a bare pointer, so the
// string passed in must outlive the context. A null base is allowed and is how a test leaves file
// outputs without a name to start from.
class test_spec_context : public context_output_spec_context {
public:
  test_spec_context(const char *spec, context &dc, client_key_handler *client = nullptr,
                    const char *base = "BASE_FILENAME")
      : context_output_spec_context("-fOPTION=", spec, client, dc, nullptr, 0), m_base(base) {}
  const char *get_base_filename() const override { return m_base; }

private:
  const char *m_base;
};

// Both helpers work by difference: they note how much text the context has printed, run one step,
// and return only what was added. A test can therefore call them any number of times on one
// fixture without seeing earlier errors again.
class OutputSpec : public testing::Test {
protected:
  // The parse's errors, or "" when it succeeded.
  std::string parse_errors(const char *spec, parsed_output_spec *out = nullptr) {
    test_spec_context ctxt(spec, t.ctx);
    const size_t before = t.output().size();
    std::unique_ptr<parsed_output_spec> result = parse_output_spec(ctxt);
    // A null result and a printed error must come together. This catches a parse that fails
    // silently as well as one that succeeds but still complains, which comparing the text alone
    // would not tell apart.
    EXPECT_EQ(result == nullptr, t.output().size() != before);
    // The copy happens only on success, so after a failed parse the caller's spec keeps whatever
    // it held before.
    if (result && out)
      *out = *result;
    return t.output().substr(before);
  }
  // The errors of making a sink, or "" when a sink was made.
  std::string sink_errors(const char *spec, client_key_handler *client = nullptr,
                          const char *base = "BASE_FILENAME") {
    test_spec_context ctxt(spec, t.ctx, client, base);
    const size_t before = t.output().size();
    // The sink is owned here and destroyed on return, so this helper can show only that a sink was
    // made or refused. A test that inspects the sink's settings has to call make_sink_from_spec
    // itself.
    std::unique_ptr<sink> result(make_sink_from_spec(ctxt, t.ctx));
    EXPECT_EQ(result == nullptr, t.output().size() != before);
    return t.output().substr(before);
  }

  // The expected messages are written with plain `...' quotes. Being declared before the context,
  // this is in force from before the context is built until after it is destroyed.
  selftest::auto_ascii_quotes quotes;
  text_sink_context t;
};

TEST_F(OutputSpec, ParsesSchemeAndPairs) {
  struct row {
    const char *spec;
    const char *scheme;
    std::vector<std::pair<std::string, std::string>> kvs;
  };
  // Pairs are compared in order, and a scheme alone gives an empty list. The last row fixes two
  // rules: a value may be empty, and only the first `=' splits a pair, so "x=a=b" is key "x" with
  // value "a=b".
  const row rows[] = {
      {"foo", "foo", {}},
      {"foo:key=value", "foo", {{"key", "value"}}},
      {"foo:color=red,shape=circle", "foo", {{"color", "red"}, {"shape", "circle"}}},
      {"foo:k=,x=a=b", "foo", {{"k", ""}, {"x", "a=b"}}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.spec);
    parsed_output_spec spec;
    EXPECT_EQ(parse_errors(r.spec, &spec), "");
    EXPECT_EQ(spec.m_scheme_name, r.scheme);
    EXPECT_EQ(spec.m_kvs, r.kvs);
  }
}

TEST_F(OutputSpec, ParameterErrors) {
  struct row {
    const char *spec;
    const char *expected;
  };
  // The message names the separator before the bad parameter, `:' for the first and `,' for a
  // later one, then quotes everything left from there. So "x:a,b=c" reports `a,b=c', not just `a'.
  // An empty key is refused ("foo:=") although an empty value is accepted, and a trailing comma
  // counts as an empty parameter.
  const row rows[] = {
      {"foo:", "PROGNAME: error: `-fOPTION=foo:': expected KEY=VALUE-style parameter for format "
               "`foo' after `:'; got `'\n"},
      {"foo:=", "PROGNAME: error: `-fOPTION=foo:=': expected KEY=VALUE-style parameter for "
                "format `foo' after `:'; got `='\n"},
      {"foo:key,", "PROGNAME: error: `-fOPTION=foo:key,': expected KEY=VALUE-style parameter for "
                   "format `foo' after `:'; got `key,'\n"},
      {"foo:key=value,", "PROGNAME: error: `-fOPTION=foo:key=value,': expected KEY=VALUE-style "
                         "parameter for format `foo' after `,'; got `'\n"},
      {"x:a,b=c", "PROGNAME: error: `-fOPTION=x:a,b=c': expected KEY=VALUE-style parameter for "
                  "format `x' after `:'; got `a,b=c'\n"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.spec);
    EXPECT_EQ(parse_errors(r.spec), r.expected);
  }
}

// The order in list_keys is the order in which the "client keys" part of the unknown-key message
// shows them, so changing it changes an expected string below.
class flag_keys : public client_key_handler {
public:
  key_result decode_key(output_spec_context &ctxt, const std::string &key,
                        const std::string &value) override {
    if (key == "verbose")
      return parse_yes_no_value(ctxt, key, value, &m_verbose);
    if (key == "strict")
      return parse_yes_no_value(ctxt, key, value, &m_strict);
    // Reporting nothing here leaves the unknown-key error to the caller, which can then list the
    // scheme's keys together with the client's.
    return key_result::unrecognized;
  }
  void list_keys(auto_vec<const char *> &keys) const override {
    keys.safe_push("verbose");
    keys.safe_push("strict");
  }

  // The defaults are the opposite of what the client key test sets, so its checks fail if either
  // value never reaches decode_key.
  bool m_verbose = false;
  bool m_strict = true;
};

TEST_F(OutputSpec, TextSinkFromSchemeAndClientKeys) {
  flag_keys client;
  // The sink is already gone when this returns; the decoded values survive because they are stored
  // in the client object, which the test owns.
  EXPECT_EQ(sink_errors("text:verbose=yes,strict=no", &client), "");
  EXPECT_TRUE(client.m_verbose);
  EXPECT_FALSE(client.m_strict);
}

TEST_F(OutputSpec, TextSinkSettings) {
  // The values of `color' and `show-nesting' are the reverse of the defaults checked at the end of
  // this test, so neither can pass by being ignored. For `show-nesting-levels' the test shows only
  // that the key is accepted.
  test_spec_context ctxt("text:color=yes,show-nesting=no,show-nesting-levels=yes", t.ctx);
  std::unique_ptr<sink> made(make_sink_from_spec(ctxt, t.ctx));
  ASSERT_NE(made, nullptr);
  text_sink *text = made->as_text_sink();
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->get_printer()->m_show_color);
  EXPECT_FALSE(text->show_nesting_p());
  EXPECT_FALSE(text->tracks_reference_printer_p());

  test_spec_context plain("text", t.ctx);
  std::unique_ptr<sink> defaults(make_sink_from_spec(plain, t.ctx));
  ASSERT_NE(defaults, nullptr);
  EXPECT_FALSE(defaults->get_printer()->m_show_color);
  EXPECT_TRUE(defaults->as_text_sink()->show_nesting_p());
}

TEST_F(OutputSpec, KeyAndValueErrors) {
  struct row {
    const char *spec;
    bool with_client;
    const char *expected;
  };
  // The first two rows use one spec with and without a client, to show that client keys are
  // appended after the scheme's own. In the last row two pairs are bad, but only
  // `show-nesting=maybe' is reported: the first error ends the work, so `colour=no' is never
  // mentioned.
  const row rows[] = {
      {"text:colour=yes", false,
       "PROGNAME: error: `-fOPTION=text:colour=yes': unknown key `colour' for output scheme "
       "`text'; scheme keys: `color', `show-nesting', `show-nesting-locations', "
       "`show-nesting-levels'\n"},
      {"text:colour=yes", true,
       "PROGNAME: error: `-fOPTION=text:colour=yes': unknown key `colour' for output scheme "
       "`text'; scheme keys: `color', `show-nesting', `show-nesting-locations', "
       "`show-nesting-levels'; client keys: `verbose', `strict'\n"},
      {"text:show-nesting=maybe", false,
       "PROGNAME: error: `-fOPTION=text:show-nesting=maybe': unexpected value `maybe' for key "
       "`show-nesting'; expected `yes' or `no'\n"},
      {"sarif:version=2.0", false,
       "PROGNAME: error: `-fOPTION=sarif:version=2.0': unexpected value `2.0' for key "
       "`version'; known values: `2.1', `2.2-prerelease'\n"},
      {"sarif:serialization=xml", false,
       "PROGNAME: error: `-fOPTION=sarif:serialization=xml': unexpected value `xml' for key "
       "`serialization'; known values: `json'\n"},
      {"sarif:file=a,bogus=1", false,
       "PROGNAME: error: `-fOPTION=sarif:file=a,bogus=1': unknown key `bogus' for output scheme "
       "`sarif'; scheme keys: `file', `serialization', `state-graphs', `version'\n"},
      {"experimental-html:js=no", false,
       "PROGNAME: error: `-fOPTION=experimental-html:js=no': unknown key `js' for output scheme "
       "`experimental-html'; scheme keys: `css', `file', `javascript', `show-state-diagrams', "
       "`show-graph-dot-src', `show-graph-sarif'\n"},
      {"html", false,
       "PROGNAME: error: `-fOPTION=html': unrecognized format `html'; known formats: `text', "
       "`sarif', `experimental-html'\n"},
      {"text:color=yes,show-nesting=maybe,colour=no", false,
       "PROGNAME: error: `-fOPTION=text:color=yes,show-nesting=maybe,colour=no': unexpected "
       "value `maybe' for key `show-nesting'; expected `yes' or `no'\n"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.spec);
    flag_keys client;
    EXPECT_EQ(sink_errors(r.spec, r.with_client ? &client : nullptr), r.expected);
  }
}

TEST_F(OutputSpec, FileOutputsWithoutName) {
  // With no base filename there is nothing to build an output name from, so `file' becomes
  // required.
  EXPECT_EQ(sink_errors("sarif", nullptr, nullptr),
            "PROGNAME: error: `-fOPTION=sarif': missing required key `file' for format `sarif'; "
            "try `-fOPTION=sarif:file=FILENAME'\n");
  // The suggested spelling is built from the option and scheme alone: the valid `css=no' is
  // accepted but not repeated in it.
  EXPECT_EQ(sink_errors("experimental-html:css=no", nullptr, nullptr),
            "PROGNAME: error: `-fOPTION=experimental-html:css=no': missing required key `file' "
            "for format `experimental-html'; try `-fOPTION=experimental-html:file=FILENAME'\n");
}

} // namespace
