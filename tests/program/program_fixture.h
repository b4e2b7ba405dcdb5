// The program's own functions on a real device in a real (headless) window: the main window as
// WinMain makes it, the device from setupDevice, and the scene globals back at their start values.
#pragma once

#include "app.h"
#include "recording_device.h"
#include "renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

class ProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("CONEVIEW_PRESENT_INTERVAL", "immediate", 1);  // tests draw as fast as they can
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(WNDCLASSEXW);
        wc.lpfnWndProc = mainWindowProc;
        wc.lpszClassName = L"WindowClass";
        RegisterClassExW(&wc);  // fails harmlessly once an earlier test registered it
        window = CreateWindowExW(0, L"WindowClass", L"Our Direct3D Program", WS_OVERLAPPEDWINDOW, 0,
                                 0, 800, 600, NULL, NULL, NULL, NULL);
        ASSERT_NE(window, nullptr);
        setupDevice(window);
        ASSERT_NE(device, nullptr);
        applyProjection(800, 600);
        cameraX = cameraY = cameraZ = 0.0f;
        rotationDegrees = 0.0f;
    }

    void TearDown() override
    {
        if (recorder) {
            device = realDevice;
            recorder.reset();
        }
        releaseDevice();
        DestroyWindow(window);
        MSG msg;
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE))  // the WM_QUIT that WM_DESTROY posted
            ;
    }

    // Puts a recording device between the program and the real one.
    RecordingDevice& record()
    {
        realDevice = device;
        recorder = std::make_unique<RecordingDevice>(device);
        device = recorder.get();
        return *recorder;
    }

    DWORD renderState(D3DRENDERSTATETYPE state)
    {
        DWORD value = 0;
        device->GetRenderState(state, &value);
        return value;
    }

    D3DMATRIX transform(D3DTRANSFORMSTATETYPE state)
    {
        D3DMATRIX matrix{};
        device->GetTransform(state, &matrix);
        return matrix;
    }

    HWND window = nullptr;
    std::unique_ptr<RecordingDevice> recorder;
    IDirect3DDevice9* realDevice = nullptr;
};
