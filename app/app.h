// The application shell: the window procedure and its keyboard commands.
#pragma once

#include <windows.h>

LRESULT CALLBACK mainWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
void runKeyCommand(WPARAM key);
