// What a client tells outputs about itself: the tool's name, version and
// web page, and the plug-ins it has loaded.
#pragma once

namespace diagnostics {

class client_plugin_info {
public:
  virtual ~client_plugin_info() {}
  // Each may be null.
  virtual const char *get_short_name() const = 0;
  virtual const char *get_full_name() const = 0;
  virtual const char *get_version() const = 0;
};

class client_version_info {
public:
  class plugin_visitor {
  public:
    virtual ~plugin_visitor() {}
    virtual void on_plugin(const client_plugin_info &plugin) = 0;
  };

  virtual ~client_version_info() {}
  // May be null.
  virtual const char *get_tool_name() const = 0;
  // Heap texts the caller frees; may be null.
  virtual char *maybe_make_full_name() const = 0;
  virtual const char *get_version_string() const = 0;
  virtual char *maybe_make_version_url() const = 0;
  virtual void for_each_plugin(plugin_visitor &visitor) const = 0;
};

} // namespace diagnostics
