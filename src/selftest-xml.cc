// Self-test check of the text of an XML tree.
#include "pretty-print.h"
#include "selftest.h"
#include "xml.h"

namespace selftest {

void check_xml_print(const selftest_location &loc, const xml::node &node, const char *expected) {
  text_printer pp(0);
  node.write_as_xml(&pp, 0, true);
  check_strings_equal(loc, "expected", "pp_formatted_text (&pp)", expected, pp_formatted_text(&pp));
}

} // namespace selftest
