// The pipeline's 4x4 matrices: row vectors on the left, so a product applies its left factor
// first.
#include <raster.h>

namespace raster {

Matrix Matrix::identity()
{
    Matrix result{};
    for (int i = 0; i < 4; ++i)
        result.m[i][i] = 1.0f;
    return result;
}

Matrix operator*(const Matrix& a, const Matrix& b)
{
    Matrix result{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            for (int k = 0; k < 4; ++k)
                result.m[row][col] += a.m[row][k] * b.m[k][col];  // a first, then b
    return result;
}

}  // namespace raster
