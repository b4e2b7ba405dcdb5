// Memory that Xlib hands out, given back through XFree when its owner goes.
#pragma once

#include <X11/Xlib.h>

#include <memory>

namespace e2e {

struct XFreeDeleter {
    void operator()(void* p) const { XFree(p); }
};
template <typename T>
using XPointer = std::unique_ptr<T, XFreeDeleter>;

}  // namespace e2e
