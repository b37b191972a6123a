#pragma once
// UTF-8 (the program's host paths and messages) to and from UTF-16 (the Windows calls').
#include <optional>
#include <string>
#include <string_view>

namespace console::windows {

// Nothing for bytes that are not UTF-8.
std::optional<std::wstring> wide(std::string_view utf8);
// A host path for the Windows calls: UTF-16, and every "/" a backslash when it starts with \\?\,
// which the calls take as it stands (a "/" in it would be part of a name).
std::optional<std::wstring> wide_path(std::string_view utf8_path);
std::string narrow(std::wstring_view utf16);
// The negative errno value for a Windows error code.
int errno_of(unsigned long windows_error);

}  // namespace console::windows
