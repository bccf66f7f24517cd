// In-process tests of the driver's parts: one diagnostics context for the
// test program, and the driver's state emptied before every test.
#pragma once

#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "diagnostics/location-text.h"
#include "options.h"
#include "opts.h"
#include "wox-driver.h"
#include "wox-env.h"

#include <gtest/gtest.h>

class driver_state_test : public testing::Test {
protected:
  void SetUp() override {
    if (!global_context->get_reference_printer()) {
      progname = "z++";
      global_context->initialize(OPTION_COUNT);
      init_option_obstack();
      init_options_struct(&global_options, &global_options_set);
    }
    // Each test runs the driver again in the process: what it exports is
    // taken back out at the reset.
    env.init(true, false);
    reset_driver_state();
  }
  void TearDown() override { reset_driver_state(); }
};
