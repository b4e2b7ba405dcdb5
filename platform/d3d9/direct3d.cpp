// Stands in for Direct3DCreate9 and IDirect3D9: one adapter with a hardware device type, whose
// CreateDevice validates the presentation parameters and makes a windowed device.
// Not done: adapter and mode enumeration, capabilities, full-screen devices, multisampling.
#include "device.h"

#include <optional>

namespace d3d9 {

namespace {

constexpr UINT largestBackBuffer = 16384;
constexpr DWORD vertexProcessingFlags = D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                        D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                        D3DCREATE_MIXED_VERTEXPROCESSING;

// How a device presents at an interval; nothing for the intervals this device does not offer
// (two to four refresh periods a frame), which creating the device refuses.
std::optional<present::PresentMode> presentMode(UINT interval)
{
    switch (interval) {
    case D3DPRESENT_INTERVAL_DEFAULT:
    case D3DPRESENT_INTERVAL_ONE:
        return present::PresentMode::everyRetrace;
    case D3DPRESENT_INTERVAL_IMMEDIATE:
        return present::PresentMode::immediate;
    }
    return std::nullopt;
}

bool acceptable(const D3DPRESENT_PARAMETERS& params)
{
    const bool colorFormat = params.BackBufferFormat == D3DFMT_X8R8G8B8 ||
                             params.BackBufferFormat == D3DFMT_A8R8G8B8 ||
                             params.BackBufferFormat == D3DFMT_UNKNOWN;
    const bool depthFormat =
        !params.EnableAutoDepthStencil || params.AutoDepthStencilFormat == D3DFMT_D16;
    const bool swapEffect =
        params.SwapEffect >= D3DSWAPEFFECT_DISCARD && params.SwapEffect <= D3DSWAPEFFECT_COPY;
    return params.Windowed && colorFormat && depthFormat && swapEffect &&
           params.BackBufferCount <= 1 && params.MultiSampleType == D3DMULTISAMPLE_NONE &&
           params.BackBufferWidth <= largestBackBuffer &&
           params.BackBufferHeight <= largestBackBuffer &&
           presentMode(params.PresentationInterval).has_value();
}

class Direct3D final : public ComObject<IDirect3D9> {
public:
    HRESULT STDMETHODCALLTYPE CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                                           DWORD BehaviorFlags,
                                           D3DPRESENT_PARAMETERS* pPresentationParameters,
                                           IDirect3DDevice9** ppReturnedDeviceInterface) override;
};

HRESULT STDMETHODCALLTYPE Direct3D::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType,
                                                 HWND hFocusWindow, DWORD BehaviorFlags,
                                                 D3DPRESENT_PARAMETERS* params,
                                                 IDirect3DDevice9** ppReturnedDeviceInterface)
{
    if (!params || !ppReturnedDeviceInterface)
        return reject(InvalidCall::NullPointer);
    *ppReturnedDeviceInterface = nullptr;
    if (Adapter != D3DADAPTER_DEFAULT || DeviceType != D3DDEVTYPE_HAL)
        return reject(InvalidCall::BadAdapter);
    const DWORD processing = BehaviorFlags & vertexProcessingFlags;
    if (processing == 0 || (processing & (processing - 1)) != 0)
        return reject(InvalidCall::BadBehaviorFlags);
    if (!acceptable(*params))
        return reject(InvalidCall::BadPresentParameters);
    const HWND window = params->hDeviceWindow ? params->hDeviceWindow : hFocusWindow;
    RECT client{};
    if (!IsWindow(window) || !GetClientRect(window, &client))
        return reject(InvalidCall::DeviceWindowGone);

    // As on the platform, a zero back-buffer size takes the client area's, and the chosen values
    // are written back.
    if (params->BackBufferWidth == 0)
        params->BackBufferWidth = static_cast<UINT>(client.right);
    if (params->BackBufferHeight == 0)
        params->BackBufferHeight = static_cast<UINT>(client.bottom);
    if (params->BackBufferWidth == 0 || params->BackBufferHeight == 0)
        return reject(InvalidCall::BadPresentParameters);
    if (params->BackBufferFormat == D3DFMT_UNKNOWN)
        params->BackBufferFormat = D3DFMT_X8R8G8B8;
    params->BackBufferCount = 1;

    const DeviceSetup setup{window,
                            static_cast<int>(params->BackBufferWidth),
                            static_cast<int>(params->BackBufferHeight),
                            params->EnableAutoDepthStencil != FALSE,
                            *presentMode(params->PresentationInterval),
                            DriverSettings::process()};
    *ppReturnedDeviceInterface = new Device(this, setup);
    return D3D_OK;
}

}  // namespace

}  // namespace d3d9

IDirect3D9* WINAPI Direct3DCreate9(UINT SDKVersion)
{
    if (SDKVersion != D3D_SDK_VERSION)
        return nullptr;
    return new d3d9::Direct3D();
}
