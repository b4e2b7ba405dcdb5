// drawCone: the two fans vertex by vertex, the rim's accumulated angles and colours, the culling
// around each draw, and what happens when there is nothing to draw or no buffer to draw from.
#include "program_fixture.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr D3DCOLOR white = 0x00FFFFFF;
constexpr D3DCOLOR red = 0x00FF0000;

// Draws one cone inside a scene set up as drawFrame sets it.
void drawOneCone(int segments)
{
    device->BeginScene();
    device->SetFVF(COLORED_VERTEX_FVF);
    drawCone(2.0f, 6.0f, segments, white, red);
    device->EndScene();
}

TEST_F(ProgramTest, FourSegmentFansVertexByVertex)
{
    RecordingDevice& recorded = record();
    drawOneCone(4);
    ASSERT_EQ(recorded.draws.size(), 2u);
    const RecordedVertex rim[] = {
        {2, 0, 0, red}, {0, 0, 2, white}, {-2, 0, 0, red}, {0, 0, -2, white}, {2, 0, 0, red}};
    const RecordedVertex centres[] = {{0, 6, 0, red}, {0, 0, 0, red}};
    for (int fan = 0; fan < 2; ++fan) {
        EXPECT_EQ(recorded.draws[fan].type, D3DPT_TRIANGLEFAN);
        EXPECT_EQ(recorded.draws[fan].primitives, 4u);
        const std::vector<RecordedVertex>& vertices = recorded.draws[fan].vertices;
        ASSERT_EQ(vertices.size(), 6u);
        for (int i = 0; i < 6; ++i) {
            const RecordedVertex& expected = i == 0 ? centres[fan] : rim[i - 1];
            SCOPED_TRACE(testing::Message() << "fan " << fan << " vertex " << i);
            EXPECT_NEAR(vertices[i].x, expected.x, 1e-6f);
            EXPECT_EQ(vertices[i].y, expected.y);
            EXPECT_NEAR(vertices[i].z, expected.z, 1e-6f);
            EXPECT_EQ(vertices[i].color, expected.color);
        }
    }
}

TEST_F(ProgramTest, ThirtySegmentRimClosesAtTheAccumulatedAngle)
{
    RecordingDevice& recorded = record();
    drawOneCone(30);
    ASSERT_EQ(recorded.draws.size(), 2u);
    const std::vector<RecordedVertex>& side = recorded.draws[0].vertices;
    ASSERT_EQ(side.size(), 32u);
    EXPECT_EQ(std::count_if(side.begin() + 1, side.end(), [](auto& v) { return v.color == red; }),
              16);
    EXPECT_EQ(std::count_if(side.begin() + 1, side.end(), [](auto& v) { return v.color == white; }),
              15);

    const float closing =
        6.2831831f;  // 30 accumulated steps; 30 x step rounded once would be 6.2831855
    EXPECT_EQ(side[31].x, static_cast<float>(static_cast<float>(std::cos(double{closing})) * 2.0));
    EXPECT_EQ(side[31].z, static_cast<float>(static_cast<float>(std::sin(double{closing})) * 2.0));
    EXPECT_LT(side[31].z, 0.0f) << "the closing vertex sits a hair before the first";
    EXPECT_EQ(side[31].color, side[1].color);

    for (std::size_t i = 1; i < side.size(); ++i) {  // both fans share the rim
        EXPECT_EQ(recorded.draws[1].vertices[i].x, side[i].x);
        EXPECT_EQ(recorded.draws[1].vertices[i].z, side[i].z);
    }
}

TEST_F(ProgramTest, SideFanIsCulledClockwiseAndBaseFanCounterClockwise)
{
    for (DWORD before : {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW}) {
        RecordingDevice& recorded = record();
        device->SetRenderState(D3DRS_CULLMODE, before);
        drawOneCone(30);
        ASSERT_EQ(recorded.draws.size(), 2u);
        EXPECT_EQ(recorded.draws[0].cullMode, DWORD{D3DCULL_CW});
        EXPECT_EQ(recorded.draws[1].cullMode, DWORD{D3DCULL_CCW});
        EXPECT_EQ(renderState(D3DRS_CULLMODE), DWORD{D3DCULL_CCW}) << "left in force";
        device = realDevice;
        recorder.reset();
    }
}

TEST_F(ProgramTest, NothingToDrawOrNoBufferSkipsTheFans)
{
    RecordingDevice& recorded = record();
    drawOneCone(0);
    drawOneCone(-5);
    EXPECT_TRUE(recorded.draws.empty());

    releaseCone();  // the kept buffers go, so the next cone must create new ones
    recorded.refuseVertexBuffers = true;
    drawOneCone(30);
    EXPECT_TRUE(recorded.draws.empty());
    EXPECT_EQ(recorded.createdBufferLengths, (std::vector<UINT>{512, 512}));

    recorded.refuseVertexBuffers = false;
    drawOneCone(30);
    EXPECT_EQ(recorded.draws.size(), 2u);
}

}  // namespace
