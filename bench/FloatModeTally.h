#pragma once

#include <xmmintrin.h>

namespace bench
{
// Counts the floating-point mode code under test runs in: each check() reads MXCSR where it is called and notes
// whether denormals were live, i.e. flush-to-zero (FTZ) or denormals-are-zero (DAZ) was off. juce::ScopedNoDenormals
// sets both.
struct FloatModeTally
{
    static constexpr unsigned kFlushToZero = 0x8000;      // MXCSR bit 15
    static constexpr unsigned kDenormalsAreZero = 0x0040; // MXCSR bit 6

    int checks = 0;
    int withDenormals = 0;

    void check()
    {
        ++checks;
        constexpr unsigned kBoth = kFlushToZero | kDenormalsAreZero;
        if ((_mm_getcsr() & kBoth) != kBoth)
            ++withDenormals;
    }

    // Checked at least once, and never with denormals live.
    bool alwaysFlushed() const { return checks > 0 && withDenormals == 0; }
};
} // namespace bench
