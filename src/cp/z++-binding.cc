// Links the C++ hooks into the driver program that carries this library.
#include "cp/z++spec.h"

const language_driver program_language_driver = {
    cplus::lang_specific_driver,   cplus::lang_pre_link,      cplus::lang_extra_output_slots,
    cplus::lang_self_spec_options, cplus::lang_end_additions, cplus::lang_option_origins};
