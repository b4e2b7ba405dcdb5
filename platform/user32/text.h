// Converts the platform's wide strings to the UTF-8 the window systems expect. wchar_t is UTF-32
// here, so no surrogate pairs are combined; values that are not Unicode scalar values become
// U+FFFD.
#pragma once

#include <windows.h>

#include <string>

namespace user32 {

// Converts a null-terminated wide string to UTF-8; a null pointer gives an empty string.
std::string toUtf8(LPCWSTR text);

}  // namespace user32
