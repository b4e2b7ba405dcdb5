// The keyboard commands as the window procedure runs them: every key of the table, keys without a
// command, repeats, system keys and key-ups, against the camera offsets and the device's states.
#include "default_procedure_spy.h"
#include "program_fixture.h"

#include <string>

namespace {

// One message and what it should leave behind. Each row checks all three offsets but a single
// render state; where the value equals the one the test sets beforehand, as D3DCULL_NONE for Page
// Up, the row expects that state to be untouched.
struct KeyCase {
    std::string name;
    UINT message;
    WPARAM key;
    LPARAM lParam;
    float x, y, z;  // camera offsets afterwards, starting from 0
    D3DRENDERSTATETYPE state;
    DWORD value;  // that render state afterwards
};

constexpr LPARAM once = 1;
constexpr LPARAM autoRepeat = 5 | (1 << 30);  // repeat count 5, key already down
// Bit 29 of a key message's lParam is set while Alt is held.
constexpr LPARAM withAlt = 1 | (1 << 29);

// The auto-repeat row carries a count of 5 yet expects an offset of 1, so a message moves the
// camera one step whatever its count. The release rows set bits 30 and 31, the key having been
// down and now going up.
const KeyCase keyCases[] = {
    {"Page Up", WM_KEYDOWN, VK_PRIOR, once, 0, 0, 1, D3DRS_CULLMODE, D3DCULL_NONE},
    {"Page Down", WM_KEYDOWN, VK_NEXT, once, 0, 0, -1, D3DRS_CULLMODE, D3DCULL_NONE},
    {"Left", WM_KEYDOWN, VK_LEFT, once, -1, 0, 0, D3DRS_CULLMODE, D3DCULL_NONE},
    {"Up", WM_KEYDOWN, VK_UP, once, 0, 1, 0, D3DRS_CULLMODE, D3DCULL_NONE},
    {"Right", WM_KEYDOWN, VK_RIGHT, once, 1, 0, 0, D3DRS_CULLMODE, D3DCULL_NONE},
    {"Down", WM_KEYDOWN, VK_DOWN, once, 0, -1, 0, D3DRS_CULLMODE, D3DCULL_NONE},
    {"F1", WM_KEYDOWN, VK_F1, once, 0, 0, 0, D3DRS_CULLMODE, D3DCULL_NONE},
    {"F2", WM_KEYDOWN, VK_F2, once, 0, 0, 0, D3DRS_CULLMODE, D3DCULL_CCW},
    {"F3", WM_KEYDOWN, VK_F3, once, 0, 0, 0, D3DRS_CULLMODE, D3DCULL_CW},
    {"F4", WM_KEYDOWN, VK_F4, once, 0, 0, 0, D3DRS_SHADEMODE, D3DSHADE_FLAT},
    {"F5", WM_KEYDOWN, VK_F5, once, 0, 0, 0, D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {"F6", WM_KEYDOWN, VK_F6, once, 0, 0, 0, D3DRS_ZENABLE, D3DZB_TRUE},
    {"F7", WM_KEYDOWN, VK_F7, once, 0, 0, 0, D3DRS_ZENABLE, D3DZB_FALSE},
    {"auto-repeated Page Up is one step", WM_KEYDOWN, VK_PRIOR, autoRepeat, 0, 0, 1,
     D3DRS_SHADEMODE, D3DSHADE_FLAT},
    {"Home", WM_KEYDOWN, VK_HOME, once, 0, 0, 0, D3DRS_SHADEMODE, D3DSHADE_FLAT},
    {"End", WM_KEYDOWN, VK_END, once, 0, 0, 0, D3DRS_SHADEMODE, D3DSHADE_FLAT},
    {"A", WM_KEYDOWN, 'A', once, 0, 0, 0, D3DRS_SHADEMODE, D3DSHADE_FLAT},
    {"F8", WM_KEYDOWN, VK_F8, once, 0, 0, 0, D3DRS_ZENABLE, D3DZB_TRUE},
    {"F10 is a system key", WM_SYSKEYDOWN, VK_F10, once, 0, 0, 0, D3DRS_ZENABLE, D3DZB_TRUE},
    {"Alt+F5 is a system key", WM_SYSKEYDOWN, VK_F5, withAlt, 0, 0, 0, D3DRS_SHADEMODE,
     D3DSHADE_FLAT},
    {"Alt+Left is a system key", WM_SYSKEYDOWN, VK_LEFT, withAlt, 0, 0, 0, D3DRS_SHADEMODE,
     D3DSHADE_FLAT},
    {"releasing Page Up", WM_KEYUP, VK_PRIOR, once | (3u << 30), 0, 0, 0, D3DRS_SHADEMODE,
     D3DSHADE_FLAT},
    {"releasing F7", WM_KEYUP, VK_F7, once | (3u << 30), 0, 0, 0, D3DRS_ZENABLE, D3DZB_TRUE},
};

TEST_F(ProgramTest, EachKeyRunsItsCommandAndNothingElse)
{
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.name);
        // Every row starts from the same offsets and states, so rows do not depend on their order.
        cameraX = cameraY = cameraZ = 0.0f;
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);

        DefaultProcedureSpy& spy = defaultProcedureSpy();
        // The spy is shared by the whole process and has also logged messages from window creation
        // and earlier rows; without clearing, the comparison with a single call would fail.
        spy.calls.clear();
        // While an answer is set the real function is not called, so 0x5EED can come back only if
        // the window procedure returns the default procedure's result.
        spy.answer = 0x5EED;
        EXPECT_EQ(mainWindowProc(window, c.message, c.key, c.lParam), 0x5EED);
        // Later messages, among them those from destroying the window in TearDown, need the real
        // function again.
        spy.answer.reset();
        EXPECT_EQ(spy.calls, (std::vector<DefaultCall>{{window, c.message, c.key, c.lParam}}))
            << "every key message goes on to the default procedure";
        EXPECT_EQ(cameraX, c.x);
        EXPECT_EQ(cameraY, c.y);
        EXPECT_EQ(cameraZ, c.z);
        EXPECT_EQ(renderState(c.state), c.value);
    }
}

TEST_F(ProgramTest, CameraOffsetsStopAtTwoToTheTwentyFourth)
{
    // Single precision spaces whole numbers 1 apart up to 2^24 and 2 apart beyond it. From
    // 16777216 a step of 1 lands halfway between 16777216 and 16777218, and the tie goes to the
    // even significand, back at the start; from 16777215 the step is still exact.
    const struct {
        WPARAM key;
        float* offset;
        float start, after;
    } cases[] = {
        {VK_PRIOR, &cameraZ, 16777216.0f, 16777216.0f},  // 2^24 + 1 rounds back to 2^24
        {VK_NEXT, &cameraZ, -16777216.0f, -16777216.0f},
        {VK_RIGHT, &cameraX, 16777215.0f,
         16777216.0f},  // the last whole number single precision holds
        {VK_DOWN, &cameraY, -16777215.0f, -16777216.0f},
    };
    // Two cases share cameraZ, so each writes its own start value before the key is sent.
    for (const auto& c : cases) {
        *c.offset = c.start;
        mainWindowProc(window, WM_KEYDOWN, c.key, once);
        EXPECT_EQ(*c.offset, c.after) << "key " << c.key;
    }
}

}  // namespace
