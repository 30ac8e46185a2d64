#pragma once

#include <cmath>

namespace orvane
{
// tanh(v) / v (1 at v = 0) in double: a [5/5] Pade approximant in v^2, within 1e-18 relative for |v| <= 1.5 (the
// range of a saturating one-pole's estimate), std::tanh beyond. No call and no second division on the way.
inline double tanhOverArgument(double v) noexcept
{
    constexpr double kPadeLimit = 1.5;
    if (!(std::abs(v) <= kPadeLimit))
        return std::tanh(v) / v;

    const double z = v * v;
    const double p = ((((7.2730919455574229765e-11 * z + 1.5600782223220672285e-7) * z + 4.9142464003145117696e-5) * z +
                       4.6783625730994152047e-3) *
                          z +
                      1.4285714285714285714e-1) *
                         z +
                     1.0;
    const double q = ((((4.8002406840678991645e-9 * z + 3.2761642668763411797e-6) * z + 5.503955968352253182e-4) * z +
                       3.007518796992481203e-2) *
                          z +
                      4.7619047619047619048e-1) *
                         z +
                     1.0;
    return p / q;
}
} // namespace orvane
