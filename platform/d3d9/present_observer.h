// A hook for harnesses that drive the real program: a function called after every successful
// Present with the device that presented, e.g. to read the frame back or to close the window after
// a number of frames. Nothing is called unless a harness sets one.
#pragma once

#include <d3d9.h>

#include <functional>

namespace d3d9 {

using PresentObserver = std::function<void(IDirect3DDevice9* device)>;

// Replaces the observer; an empty function removes it.
void setPresentObserver(PresentObserver observer);

void notifyPresentObserver(IDirect3DDevice9* device);

}  // namespace d3d9
