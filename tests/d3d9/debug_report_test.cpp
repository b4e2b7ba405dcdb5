// With CONEVIEW_DEBUG=1 (set for this program), a rejected call is reported on stderr with the
// interface, the method and the reason: each distinct one once, however often it recurs.
#include <d3d9.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DebugReport, EachDistinctRejectionIsReportedOnce)
{
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    D3DPRESENT_PARAMETERS params{};
    IDirect3DDevice9* device = nullptr;

    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, NULL, 0, &params, &device);
    direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_REF, NULL, 0, &params, &device);
    const std::string reported = testing::internal::GetCapturedStderr();

    EXPECT_EQ(reported, "IDirect3D9::CreateDevice: D3DERR_INVALIDCALL: exactly one vertex "
                        "processing flag is required\n"
                        "IDirect3D9::CreateDevice: D3DERR_INVALIDCALL: there is one adapter with "
                        "a hardware device type\n");
    direct3d->Release();
}

}  // namespace
