// Links the Fortran hooks into the driver program that carries this library.
#include "fortran/zfortranspec.h"

const language_driver program_language_driver = {
    fortran::lang_specific_driver,   fortran::lang_pre_link,      fortran::lang_extra_output_slots,
    fortran::lang_self_spec_options, fortran::lang_end_additions, nullptr,
    fortran::lang_self_specs_done};
