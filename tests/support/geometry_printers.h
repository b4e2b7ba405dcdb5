// How gtest prints the platform's sizes and rectangles in a failure: "784x561", "(0, 21) 784x561"
// rather than their bytes. Each printer is declared in its type's namespace, where gtest looks.
#pragma once

#include <iosfwd>

namespace present {
struct Size;
struct Rect;
void PrintTo(const Size& size, std::ostream* out);
void PrintTo(const Rect& rect, std::ostream* out);
}  // namespace present

namespace windowing {
struct ClientSize;
void PrintTo(const ClientSize& size, std::ostream* out);
}  // namespace windowing
