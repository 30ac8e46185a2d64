#include "dsp/TanhOverArgument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST(TanhOverArgument, MatchesStdTanhOverTheArgumentToDoubleRounding)
{
    // Dense over the approximant's range and past its edge, both signs; 0 gives the limit 1.
    double worst = 0.0;
    for (double v = 1.0e-9; v < 3.0; v *= 1.0000031)
        for (const double x : {v, -v})
        {
            const double expected = std::tanh(x) / x;
            worst = std::max(worst, std::abs(orvane::tanhOverArgument(x) - expected) / expected);
        }
    EXPECT_LT(worst, 1.0e-15);
    EXPECT_EQ(orvane::tanhOverArgument(0.0), 1.0);
    EXPECT_EQ(orvane::tanhOverArgument(40.0), std::tanh(40.0) / 40.0);
}
