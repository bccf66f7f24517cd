/*
 * Builds small XML trees, directly or through xml::printer, and compares the exact text they are
 * written as. The printer keeps a stack of open elements above a root owned by the test: pushes
 * open a child of the current element, and pops must mirror them unless the check is turned off.
 * The tests cover indentation, attribute order, escaping and the replacement of characters XML
 * does not allow. One test also passes its output to xmllint, which therefore has to be installed.
 */
#include "xml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pretty-print.h"

namespace {

// The text is copied into the returned string before the local printer is destroyed.
std::string write(const xml::node &n, int depth = 0, bool indent = true) {
  text_printer pp(0);
  n.write_as_xml(&pp, depth, indent);
  return pp_formatted_text(&pp);
}

const char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

TEST(XmlDocument, DeclarationAndComments) {
  xml::document doc;
  EXPECT_EQ(write(doc), declaration);
  doc.add_comment("hello");
  doc.add_comment("world");
  EXPECT_EQ(write(doc), std::string(declaration) + "<!-- hello -->\n<!-- world -->\n");
}

TEST(XmlDocument, DumpWritesToStream) {
  xml::element e("e", false);
  e.add_text("t");
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  e.dump(f);
  // A stream has to be repositioned between writing and reading. The 13 bytes are 4 for the
  // opening line, 4 for the indented text and 5 for the closing line; the zeroed buffer keeps the
  // result terminated.
  rewind(f);
  char buffer[64] = {};
  EXPECT_EQ(fread(buffer, 1, sizeof buffer - 1, f), 13u);
  EXPECT_STREQ(buffer, "<e>\n  t\n</e>\n");
  fclose(f);
}

// A node standing in for a doctype.
struct doctype : xml::node {
  // Depth and indentation are ignored, and the node ends its own line, so the root element starts
  // on the next one.
  void write_as_xml(text_printer *pp, int, bool) const override {
    pp_string(pp, "<!DOCTYPE x>");
    pp_add_newline(pp);
  }
};

TEST(XmlDocument, DoctypeComesFirst) {
  xml::document doc;
  doc.add_child(std::make_unique<xml::element>("root", false));
  // Set after the root was added and still written before it: the place in the output comes from
  // the member, not from the order of calls.
  doc.m_doctypedecl = std::make_unique<doctype>();
  EXPECT_EQ(write(doc), std::string(declaration) + "<!DOCTYPE x>\n<root/>\n");
}

TEST(XmlPrinter, BuildsIndentedTree) {
  xml::element top("top", false);
  xml::printer xp(top);
  xp.push_tag("foo");
  xp.add_text("hello");
  xp.push_tag("bar");
  xp.set_attr("size", "3");
  xp.set_attr("color", "red");
  xp.add_text("world");
  xp.push_tag("baz");
  xp.pop_tag("baz");
  xp.pop_tag("bar");
  xp.pop_tag("foo");
  // The pops matched the pushes, which leaves the root as the current, still open element.
  EXPECT_EQ(xp.current_element(), &top);

  EXPECT_EQ(write(top), "<top>\n"
                        "  <foo>\n"
                        "    hello\n"
                        "    <bar size=\"3\" color=\"red\">\n"
                        "      world\n"
                        "      <baz/>\n"
                        "    </bar>\n"
                        "  </foo>\n"
                        "</top>\n");
  // Without indentation the line breaks go too, so no whitespace is added between the nodes.
  EXPECT_EQ(write(top, 0, false),
            "<top><foo>hello<bar size=\"3\" color=\"red\">world<baz/></bar></foo></top>");

  xml::element *foo = top.find_child_element("foo");
  ASSERT_NE(foo, nullptr);
  EXPECT_EQ(foo->name(), "foo");
  EXPECT_EQ(top.find_child_element("not-foo"), nullptr);
  // Only direct children are searched.
  EXPECT_EQ(top.find_child_element("bar"), nullptr);
  xml::element *bar = foo->find_child_element("bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_STREQ(bar->get_attr("size"), "3");
  EXPECT_STREQ(bar->get_attr("color"), "red");
  EXPECT_EQ(bar->get_attr("airspeed-velocity"), nullptr);

  testing::internal::CaptureStderr();
  // Only the root is still open, hence the count of 1; the tree is written one level deeper, below
  // the "xml:" line.
  xp.dump();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "open tags: 1: <top>\nxml:\n  <top>\n    <foo>\n      hello\n"
            "      <bar size=\"3\" color=\"red\">\n        world\n        <baz/>\n"
            "      </bar>\n    </foo>\n  </top>\n");
}

// Two spaces per level would make a deep report's size quadratic in its
// depth; indentation stops growing at depth 40 and the tree stays whole.
TEST(XmlPrinter, IndentationStopsGrowingAtDepthForty) {
  auto nested_text = [](int levels) {
    xml::element top("top", false);
    xml::printer xp(top);
    for (int i = 0; i < levels; ++i)
      xp.push_tag("n");
    xp.add_text("x");
    for (int i = 0; i < levels; ++i)
      xp.pop_tag("n");
    return write(top);
  };
  std::string text = nested_text(50);
  auto line_of = [&](int depth) {
    // Line DEPTH (0-based) opens the element at that depth.
    size_t start = 0;
    for (int i = 0; i < depth; ++i)
      start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
  };
  // Two spaces per level give 78 at depth 39 and 80 at depth 40; from there the indentation stays
  // at 80.
  EXPECT_EQ(line_of(39), std::string(78, ' ') + "<n>");
  EXPECT_EQ(line_of(40), std::string(80, ' ') + "<n>");
  EXPECT_EQ(line_of(41), std::string(80, ' ') + "<n>");
  EXPECT_EQ(line_of(51), std::string(80, ' ') + "x");
  EXPECT_EQ(text.substr(text.size() - 14), "  </n>\n</top>\n");
  // Past the cap every level costs the same bytes.
  size_t per_level = (nested_text(340).size() - nested_text(300).size()) / 40;
  // Both sizes compared are past depth 40, so a level adds 84 bytes for its opening line and 85
  // for its closing one, 169 in all. Indentation that kept growing would break this equality.
  EXPECT_EQ(nested_text(3000).size() - nested_text(300).size(), 2700 * per_level);
}

TEST(XmlElement, AttributesInFirstSetOrder) {
  xml::element top("top", false);
  auto chronological = std::make_unique<xml::element>("chronological", false);
  chronological->set_attr("maldon", "991");
  chronological->set_attr("hastings", "1066");
  chronological->set_attr("edgehill", "1642");
  chronological->set_attr("naseby", "1645");
  auto alphabetical = std::make_unique<xml::element>("alphabetical", false);
  alphabetical->set_attr("edgehill", "1642");
  alphabetical->set_attr("hastings", "1066");
  alphabetical->set_attr("maldon", "991");
  alphabetical->set_attr("naseby", "1645");
  // Written on its own before the move below, which leaves the local pointer empty.
  EXPECT_EQ(write(*chronological),
            "<chronological maldon=\"991\" hastings=\"1066\" edgehill=\"1642\" "
            "naseby=\"1645\"/>\n");
  top.add_child(std::move(chronological));
  top.add_child(std::move(alphabetical));
  EXPECT_EQ(write(top), "<top>\n"
                        "  <chronological maldon=\"991\" hastings=\"1066\" edgehill=\"1642\" "
                        "naseby=\"1645\"/>\n"
                        "  <alphabetical edgehill=\"1642\" hastings=\"1066\" maldon=\"991\" "
                        "naseby=\"1645\"/>\n"
                        "</top>\n");

  // A second value replaces the first in its place.
  xml::element e("e", false);
  e.set_attr("a", "1");
  e.set_attr("b", "2");
  // Setting "a" again changes its value but not its position, so it is still written before "b".
  e.set_attr("a", "3");
  EXPECT_EQ(write(e), "<e a=\"3\" b=\"2\"/>\n");
}

TEST(XmlText, MergesAndEscapes) {
  xml::element p("p", false);
  // Adjacent texts are merged into a single child; otherwise each would get its own indented line.
  p.add_text("foo");
  p.add_text("bar");
  EXPECT_EQ(p.children().size(), 1u);
  EXPECT_EQ(write(p), "<p>\n  foobar\n</p>\n");

  xml::text markup("\"&'<>");
  EXPECT_EQ(write(markup), "&quot;&amp;&apos;&lt;&gt;\n");

  xml::element a("a", false);
  a.set_attr("href", "x?a=1&b=\"2\"");
  // Even an empty text counts as a child: the element is not written in its short form and has a
  // line holding only the indentation.
  a.add_text("");
  EXPECT_EQ(write(a), "<a href=\"x?a=1&amp;b=&quot;2&quot;\">\n  \n</a>\n");

  // A comment between two texts keeps them apart.
  xml::element q("q", false);
  q.add_text("one");
  q.add_comment("c");
  q.add_text("two");
  EXPECT_EQ(q.children().size(), 3u);
}

TEST(XmlElement, PreserveWhitespaceStaysOnOneLine) {
  xml::element top("div", false);
  xml::printer xp(top);
  // The last argument keeps whitespace as given for everything inside the element, the nested span
  // included. The one line break within it comes from the text itself.
  xp.push_tag_with_class_attr("pre", "source", true);
  xp.add_text("  int x;\n");
  xp.push_tag("span");
  xp.add_text("y");
  xp.pop_tag("span");
  xp.pop_tag("pre");
  // Raw markup gets neither escaping, indentation nor a line break, so the closing tag follows it
  // directly.
  xp.add_raw("<br/>");
  EXPECT_EQ(write(top), "<div>\n"
                        "  <pre class=\"source\">  int x;\n<span>y</span></pre>\n"
                        "<br/></div>\n");
}

TEST(XmlText, FromPrinter) {
  xml::element top("top", false);
  xml::printer xp(top);
  text_printer pp(0);
  pp_string(&pp, "a<b");
  // Text taken from a printer is escaped like other text, while the raw node appended next keeps
  // its angle brackets.
  xp.add_text_from_pp(&pp);
  xp.append(std::make_unique<xml::raw>("<i/>"));
  EXPECT_EQ(write(top), "<top>\n  a&lt;b\n<i/></top>\n");
}

// Comments holding "--", and text holding control bytes or bytes that are
// not UTF-8, would otherwise make ill-formed documents.
TEST(XmlText, OutputStaysWellFormed) {
  xml::document doc;
  auto root = std::make_unique<xml::element>("root", false);
  xml::printer xp(*root);
  xp.set_attr("data", "tab\there\x01");
  // A control byte becomes the character at 0x2400 plus its value, so 0x1b gives 241b; 0x7f gives
  // 2421. Tab, carriage return and valid UTF-8 pass through unchanged.
  xp.add_text("bell\x07 escape\x1b[0m nul-free \x1f\xc3\xa9 del\x7f cr\r");
  // This element keeps the two texts apart, so they are not merged into one line.
  root->add_child(std::make_unique<xml::element>("sep", false));
  // Malformed sequences are replaced byte by byte: two for the overlong c0 af, three for the
  // encoded surrogate, four for the value above U+10FFFF. The bytes ef bf be are well encoded but
  // name a character XML excludes, so they give a single replacement.
  root->add_text("bad\xff \xc3 \xc0\xaf \xed\xa0\x80 \xef\xbf\xbe \xf4\x90\x80\x80 "
                 "ok\xe2\x82\xac\xf0\x9f\x98\x82");
  // XML forbids "--" inside a comment and a hyphen right before its end, so a space is put between
  // neighbouring hyphens.
  root->add_comment("a -- b --- c -");
  root->add_comment("-leading\x02");
  doc.add_child(std::move(root));
  std::string text = write(doc);
  EXPECT_EQ(text, std::string(declaration) +
                      "<root data=\"tab\there&#x2401;\">\n"
                      "  bell&#x2407; escape&#x241b;[0m nul-free &#x241f;\xc3\xa9 del&#x2421; cr\r\n"
                      "  <sep/>\n"
                      "  bad&#xfffd; &#xfffd; &#xfffd;&#xfffd; &#xfffd;&#xfffd;&#xfffd; "
                      "&#xfffd; &#xfffd;&#xfffd;&#xfffd;&#xfffd; "
                      "ok\xe2\x82\xac\xf0\x9f\x98\x82\n"
                      "  <!-- a - - b - - - c - -->\n"
                      "  <!-- -leading&#x2402; -->\n"
                      "</root>\n");

  char name[] = "/tmp/xml-test-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  FILE *f = fdopen(fd, "w");
  fputs(text.c_str(), f);
  fclose(f);
  std::string command = std::string("xmllint --noout ") + name;
  EXPECT_EQ(system(command.c_str()), 0) << text;

  // The checker itself rejects what the escaping avoids.
  f = fopen(name, "w");
  // This control case shows that the success above means something: the same command must fail on
  // a comment holding "--". Its error output is discarded because it is expected.
  fputs("<?xml version=\"1.0\"?>\n<r><!-- a -- b --></r>\n", f);
  fclose(f);
  command += " 2>/dev/null";
  EXPECT_NE(system(command.c_str()), 0);
  remove(name);
}

// Texts, attribute values and comments are written whole: a NUL byte (a
// patch of a file holding one, say) shows as its control picture and what
// follows it is kept.
TEST(XmlText, NulBytesShowAndKeepWhatFollows) {
  using namespace std::string_literals;
  auto root = std::make_unique<xml::element>("r", true);
  xml::printer xp(*root);
  // The s suffix keeps the literal's full length; a plain C string would end at the NUL.
  xp.set_attr("a", "x\0y"s);
  xp.add_text("p\0q\0"s);
  root->add_comment("c\0d"s);
  EXPECT_EQ(write(*root), "<r a=\"x&#x2400;y\">p&#x2400;q&#x2400;<!-- c&#x2400;d --></r>\n");
}

TEST(XmlPrinter, NestingCheck) {
  xml::element top("top", false);
  // With false, pop_tag closes the current element whatever name it is given.
  xml::printer unchecked(top, false);
  unchecked.push_tag("a");
  unchecked.pop_tag("something-else");
  EXPECT_EQ(unchecked.current_element(), &top);
  {
    // The guard checks, when its scope ends, that as many tags are open as when it was made.
    auto_check_tag_nesting guard(unchecked);
    unchecked.push_tag("b");
    unchecked.pop_tag("b");
  }
  // The root itself may be popped.
  unchecked.pop_tag("top");
}

TEST(XmlPrinterDeathTest, Misuse) {
  xml::element top("top", false);
  xml::printer xp(top);
  xp.push_tag("foo");
  // Each EXPECT_DEATH statement runs in a child process, so "foo" is still open here for the
  // checks that follow.
  EXPECT_DEATH(xp.pop_tag("bar"), "pop_tag");
  EXPECT_DEATH(xp.append(nullptr), "append");
  EXPECT_DEATH(xp.push_element(nullptr), "push_element");
  EXPECT_DEATH(top.add_child(nullptr), "add_child");
  EXPECT_DEATH(
      {
        auto_check_tag_nesting guard(xp);
        xp.push_tag("unbalanced");
      },
      "~auto_check_tag_nesting");
  text_printer pp(0);
  EXPECT_DEATH(xml::write_escaped_text(&pp, nullptr), "write_escaped_text");
  // These two pops run in the test process itself and leave nothing open, which is what the last
  // check needs.
  xp.pop_tag("foo");
  xp.pop_tag("top");
  EXPECT_DEATH(xp.pop_tag("top"), "pop_tag");
}

} // namespace
