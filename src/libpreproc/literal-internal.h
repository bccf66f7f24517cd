// What the units that interpret literals share.
#pragma once

struct cpp_preprocessor;

// After a braced escape: the pedantic warning when the language lacks
// delimited escapes, else the compatibility warning when asked for.
void _cpp_report_delimited_escape(cpp_preprocessor *reader);
