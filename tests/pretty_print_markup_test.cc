// Token lists, phase 3, quoting, colour and hyperlink output, urlifiers,
// custom tokens and elements.
#include "portability/alloc-or-die.h"
#include "pretty-print-format-impl.h"
#include "pretty-print-markup.h"
#include "pretty_print_test_support.h"
#include "urlifier.h"

#include <cstring>

namespace {

using markup_test = printer_test;

#define ST "\033\\"
#define BEL "\a"
// This is the OSC 8 terminal sequence. A URL opens a link and an empty URL closes it, and both end
// in the same terminator, either ESC and a backslash or BEL.
#define LINK(URL, TERM) "\033]8;;" URL TERM
#define UNLINK(TERM) "\033]8;;" TERM

std::string dump_list(const pp_token_list &list) {
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  list.dump(out);
  // The stream must be closed before text and size are read, as only then do they hold the final
  // buffer, which is copied and freed below.
  fclose(out);
  std::string s(text, size);
  free(text);
  return s;
}

// Supplies the obstack on which the token lists of a test place their tokens. The lists are locals
// of the test body, so they are gone before the destructor releases the memory under them.
class obstack_fixture : public markup_test {
protected:
  obstack_fixture() { obstack_initialize(&m_obstack, 0, 0, malloc_or_die, free); }
  ~obstack_fixture() override { obstack_release(&m_obstack, nullptr); }
  obstack m_obstack;
};

using token_list_test = obstack_fixture;

// Borrowed and owned pieces can be mixed in a run. The merge leaves a single token, so the first
// and last pointers of the list must meet. Owned text has to come from the heap, as its holder
// frees it.
TEST_F(token_list_test, MergesRunsOfText) {
  pp_token_list list(&m_obstack);
  list.push_back_text(maybe_owned_text::borrowed("hello"));
  list.push_back_text(maybe_owned_text::borrowed(" "));
  list.push_back_text(maybe_owned_text::owned(strdup_or_die("world")));
  list.push_back_text(maybe_owned_text::borrowed("!"));
  list.merge_consecutive_text_tokens();
  EXPECT_EQ(list.m_first, list.m_end);
  EXPECT_EQ(dump_list(list), "[TEXT(\"hello world!\")]\n");
}

// Only neighbouring text tokens are joined. "b" and "c" become "bc", while "a" and "d" stay apart
// because quote tokens lie between them and the rest.
TEST_F(token_list_test, MergeKeepsStructure) {
  pp_token_list list(&m_obstack);
  list.push_back_text(maybe_owned_text::borrowed("a"));
  list.push_back<pp_token_begin_quote>();
  list.push_back_text(maybe_owned_text::owned(strdup_or_die("b")));
  list.push_back_text(maybe_owned_text::borrowed("c"));
  list.push_back<pp_token_end_quote>();
  list.push_back_text(maybe_owned_text::borrowed("d"));
  list.push_back<pp_token_event_id>(diagnostics::event_id(0));
  list.push_back<pp_token_begin_color>(maybe_owned_text::borrowed("note"));
  list.push_back<pp_token_end_color>();
  list.push_back<pp_token_begin_url>(maybe_owned_text::borrowed("http://x"));
  list.push_back<pp_token_end_url>();
  list.merge_consecutive_text_tokens();
  EXPECT_EQ(dump_list(list), "[TEXT(\"a\"), BEGIN_QUOTE, TEXT(\"bc\"), END_QUOTE, TEXT(\"d\"), "
                             "EVENT((1)), BEGIN_COLOR(\"note\"), END_COLOR, "
                             "BEGIN_URL(\"http://x\"), END_URL]\n");
}

TEST_F(token_list_test, EmptyTextStaysWithCaller) {
  pp_token_list list(&m_obstack);
  maybe_owned_text empty = maybe_owned_text::owned(strdup_or_die(""));
  // An empty text adds no token, and despite the std::move its ownership is not taken, so the
  // variable still holds the string afterwards.
  list.push_back_text(std::move(empty));
  EXPECT_EQ(list.m_first, nullptr);
  EXPECT_TRUE(empty.is_owned()); // freed by its destructor here
  list.push_back_char('z');
  EXPECT_EQ(dump_list(list), "[TEXT(\"z\")]\n");
}

TEST_F(token_list_test, SplicingOperations) {
  pp_token_list a(&m_obstack), b(&m_obstack);
  a.push_back_text(maybe_owned_text::borrowed("1"));
  b.push_back_text(maybe_owned_text::borrowed("2"));
  b.push_back_text(maybe_owned_text::borrowed("3"));
  // The tokens of b are moved, not copied, so b ends up empty. Both lists use the same obstack.
  a.push_back_list(b);
  EXPECT_EQ(b.m_first, nullptr);
  EXPECT_EQ(dump_list(a), "[TEXT(\"1\"), TEXT(\"2\"), TEXT(\"3\")]\n");

  pp_token *second = a.m_first->m_next;
  // remove_token only unlinks the token and hands it back, so the caller has to delete it. The
  // same goes for pop_front below.
  delete a.remove_token(second);
  EXPECT_EQ(dump_list(a), "[TEXT(\"1\"), TEXT(\"3\")]\n");
  // Inserting after the last token must also move m_end forward. The next line inserts after the
  // first token, in the middle of the list, where m_end has to stay as it is.
  a.insert_after(new (&m_obstack) pp_token_end_quote(), a.m_end);
  a.insert_after(new (&m_obstack) pp_token_begin_quote(), a.m_first);
  EXPECT_EQ(dump_list(a), "[TEXT(\"1\"), BEGIN_QUOTE, TEXT(\"3\"), END_QUOTE]\n");
  pp_token *front = a.pop_front();
  EXPECT_EQ(front->m_kind, pp_token::kind::text);
  delete front;
  // Moving a list takes over its tokens and leaves the source empty, so that the same tokens are
  // not released twice.
  pp_token_list moved(std::move(a));
  EXPECT_EQ(a.m_first, nullptr);
  EXPECT_EQ(dump_list(moved), "[BEGIN_QUOTE, TEXT(\"3\"), END_QUOTE]\n");
}

TEST_F(token_list_test, MisuseIsContractFailure) {
  pp_token_list list(&m_obstack);
  EXPECT_DEATH(list.push_back_text(maybe_owned_text()), "internal compiler error");
  EXPECT_DEATH(list.push_back<pp_token_event_id>(diagnostics::event_id()), "internal compiler error");
  EXPECT_DEATH(list.push_back<pp_token_begin_url>(maybe_owned_text()), "internal compiler error");
  list.push_back<pp_token_end_url>();
  // With a second token the first one has a successor; alone, its m_next would be null, like that
  // of a token in no list.
  list.push_back<pp_token_end_url>();
  EXPECT_DEATH(as_a<pp_token_text>(list.m_first), "internal compiler error");
  // A token already in a list cannot be linked again.
  EXPECT_DEATH(list.push_back(list.m_first), "internal compiler error");
  // Tokens are not made while an object grows on their obstack.
  obstack_append_byte(&m_obstack, 'x');
  EXPECT_DEATH(list.push_back<pp_token_end_quote>(), "internal compiler error");
  // The byte was appended in this process, while the failing push ran in a child, so the object is
  // still growing here and has to be finished.
  obstack_seal(&m_obstack);
}

// Custom tokens.

class test_value : public pp_custom_token_value {
public:
  // The lower flag decides whether the value can turn itself into text. The destroyed counter
  // lives outside the object, so a test can still read it once the value is gone.
  test_value(const char *name, bool lower, int *destroyed)
      : m_name(name), m_lower(lower), m_destroyed(destroyed) {}
  ~test_value() override { ++*m_destroyed; }
  void dump(FILE *out) const override { fprintf(out, "test_value(%s)", m_name); }
  bool as_standard_tokens(pp_token_list &out) override {
    // False leaves the token as it is, for a token printer that knows this kind of value.
    if (!m_lower)
      return false;
    // The name is borrowed, not copied, so it must outlive the token. The tests pass string
    // literals.
    out.push_back<pp_token_text>(maybe_owned_text::borrowed(m_name));
    return true;
  }
  const char *m_name;
  bool m_lower;
  int *m_destroyed;
};

// %e with a custom value becomes a custom token.
class custom_element : public pp_element {
public:
  custom_element(const char *name, bool lower, int *destroyed)
      : m_name(name), m_lower(lower), m_destroyed(destroyed) {}
  void add_to_token_list(markup_context &ctxt) override {
    // Text written so far has to become a token first. It then stays ahead of the custom token,
    // and no object is growing on the obstack when that token is made.
    ctxt.flush_text();
    // The token takes ownership of the new value and deletes it, which the tests check through the
    // destroyed counter.
    ctxt.m_token_list->push_back<pp_token_custom_data>(
        new test_value(m_name, m_lower, m_destroyed));
  }
  const char *m_name;
  bool m_lower;
  int *m_destroyed;
};

TEST_F(markup_test, CustomTokensLowerToText) {
  int destroyed = 0;
  {
    custom_element foo("foo", true, &destroyed), bar("bar", true, &destroyed);
    EXPECT_EQ(printf_text(false, "before %e middle %e after", &foo, &bar),
              "before foo middle bar after");
  }
  // The printer inside printf_text is gone by now, so each of the two values must have been
  // destroyed exactly once, even though it was replaced by text.
  EXPECT_EQ(destroyed, 2);
}

class recording_token_printer : public token_printer {
public:
  void print_tokens(text_printer *pp, const pp_token_list &tokens) override {
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    // The printer gets all slots of the message as one list. Tokens are parted by a space and the
    // last is followed by a full stop, so the recorded text also shows where the list ended.
    for (const pp_token *t = tokens.m_first; t; t = t->m_next) {
      t->dump(out);
      fprintf(out, t->m_next ? " " : ".");
    }
    fclose(out);
    m_seen.assign(text, size);
    free(text);
    // This text is the whole output, because a token printer replaces the default printing and
    // does not add to it.
    pp_string(pp, "print_tokens was called");
  }
  std::string m_seen;
};

TEST_F(markup_test, CustomTokensReachTokenPrinter) {
  int destroyed = 0;
  recording_token_printer tp;
  {
    custom_element foo("foo", false, &destroyed), bar("bar", false, &destroyed);
    text_printer pp;
    // The printer only borrows the token printer, which is a local of this test and is declared
    // first, so that it outlives the printer.
    pp.m_token_printer = &tp;
    pp_printf(&pp, "before %e middle %e after", &foo, &bar);
    EXPECT_EQ(std::string(pp_formatted_text(&pp)), "print_tokens was called");
  }
  EXPECT_EQ(tp.m_seen, "TEXT(\"before \") CUSTOM(test_value(foo)) TEXT(\" middle \") "
                       "CUSTOM(test_value(bar)) TEXT(\" after\").");
  EXPECT_EQ(destroyed, 2);
}

// The value refuses to become standard tokens and no token printer is set, so nothing can print it
// and the call stops.
TEST_F(markup_test, CustomTokenAtDefaultPrinterIsContractFailure) {
  int destroyed = 0;
  custom_element foo("foo", false, &destroyed);
  EXPECT_DEATH(printf_text(false, "%e", &foo), "internal compiler error");
}

// A value that lowers to several tokens keeps their order.
class multi_value : public pp_custom_token_value {
public:
  void dump(FILE *out) const override { fprintf(out, "multi"); }
  // The value hands over four tokens for one custom token. They must take its exact place in the
  // list, between the "<" and the ">" of the format.
  bool as_standard_tokens(pp_token_list &out) override {
    out.push_back<pp_token_begin_quote>();
    out.push_back<pp_token_text>(maybe_owned_text::owned(strdup_or_die("x")));
    out.push_back<pp_token_end_quote>();
    out.push_back<pp_token_text>(maybe_owned_text::borrowed("y"));
    return true;
  }
};

class multi_element : public pp_element {
public:
  void add_to_token_list(markup_context &ctxt) override {
    ctxt.flush_text();
    ctxt.m_token_list->push_back<pp_token_custom_data>(new multi_value());
  }
};

TEST_F(markup_test, LoweredTokensKeepOrder) {
  multi_element e;
  EXPECT_EQ(printf_text(false, "<%e>", &e), "<`x'y>");
}

// Hyperlinks.

std::string link_text(diagnostics::url_format format, const char *url, const char *text) {
  text_printer pp;
  pp.m_url_format = format;
  pp.begin_url(url);
  pp_string(&pp, text);
  pp.end_url();
  // The text is copied into the returned string before the printer that holds it is destroyed.
  return pp_formatted_text(&pp);
}

// A null URL opens no link, and the matching end_url then writes nothing either, so callers need
// not test for a missing URL. With url_format::none the text also comes out plain.
TEST_F(markup_test, BeginAndEndUrl) {
  using diagnostics::url_format;
  const char *url = "http://example.com";
  EXPECT_EQ(link_text(url_format::none, url, "This is a link"), "This is a link");
  EXPECT_EQ(link_text(url_format::st, url, "This is a link"),
            LINK("http://example.com", ST) "This is a link" UNLINK(ST));
  EXPECT_EQ(link_text(url_format::bel, url, "This is a link"),
            LINK("http://example.com", BEL) "This is a link" UNLINK(BEL));
  for (url_format f : {url_format::none, url_format::st, url_format::bel})
    EXPECT_EQ(link_text(f, nullptr, "This isn't a link"), "This isn't a link");

  text_printer pp;
  // A format value other than the three used above is refused by both calls, since there is no
  // terminator to write for it.
  pp.m_url_format = static_cast<url_format>(3);
  EXPECT_DEATH(pp.begin_url("x"), "internal compiler error");
  EXPECT_DEATH(pp.end_url(), "internal compiler error");
}

// Formats and prints in two steps, because the urlifier is not needed until printing, when the
// quoted text is complete.
std::string printf_url(diagnostics::url_format format, const urlifier *url, const char *fmt, ...) {
  text_printer pp;
  pp.m_url_format = format;
  va_list ap;
  va_start(ap, fmt);
  format_call_info info = {fmt, &ap, 0, nullptr, nullptr};
  pp_format(&pp, &info);
  pp_output_formatted_text(&pp, url);
  va_end(ap);
  return pp_formatted_text(&pp);
}

TEST_F(markup_test, UrlDirectives) {
  using diagnostics::url_format;
  // %{ takes the URL from the arguments and %} takes nothing. With links turned off, the URL is
  // read but does not appear.
  const char *fmt = "before %{text%} after";
  EXPECT_EQ(printf_url(url_format::none, nullptr, fmt, "http://example.com"), "before text after");
  EXPECT_EQ(printf_url(url_format::st, nullptr, fmt, "http://example.com"),
            "before " LINK("http://example.com", ST) "text" UNLINK(ST) " after");
  EXPECT_EQ(printf_url(url_format::bel, nullptr, fmt, "http://example.com"),
            "before " LINK("http://example.com", BEL) "text" UNLINK(BEL) " after");
}

// Knows a single quoted text and counts its lookups. The text comes with a length, so the length
// is compared first and memcmp then looks at just those 8 bytes. A result is a heap string that
// passes to the caller, and null means no link.
class option_urlifier : public urlifier {
public:
  char *url_for_quoted_text(const char *text, size_t length) const override {
    ++m_calls;
    if (length == 8 && memcmp(text, "-foption", 8) == 0)
      return strdup_or_die("http://example.com");
    return nullptr;
  }
  // Mutable, because the lookup that increases it is const.
  mutable int m_calls = 0;
};

TEST_F(markup_test, UrlifierLinksInsideQuotes) {
  using diagnostics::url_format;
  option_urlifier u;
  // The link goes inside the quotes: the marks themselves are not part of the linked text.
  const std::string linked = "`" LINK("http://example.com", ST) "-foption" UNLINK(ST) "'";
  EXPECT_EQ(printf_url(url_format::none, &u, "foo %<-foption%> %<unrecognized%> bar"),
            "foo `-foption' `unrecognized' bar");
  EXPECT_EQ(printf_url(url_format::st, &u, "foo %<-foption%> %<unrecognized%> bar"),
            "foo " + linked + " `unrecognized' bar");
  EXPECT_EQ(printf_url(url_format::st, &u, "foo %qs %qs bar", "-foption", "unrecognized"),
            "foo " + linked + " `unrecognized' bar");

  // Quoted text assembled from several pieces is looked up as one.
  struct {
    const char *format;
    const char *a, *b;
  } one_link[] = {
      {"foo %<-f%s%> bar", "option", nullptr},
      {"foo %<-f%s%s%> bar", "opt", "ion"},
      {"foo %<-f%2$st%1$sn%> bar", "io", "op"},
  };
  for (const auto &c : one_link) {
    SCOPED_TRACE(c.format);
    // Formats with one directive get a null second argument, which they never read.
    EXPECT_EQ(printf_url(url_format::st, &u, c.format, c.a, c.b), "foo " + linked + " bar");
  }
  quoted_string_element element("-foption");
  EXPECT_EQ(printf_url(url_format::st, &u, "foo %e bar", &element), "foo " + linked + " bar");

  EXPECT_EQ(printf_url(url_format::st, &u, "foo %<-f%sion%> bar %<-f%sion%> baz", "opt", "opt"),
            "foo " + linked + " bar " + linked + " baz");
  EXPECT_EQ(printf_url(url_format::st, &u, "foo %<%sption%> bar %<-f%sion%> baz", "-fo", "opt"),
            "foo " + linked + " bar " + linked + " baz");
  EXPECT_EQ(
      printf_url(url_format::bel, &u, "foo: %i, bar: %s, option: %qs", 42, "baz", "-foption"),
      "foo: 42, bar: baz, option: `" LINK("http://example.com", BEL) "-foption" UNLINK(BEL) "'");

  // Only a quote-text-quote triple is looked up.
  u.m_calls = 0;
  // Three quoted stretches lead to one lookup. The first has colour tokens between its quotes, the
  // second has no text at all, and only "c" is a single text between two quotes.
  printf_url(url_format::st, &u, "%<a%rb%R%> %<%> %<c%>", "note");
  EXPECT_EQ(u.m_calls, 1);
}

TEST_F(markup_test, UrlifierWithPrefix) {
  option_urlifier u;
  text_printer pp;
  pp.m_url_format = diagnostics::url_format::st;
  pp_replace_prefix(&pp, strdup_or_die("PREFIX"));
  // The prefix is written at the start of the line during printing, so it stays outside both the
  // quotes and the link.
  pp_printf_urlified(&pp, &u, "foo %<-f%s%> bar", "option");
  EXPECT_EQ(std::string(pp_formatted_text(&pp)),
            "PREFIXfoo `" LINK("http://example.com", ST) "-foption" UNLINK(ST) "' bar");
}

TEST_F(markup_test, ProductionQuotesAroundLinks) {
  quote_texts production("'", "'");
  option_urlifier u;
  EXPECT_EQ(printf_url(diagnostics::url_format::bel, &u, "unknown %qs", "-foption"),
            "unknown '" LINK("http://example.com", BEL) "-foption" UNLINK(BEL) "'");
}

// Elements.

TEST_F(markup_test, CommaSeparatedQuotedStrings) {
  // Each string gets its own quotes and the separators stay outside them. An empty vector and a
  // null vector pointer both give no text.
  auto_vec<const char *, 4> none, one, many;
  one.safe_push("one");
  many.safe_push("0");
  many.safe_push("1");
  many.safe_push("2");
  comma_separated_quoted_strings e_none(&none), e_one(&one), e_many(&many), e_null(nullptr);
  EXPECT_EQ(printf_text(false, "none: (%e) one: (%e) many: (%e) null: (%e)", &e_none, &e_one,
                        &e_many, &e_null),
            "none: () one: (`one') many: (`0', `1', `2') null: ()");
  EXPECT_EQ(printf_text(true, "one: (%e)", &e_one), "one: (`" QUOTE_ON "one" COLOR_OFF "')");
}

TEST_F(markup_test, QuotedStringElementHighlight) {
  // The second argument names a highlight colour. It appears only when the printer has
  // m_show_highlight_colors set as well as m_show_color, so the first check shows the quote colour
  // alone.
  quoted_string_element e("x", "highlight-a");
  EXPECT_EQ(printf_text(true, "%e", &e), "`" QUOTE_ON "x" COLOR_OFF "'");
  text_printer pp;
  pp.m_show_color = true;
  pp.m_show_highlight_colors = true;
  pp_printf(&pp, "%e", &e);
  // The two resets end two nested colours: the first closes the highlight around x, the second
  // closes the quote colour.
  EXPECT_EQ(std::string(pp_formatted_text(&pp)),
            "`" QUOTE_ON "\033[01;32m\033[Kx" COLOR_OFF COLOR_OFF "'");
}

// Formats "(%qs: %qi)" into a clone and appends the clone's text.
class name_value_element : public pp_element {
public:
  name_value_element(const char *name, int value) : m_name(name), m_value(value) {}
  void add_to_token_list(markup_context &ctxt) override {
    // The printer in the context is in the middle of formatting, so the inner message is built in
    // a clone, which takes over settings such as colour.
    text_printer *copy = ctxt.m_pp->clone();
    pp_printf(copy, "(%qs: %qi)", m_name, m_value);
    // The finished text goes in as plain characters, with its colour sequences already in it. It
    // belongs to the clone, so it must be used before the clone is deleted.
    pp_string(ctxt.m_pp, pp_formatted_text(copy));
    delete copy;
  }
  const char *m_name;
  int m_value;
};

TEST_F(markup_test, ElementFormattingIntoAClone) {
  name_value_element foo("foo", 42), bar("bar", 1066);
  EXPECT_EQ(printf_text(false, "before %e %e after", &foo, &bar),
            "before (`foo': `42') (`bar': `1066') after");
  EXPECT_EQ(printf_text(true, "before %e %e after", &foo, &bar),
            "before (`" QUOTE_ON "foo" COLOR_OFF "': `" QUOTE_ON "42" COLOR_OFF "') (`" QUOTE_ON
            "bar" COLOR_OFF "': `" QUOTE_ON "1066" COLOR_OFF "') after");
}

// An element that uses every markup operation.
class markup_element : public pp_element {
public:
  void add_to_token_list(markup_context &ctxt) override {
    pp_string(ctxt.m_pp, "a");
    // The "a" written just before must land ahead of the link, although it was written as plain
    // text and the link is made of tokens.
    ctxt.begin_url("http://u");
    ctxt.begin_quote();
    pp_string(ctxt.m_pp, "b");
    ctxt.end_quote();
    ctxt.end_quote(); // not quoted: nothing
    ctxt.end_url();
    ctxt.add_event_id(diagnostics::event_id(4));
  }
};

TEST_F(markup_test, MarkupContextOperations) {
  markup_element e;
  // Quotes opened inside a link must be closed before it ends, so the marks are part of the linked
  // text here. Event id 4 prints as (5), after the link is closed.
  EXPECT_EQ(printf_url(diagnostics::url_format::st, nullptr, "%e.", &e),
            "a" LINK("http://u", ST) "`b'" UNLINK(ST) "(5).");
}

TEST_F(markup_test, DoubleBeginQuoteIsContractFailure) {
  class twice : public pp_element {
  public:
    void add_to_token_list(markup_context &ctxt) override {
      // Quotes do not nest: a second begin_quote before an end_quote stops the program, while a
      // surplus end_quote does nothing.
      ctxt.begin_quote();
      ctxt.begin_quote();
    }
  } e;
  EXPECT_DEATH(printf_text(false, "%e", &e), "internal compiler error");
}

TEST_F(markup_test, EventIdDirective) {
  diagnostics::event_id id(2);
  EXPECT_EQ(printf_text(false, "%@", &id), "(3)");
  EXPECT_EQ(printf_text(true, "%@", &id), "\033[01;36m\033[K(3)" COLOR_OFF);
}

TEST_F(markup_test, StartAndFinishQuote) {
  text_printer pp;
  // Colour follows the second parameter and not the printer's setting, which this test never turns
  // on. With true the sequences are written, and with false only the bare marks appear.
  pp_start_quote(&pp, true);
  pp_string(&pp, "q");
  pp_finish_quote(&pp, true);
  pp_start_quote(&pp, false);
  pp_finish_quote(&pp, false);
  EXPECT_EQ(std::string(pp_formatted_text(&pp)), "`" QUOTE_ON "q" COLOR_OFF "'`'");
}

} // namespace
