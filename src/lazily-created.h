// An object made on first request by a virtual create operation and kept
// from then on, so that costly by-products (graphs of a diagnostic) are
// built only when an output asks for them.
#pragma once

#include "wox-assert.h"

#include <memory>

template <typename T> class lazily_created {
public:
  lazily_created() = default;
  lazily_created(const lazily_created &) = delete;
  lazily_created &operator=(const lazily_created &) = delete;
  virtual ~lazily_created() = default;

  // The kept object, made now when there is none; a create operation that
  // yields nothing is a contract failure.
  const T &get_or_create() const {
    if (!m_object) {
      m_object = create_object();
      wox_assert(m_object);
    }
    return *m_object;
  }

private:
  virtual std::unique_ptr<T> create_object() const = 0;

  mutable std::unique_ptr<T> m_object;
};
