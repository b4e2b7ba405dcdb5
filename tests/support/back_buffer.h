// A device's back buffer for tests: the parameters of a windowed device with one, and reading it as
// the program would (GetBackBuffer, then LockRect, row by row at the surface's pitch).
#pragma once

#include "png_image.h"

#include <d3d9.h>

// The back buffer's pixels as 0x00RRGGBB (the unused byte dropped); an empty image when it cannot
// be read. The device's back buffer must be width x height.
PixelImage readBackBuffer(IDirect3DDevice9* device, int width, int height);

// A windowed device's parameters: an X8R8G8B8 back buffer of width x height with a 16-bit depth
// buffer, presented at once.
D3DPRESENT_PARAMETERS windowedParameters(HWND window, int width, int height);
