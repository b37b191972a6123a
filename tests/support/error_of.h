#pragma once
// The error number an operation raises to the trap, or 0 when it raises none.
#include <functional>

#include "console/error.h"

namespace test_support {

inline int error_of(const std::function<void()>& op) {
  try {
    op();
  } catch (const console::Error& e) {
    return e.number;
  }
  return 0;
}

}  // namespace test_support
