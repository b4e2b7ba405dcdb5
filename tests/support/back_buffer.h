// Reads a device's back buffer as the program would: GetBackBuffer, then LockRect, row by row at
// the surface's pitch.
#pragma once

#include "png_image.h"

#include <d3d9.h>

// The back buffer's pixels as 0x00RRGGBB (the unused byte dropped); an empty image when it cannot
// be read. The device's back buffer must be width x height.
PixelImage readBackBuffer(IDirect3DDevice9* device, int width, int height);
