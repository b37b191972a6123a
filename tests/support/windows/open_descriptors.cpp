/*
 * Counts the handles this process holds open by asking Windows.
 */
#include <windows.h>

#include "test_system.h"

namespace test_support {

int open_descriptors() {
  DWORD n = 0;
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return static_cast<int>(n);
}

}  // namespace test_support
