// The host's CPU description is outside input: any text must give either no
// option or a well-formed one, for each of the three requests.
#include "config/aarch64/driver-aarch64.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const prefixes[] = {"-march=", "-mcpu=", "-mtune="};
  for (int request = 0; request < 3; request++) {
    // fmemopen refuses an empty buffer on some systems; a one-byte buffer
    // holding a newline reads the same as an empty file for the rules.
    std::string text(reinterpret_cast<const char *>(data), size);
    if (text.empty())
      text = "\n";
    FILE *file = fmemopen(text.data(), text.size(), "r");
    if (!file)
      return 0;
    std::optional<std::string> option =
        aarch64_detect_from_file(file, aarch64_detect_request(request));
    std::fclose(file);
    if (!option)
      continue;
    if (option->rfind(prefixes[request], 0) != 0)
      __builtin_trap();
    // A tune request names a core and nothing else.
    if (request == 2 && option->find('+') != std::string::npos)
      __builtin_trap();
  }
  return 0;
}
