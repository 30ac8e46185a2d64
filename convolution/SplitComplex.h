#pragma once

#include "convolution/Buffer.h"

#include <cstdint>

namespace orvane
{
// Half spectrum of a real transform: bin k of re and im is frequency k * fs / n.
struct SplitComplex
{
    void resize(std::uint64_t n)
    {
        re.resize(n);
        im.resize(n);
        size = n;
    }

    void clear() noexcept
    {
        re.clear();
        im.clear();
    }

    std::uint64_t size = 0;
    Buffer<float> re;
    Buffer<float> im;
};
} // namespace orvane
