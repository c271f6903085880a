#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace Morrowhall
{
/** Orthogonal N x N mixing matrix for the feedback of a delay network (N a power of two).
    Starts as the normalised Sylvester-Hadamard matrix; the asymmetric form rotates row pairs
    so rooms of different shapes scatter differently while staying lossless. */
template <std::size_t N>
class ScatteringMatrix
{
public:
    static_assert (N > 0 && (N & (N - 1)) == 0, "Sylvester-Hadamard needs a power-of-two order");

    enum Type : int
    {
        Hadamard = 0,
        Asymmetric = 3
    };

    using Matrix = std::array<std::array<float, N>, N>;

    ScatteringMatrix() noexcept { generateHadamard(); }

    void generateHadamard() noexcept
    {
        const float entry = 1.0f / std::sqrt (static_cast<float> (N));
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t j = 0; j < N; ++j)
                matrix[i][j] = (parity (i & j) ? -entry : entry);
        type = Hadamard;
        transpose();
    }

    /** Hadamard with each row pair (0,1), (2,3), ... rotated by asymmetry * 45 degrees. */
    void generateAsymmetric (float newAsymmetry) noexcept
    {
        asymmetry = newAsymmetry;
        generateHadamard();
        type = Asymmetric;

        const double theta = static_cast<double> (asymmetry) * 0.78539816339744831; // pi / 4
        const auto c = static_cast<float> (std::cos (theta));
        const auto s = static_cast<float> (std::sin (theta));
        for (std::size_t r = 0; r + 1 < N; r += 2)
        {
            for (std::size_t j = 0; j < N; ++j)
            {
                const float a = matrix[r][j];
                const float b = matrix[r + 1][j];
                matrix[r][j] = c * a - s * b;
                matrix[r + 1][j] = s * a + c * b;
            }
        }
        transpose();
    }

    /** out[j] = sum over k of matrix[j][k] * in[k]. */
    void multiply (const std::array<float, N>& in, std::array<float, N>& out) const noexcept
    {
        // Column by column from the transposed copy, so the inner loop runs over contiguous
        // outputs and vectorises; each output still sums its terms in column order.
        std::array<float, N> sum{};
        for (std::size_t k = 0; k < N; ++k)
            for (std::size_t j = 0; j < N; ++j)
                sum[j] += columns[k][j] * in[k];
        out = sum;
    }

    /** Column k of the matrix, N contiguous floats (for callers that multiply in vector lanes). */
    const float* getColumn (std::size_t k) const noexcept { return columns[k].data(); }

    const Matrix& getMatrix() const noexcept { return matrix; }
    int getType() const noexcept { return type; }
    float getAsymmetry() const noexcept { return asymmetry; }

private:
    void transpose() noexcept
    {
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t j = 0; j < N; ++j)
                columns[j][i] = matrix[i][j];
    }

    static bool parity (std::size_t bits) noexcept
    {
        bool odd = false;
        for (; bits != 0; bits &= bits - 1)
            odd = !odd;
        return odd;
    }

    Matrix matrix{};
    Matrix columns{}; // the transpose, for multiply
    int type = Hadamard;
    float asymmetry = 0.0f;
};
} // namespace Morrowhall
