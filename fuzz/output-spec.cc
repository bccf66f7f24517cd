// Output specs come from the command line (-fdiagnostics-add-output= and
// -fdiagnostics-set-output=): any text must parse or be refused cleanly.
#include "diagnostics/output-spec.h"
#include "pretty-print.h"

#include <cstdarg>
#include <cstdint>
#include <string>

namespace {

class quiet_spec_context : public diagnostics::output_spec_context {
public:
  explicit quiet_spec_context(const char *text)
      : output_spec_context("-fdiagnostics-add-output=", text, nullptr, nullptr) {}

  void report_spec_error(const char *format, va_list *args) override {
    // Format the message the way the engine would, so the directives and
    // their arguments are checked too, but print nothing.
    format_call_info info{format, args, 0, nullptr, nullptr};
    pp_format(&printer, &info);
    pp_output_formatted_text(&printer);
    pp_discard_output(&printer);
    ++errors;
  }
  const char *get_base_filename() const override { return "fuzz"; }

  text_printer printer;
  int errors = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  quiet_spec_context ctxt(text.c_str());
  auto parsed = diagnostics::parse_output_spec(ctxt);
  // A spec is either parsed or refused with an error, never both or neither.
  if ((parsed != nullptr) == (ctxt.errors != 0))
    __builtin_trap();
  return 0;
}
