// MessageBoxW without a display a person sees: one line on stderr, no box, IDOK.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(MessageBox, WritesCaptionAndTextAsOneLine)
{
    testing::internal::CaptureStderr();
    const int result =
        MessageBoxW(nullptr, L"Gr\u00f6\u00df \u20ac", L"Kegel", MB_OK | MB_ICONERROR);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(written, "Kegel: Gr\xC3\xB6\xC3\x9F \xE2\x82\xAC\n");
}

}  // namespace
