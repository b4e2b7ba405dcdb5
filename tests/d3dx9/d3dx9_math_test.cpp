// The D3DX matrix builders against matrices worked out by hand, and the projection facts the
// viewer depends on.
#include <d3dx9.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// Keeps the rows as written, so an expected matrix reads as D3DX lays it out: row vectors multiply
// from the left and the translation sits in the last row.
D3DXMATRIX fromRows(const float (&rows)[4][4])
{
    D3DXMATRIX matrix;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matrix.m[r][c] = rows[r][c];
    return matrix;
}

// Checks all sixteen elements without stopping at the first mismatch. A tolerance of 0 demands
// exact equality, which suits results made of small whole numbers.
void expectNear(const D3DXMATRIX& actual, const float (&expected)[4][4], float tolerance = 1e-6f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected[r][c], tolerance)
                << "row " << r << " column " << c;
}

struct Point {
    float x, y, z, w;
};

// Multiplies the row vector (x, y, z, 1) by the matrix.
Point transform(const D3DXVECTOR3& v, const D3DXMATRIX& m)
{
    // The result is left undivided by w, so a caller working with a projection divides for itself.
    return {v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41,
            v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
            v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43,
            v.x * m._14 + v.y * m._24 + v.z * m._34 + m._44};
}

// The float nearest pi/4, given by its bits so that the input is exactly the same whatever way a
// decimal would be rounded.
const float quarterPi = std::bit_cast<float>(std::uint32_t{0x3F490FDB});

TEST(D3DXMatrix, NamedFieldsAndArrayShareTheRowByRowLayout)
{
    // Sixteen different values make a transposed layout visible: column by column, _31 would be 3
    // instead of 9.
    D3DXMATRIX matrix = fromRows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
    EXPECT_EQ(matrix._12, 2.0f);
    EXPECT_EQ(matrix._31, 9.0f);
    EXPECT_EQ(matrix._44, 16.0f);
    EXPECT_EQ(sizeof(D3DXMATRIX), 64u);
    EXPECT_EQ(sizeof(D3DXVECTOR3), 12u);
}

TEST(D3DXMatrix, IdentityReturnsItsOutput)
{
    // Filled with nines first, so an element that the call leaves unwritten fails the comparison.
    D3DXMATRIX matrix = fromRows({{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}});
    EXPECT_EQ(D3DXMatrixIdentity(&matrix), &matrix);
    expectNear(matrix, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 0.0f);
}

TEST(D3DXMatrix, MultiplyIsFirstThenSecondAndMayAliasEitherInput)
{
    // The two do not commute, so the order shows. Row 0 of a times b is 1*(0,1,0,0) + 2*(1,0,0,0)
    // = (2,1,0,0), while row 0 of b times a would be (0,1,0,0).
    const D3DXMATRIX a = fromRows({{1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 0, 0, 1}});
    const D3DXMATRIX b = fromRows({{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}});
    const float expected[4][4] = {{2, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 2, 0}, {0, 3, 0, 1}};

    D3DXMATRIX separate;
    EXPECT_EQ(D3DXMatrixMultiply(&separate, &a, &b), &separate);
    expectNear(separate, expected, 0.0f);

    // With the output also an input, a multiply that stored elements as it went would read its own
    // results in later sums.
    D3DXMATRIX first = a;
    D3DXMatrixMultiply(&first, &first, &b);
    expectNear(first, expected, 0.0f);

    D3DXMATRIX second = b;
    D3DXMatrixMultiply(&second, &a, &second);
    expectNear(second, expected, 0.0f);
}

TEST(D3DXMatrix, RotationYTurnsXTowardsMinusZ)
{
    D3DXMATRIX matrix;
    EXPECT_EQ(D3DXMatrixRotationY(&matrix, 0.5f), &matrix);
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    expectNear(matrix, {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}});

    D3DXMatrixRotationY(&matrix, static_cast<float>(M_PI / 2));
    const Point turned = transform({1, 0, 0}, matrix);
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.z, -1.0f, 1e-6f);
}

TEST(D3DXMatrix, LookAtFromTheStartUpEyeMatchesTheHandComputedView)
{
    const D3DXVECTOR3 eye(0, 10, -20), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX view;
    EXPECT_EQ(D3DXMatrixLookAtLH(&view, &eye, &at, &up), &view);

    // Forward is (0,-10,20) divided by its length sqrt(500). The view's columns are the camera's
    // axes, and the last row's z is the distance from eye to target, about 22.36.
    const float a = 1 / std::sqrt(5.0f),
                b = 2 / std::sqrt(5.0f);  // the eye looks along (0, -1, 2)/sqrt 5
    expectNear(view, {{1, 0, 0, 0}, {0, b, -a, 0}, {0, a, b, 0}, {0, 0, std::sqrt(500.0f), 1}},
               2e-6f);

    const Point eyeInView = transform(eye, view);
    EXPECT_NEAR(eyeInView.x, 0.0f, 1e-5f);
    EXPECT_NEAR(eyeInView.y, 0.0f, 1e-5f);
    EXPECT_NEAR(eyeInView.z, 0.0f, 1e-5f);
}

TEST(D3DXMatrix, PerspectiveFovMatchesThePublishedFormula)
{
    D3DXMATRIX projection;
    EXPECT_EQ(D3DXMatrixPerspectiveFovLH(&projection, quarterPi, 2.0f, 1.0f, 101.0f), &projection);
    // Depth for near 1 and far 101 is (1.01*z - 1.01)/z: 0 at z = 1 and 1 at z = 101. The
    // horizontal scale is the vertical one divided by the aspect ratio of 2.
    const float yScale = 1 / std::tan(quarterPi / 2);
    expectNear(projection, {{yScale / 2, 0, 0, 0},
                            {0, yScale, 0, 0},
                            {0, 0, 101.0f / 100.0f, 1},
                            {0, 0, -101.0f / 100.0f, 0}});
}

TEST(D3DXMatrix, NearPlaneZeroGivesDepthOneForEveryPointInFrontOfTheEye)
{
    D3DXMATRIX projection;
    // With near at zero the depth scale is 100/(100-0) = 1 and the offset is 0, so clip z and clip
    // w both equal the view z. Their quotient is exactly 1, even beyond the far plane, hence the
    // exact comparison below.
    D3DXMatrixPerspectiveFovLH(&projection, quarterPi, 1.3333334f, 0.0f, 100.0f);
    for (const D3DXVECTOR3& point :
         {D3DXVECTOR3(0, 0, 0.001f), D3DXVECTOR3(1, -2, 0.5f), D3DXVECTOR3(3, 4, 22.36068f),
          D3DXVECTOR3(0, 0, 100.0f), D3DXVECTOR3(-7, 7, 150.0f), D3DXVECTOR3(0, 0, 1e6f)}) {
        const Point clip = transform(point, projection);
        EXPECT_EQ(clip.z / clip.w, 1.0f) << "at z = " << point.z;
    }
}

}  // namespace
