// Byte ranges of string literals over untrusted source text: the query
// reads the literals' source lines back through the file cache and maps
// every byte, across concatenations, escapes, raw strings, macros and line
// layouts, and must stay in bounds whatever it is given.
#include "libpreproc/include/string-locations.h"
#include "../tests/libpreproc/pp-memory-files.h"
#include "diagnostics/file-cache.h"

#include <vector>

namespace {

const std::int32_t languages[] = {lang_zebc17, lang_cxx11, lang_stdc89, lang_zebc23};

// Strings queried per input; each query is linear in its string's length.
constexpr unsigned max_strings = 256;
constexpr unsigned max_tokens = 100000;

bool string_literal_p(cpp_token_kind kind) {
  return kind == CPP_STRING || kind == CPP_WSTRING || kind == CPP_STRING16 ||
         kind == CPP_STRING32 || kind == CPP_UTF8STRING;
}

} // namespace

// Byte 0: bits 0-1 the language, bit 2 tracking level 1 in place of 2,
// bits 3-7 the byte indices asked of get_location_within_string. The rest
// is the main file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const unsigned bits = data[0];
  const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  pp_memory_files files;
  files.add("main.c", text);
  pp_text_reader reader(languages[bits & 3]);
  reader.options()->track_macro_expansion = bits & 4 ? 1 : 2;
  if (!files.open_main(reader, "main.c"))
    return 0;
  file_cache cache;
  cache.add_buffered_content("main.c", text.data(), text.size());
  string_concatenation_table table;
  std::vector<location_t> group;
  cpp_token_kind kind = CPP_STRING;
  unsigned strings = 0;
  for (unsigned pulled = 0; pulled < max_tokens && strings < max_strings; pulled++) {
    const cpp_token *token = cpp_next_token(reader.get());
    if (token->type == CPP_PADDING)
      continue;
    if (string_literal_p(token->type)) {
      group.push_back(token->loc);
      if (token->type != CPP_STRING)
        kind = token->type;
      continue;
    }
    if (!group.empty()) {
      if (group.size() > 1)
        record_string_concatenation(&table, int(group.size()), group.data());
      cpp_substring_range_list ranges;
      get_substring_ranges_for_loc(reader.get(), cache, &table, group[0], kind, ranges);
      location_t within;
      const int index = int(bits >> 3);
      get_location_within_string(reader.get(), cache, &table, group[0], kind, index, 0, index,
                                 &within);
      group.clear();
      kind = CPP_STRING;
      strings++;
    }
    if (token->type == CPP_EOF)
      break;
  }
  cpp_finish_reader(reader.get(), nullptr, nullptr);
  return 0;
}
