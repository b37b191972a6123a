#pragma once
// The drives of the Windows machine the tests run on.
#include <windows.h>

namespace test_support {

// A drive letter from D: to Z: that names no drive here; 0 when every one is taken.
inline char missing_drive() {
  const DWORD drives = GetLogicalDrives();
  for (char d = 'Z'; d >= 'D'; --d)
    if (!(drives & (1u << (d - 'A')))) return d;
  return 0;
}

}  // namespace test_support
