// Shared fixtures of the printer tests: quote texts chosen per test, the
// colour dictionary, and formatting into a fresh printer.
#pragma once

#include "diagnostics/color.h"
#include "pretty-print.h"

#include <gtest/gtest.h>

#include <string>

// Sets the process-wide quote texts for one test and restores them after.
class quote_texts {
public:
  quote_texts(const char *open, const char *close)
      : m_open(quote_open_text), m_close(quote_close_text) {
    quote_open_text = open;
    quote_close_text = close;
  }
  ~quote_texts() {
    quote_open_text = m_open;
    quote_close_text = m_close;
  }

private:
  const char *m_open, *m_close;
};

// Tests of message texts run with ASCII quotes ("`" and "'") unless they
// say otherwise; colour sequences come from the default dictionary.
class printer_test : public testing::Test {
protected:
  printer_test() : m_quotes("`", "'") {
    diagnostics::colorize_init(diagnostics::color_rule::never, false);
  }
  quote_texts m_quotes;
};

template <typename... Args>
std::string printf_text(bool show_color, const char *format, Args... args) {
  text_printer pp;
  pp.m_show_color = show_color;
  pp_printf(&pp, format, args...);
  return pp_formatted_text(&pp);
}

#define QUOTE_ON "\033[01m\033[K"
#define COLOR_OFF "\033[m\033[K"
