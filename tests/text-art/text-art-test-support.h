// Shared pieces of the text-art tests: printers set up for colour and
// links, and contract failures run as internal errors in a child process.
#pragma once

#include "diagnostic-core.h"
#include "diagnostics/color.h"
#include "diagnostics/context.h"
#include "pretty-print.h"

#include <gtest/gtest.h>

#include <string>

// A printer without wrapping whose colour flag and link format are chosen.
struct test_printer : text_printer {
  explicit test_printer(bool show_color,
                        diagnostics::url_format urls = diagnostics::url_format::none) {
    m_show_color = show_color;
    m_url_format = urls;
  }

  // Everything printed so far, NUL bytes included.
  std::string text() const {
    obstack *ob = m_buffer->m_obstack;
    return std::string(static_cast<const char *>(obstack_current_base(ob)),
                       obstack_current_size(ob));
  }
};

// STATEMENT breaks a contract of FUNCTION: an internal error that ends the
// process with status 4.
#define EXPECT_CONTRACT_FAILURE(STATEMENT, FUNCTION)                                               \
  EXPECT_EXIT(                                                                                     \
      {                                                                                            \
        global_context->initialize(0);                                                             \
        STATEMENT;                                                                                 \
      },                                                                                           \
      testing::ExitedWithCode(4), "internal compiler error: in " FUNCTION ", at ")
