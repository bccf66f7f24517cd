// Links the C++ hooks into the driver program that carries this library.
#include "cp/z++spec.h"

const language_driver program_language_driver = {cplus::lang_specific_driver, cplus::lang_pre_link,
                                                 cplus::lang_extra_output_slots, nullptr,
                                                 nullptr};
