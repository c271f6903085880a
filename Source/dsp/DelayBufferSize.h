#pragma once

namespace orvanth
{
/** The smallest power of two strictly greater than n (n >= 0): delay buffers index
    with a mask, so a negative position wraps into the buffer. */
inline int powerOfTwoAbove (int n) noexcept
{
    int size = 1;
    while (size <= n)
        size <<= 1;
    return size;
}
} // namespace orvanth
