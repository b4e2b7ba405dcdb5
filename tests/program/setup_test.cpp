// setupDevice's initial states, applyProjection's aspect ratio in every window shape, and the
// guard for a resize that arrives before the device exists.
#include "program_fixture.h"

#include <cmath>

namespace {

TEST_F(ProgramTest, SetupDeviceLeavesTheInitialRenderStates)
{
    EXPECT_EQ(renderState(D3DRS_LIGHTING), DWORD{FALSE});
    EXPECT_EQ(renderState(D3DRS_CULLMODE), DWORD{D3DCULL_NONE});
    EXPECT_EQ(renderState(D3DRS_ZENABLE), DWORD{D3DZB_TRUE});
    EXPECT_EQ(renderState(D3DRS_SHADEMODE), DWORD{D3DSHADE_FLAT});
    EXPECT_EQ(renderState(D3DRS_FILLMODE), DWORD{D3DFILL_SOLID});
    EXPECT_EQ(renderState(D3DRS_ZFUNC), DWORD{D3DCMP_LESSEQUAL});
}

TEST_F(ProgramTest, ProjectionAspectFollowsTheGivenSize)
{
    const float yScale = 2.4142134f;  // cot(pi/8) for the single-precision pi/4
    struct Case {
        int width, height;
        float xScale;  // yScale / aspect; NaN when the aspect is not a number
    };
    const Case cases[] = {
        {800, 600, yScale / 1.3333334f},
        {784, 561, yScale / static_cast<float>(784.0 / 561.0)},
        {400, 0, 0.0f},  // infinite aspect
        {0, 0, NAN},     // minimised: 0/0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        applyProjection(c.width, c.height);
        const D3DMATRIX projection = transform(D3DTS_PROJECTION);
        EXPECT_NEAR(projection._22, yScale, 1e-6f);
        if (std::isnan(c.xScale))
            EXPECT_TRUE(std::isnan(projection._11));
        else
            EXPECT_NEAR(projection._11, c.xScale, 1e-6f);
        EXPECT_EQ(projection._33, 1.0f);  // near plane 0: every depth in front of the eye is 1
        EXPECT_EQ(projection._34, 1.0f);
    }
}

TEST_F(ProgramTest, FramesWithANonFiniteProjectionDrawNothingAndTheDeviceRecovers)
{
    applyProjection(0, 0);
    drawFrame();
    applyProjection(400, 0);
    drawFrame();
    SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600));
    EXPECT_NEAR(transform(D3DTS_PROJECTION)._11, 2.4142134f / 1.3333334f, 1e-6f);
    drawFrame();
    EXPECT_EQ(rotationDegrees, 3.0f);
}

TEST_F(ProgramTest, ResizeBeforeTheDeviceExistsDoesNothing)
{
    releaseDevice();
    ASSERT_EQ(device, nullptr);
    EXPECT_EQ(mainWindowProc(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480)), 0);
    EXPECT_EQ(device, nullptr);
    releaseDevice();  // releasing twice is harmless
}

}  // namespace
