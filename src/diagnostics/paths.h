// Execution paths of diagnostics: what the HTML printers of quotes and
// paths need of the writer that decorates each event.
#pragma once

namespace diagnostics {

// Wraps the markup of each event of a path in the HTML report; the report
// writer implements it. The calls come in pairs, one pair per event label,
// and are given the label's range index within its rich location.
class html_event_hooks {
public:
  virtual ~html_event_hooks() = default;
  virtual void begin_event(unsigned range_idx) = 0;
  virtual void end_event(unsigned range_idx) = 0;
};

} // namespace diagnostics
