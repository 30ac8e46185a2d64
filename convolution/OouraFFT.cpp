#include "convolution/OouraFFT.h"

#include <cmath>

namespace orvane::details
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
}

// Table layout for m = n/2 complex points:
//   [0, m)        cos(-pi j / h) for stage h at [h, 2h)
//   [m, 2m)       sin(-pi j / h) likewise
//   [2m, 2m + m/2 + 1)          cos(-2 pi k / n), the split twiddles
//   [2m + m/2 + 1, 2m + m + 2)  sin(-2 pi k / n)
void OouraFFT::init(std::size_t size)
{
    if (size == length)
        return;

    length = size;
    const std::size_t m = size / 2;
    const std::size_t half = m / 2 + 1;

    work.assign(m, 0);
    table.assign(2 * m + 2 * half, 0.0);
    buffer.assign(size, 0.0);

    int bits = 0;
    while ((std::size_t{1} << bits) < m)
        ++bits;

    for (std::size_t j = 0; j < m; ++j)
    {
        std::size_t reversed = 0;
        for (int b = 0; b < bits; ++b)
            if ((j >> b) & 1u)
                reversed |= std::size_t{1} << (bits - 1 - b);
        work[j] = static_cast<std::int32_t>(reversed);
    }

    for (std::size_t h = 1; h < m; h *= 2)
        for (std::size_t j = 0; j < h; ++j)
        {
            const double angle = -kPi * static_cast<double>(j) / static_cast<double>(h);
            table[h + j] = std::cos(angle);
            table[m + h + j] = std::sin(angle);
        }

    for (std::size_t k = 0; k < half; ++k)
    {
        const double angle = -2.0 * kPi * static_cast<double>(k) / static_cast<double>(size);
        table[2 * m + k] = std::cos(angle);
        table[2 * m + half + k] = std::sin(angle);
    }
}

// In-place forward DFT of bit-reversed split data (negative exponent).
void OouraFFT::complexForward(double* zr, double* zi) const noexcept
{
    const std::size_t m = length / 2;

    if (m == 2)
    {
        const double r = zr[1], i = zi[1];
        zr[1] = zr[0] - r;
        zi[1] = zi[0] - i;
        zr[0] += r;
        zi[0] += i;
        return;
    }

    if (m < 4)
        return;

    // The first two radix-2 stages fused: twiddles 1 and -i.
    for (std::size_t g = 0; g < m; g += 4)
    {
        const double t0r = zr[g] + zr[g + 1], t0i = zi[g] + zi[g + 1];
        const double t1r = zr[g] - zr[g + 1], t1i = zi[g] - zi[g + 1];
        const double t2r = zr[g + 2] + zr[g + 3], t2i = zi[g + 2] + zi[g + 3];
        const double t3r = zr[g + 2] - zr[g + 3], t3i = zi[g + 2] - zi[g + 3];
        zr[g] = t0r + t2r;
        zi[g] = t0i + t2i;
        zr[g + 2] = t0r - t2r;
        zi[g + 2] = t0i - t2i;
        zr[g + 1] = t1r + t3i; // t1 + (-i) t3
        zi[g + 1] = t1i - t3r;
        zr[g + 3] = t1r - t3i;
        zi[g + 3] = t1i + t3r;
    }

    const double* cosTable = table.data();
    const double* sinTable = table.data() + m;

    for (std::size_t h = 4; h < m; h *= 2)
    {
        const double* wr = cosTable + h;
        const double* wi = sinTable + h;

        for (std::size_t g = 0; g < m; g += 2 * h)
        {
            double* __restrict ar = zr + g;
            double* __restrict ai = zi + g;
            double* __restrict br = zr + g + h;
            double* __restrict bi = zi + g + h;

            for (std::size_t j = 0; j < h; ++j)
            {
                const double xr = br[j] * wr[j] - bi[j] * wi[j];
                const double xi = br[j] * wi[j] + bi[j] * wr[j];
                br[j] = ar[j] - xr;
                bi[j] = ai[j] - xi;
                ar[j] += xr;
                ai[j] += xi;
            }
        }
    }
}

void OouraFFT::fft(const float* data, float* re, float* im)
{
    const std::size_t m = length / 2;
    const std::size_t half = m / 2 + 1;
    double* zr = buffer.data();
    double* zi = zr + m;

    for (std::size_t j = 0; j < m; ++j)
    {
        zr[work[j]] = static_cast<double>(data[2 * j]);
        zi[work[j]] = static_cast<double>(data[2 * j + 1]);
    }

    complexForward(zr, zi);

    // Split the transform of (even + i odd) into the spectrum of the real block:
    // X[k] = E + W^k O, X[m - k] = conj(E - W^k O), with E = (Z[k] + conj Z[m-k]) / 2, O = -i (Z[k] - conj Z[m-k]) / 2.
    const double* wr = table.data() + 2 * m;
    const double* wi = wr + half;

    re[0] = static_cast<float>(zr[0] + zi[0]);
    im[0] = 0.0f;
    re[m] = static_cast<float>(zr[0] - zi[0]);
    im[m] = 0.0f;

    for (std::size_t k = 1; k < half; ++k)
    {
        const double ar = zr[k], ai = zi[k];
        const double br = zr[m - k], bi = zi[m - k];
        const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
        const double orr = 0.5 * (ai + bi), oi = -0.5 * (ar - br);
        const double tr = wr[k] * orr - wi[k] * oi;
        const double ti = wr[k] * oi + wi[k] * orr;
        re[k] = static_cast<float>(er + tr);
        im[k] = static_cast<float>(ei + ti);
        re[m - k] = static_cast<float>(er - tr);
        im[m - k] = static_cast<float>(-(ei - ti));
    }
}

void OouraFFT::ifft(float* data, const float* re, const float* im)
{
    const std::size_t m = length / 2;
    const std::size_t half = m / 2 + 1;
    double* zr = buffer.data();
    double* zi = zr + m;
    const double* wr = table.data() + 2 * m;
    const double* wi = wr + half;

    // Z[k] = E + i O with E = (X[k] + conj X[m-k]) / 2 and O = (X[k] - conj X[m-k]) conj(W^k) / 2; stored conjugated
    // and bit-reversed so that the forward pass computes the inverse. DC and Nyquist are taken as real.
    {
        const double x0 = re[0], xm = re[m];
        zr[0] = 0.5 * (x0 + xm);
        zi[0] = -0.5 * (x0 - xm);
    }

    for (std::size_t k = 1; k < half; ++k)
    {
        const double ar = re[k], ai = im[k];
        const double br = re[m - k], bi = -static_cast<double>(im[m - k]); // conj X[m - k]
        const double er = 0.5 * (ar + br), ei = 0.5 * (ai + bi);
        const double dr = 0.5 * (ar - br), di = 0.5 * (ai - bi);
        const double orr = dr * wr[k] + di * wi[k]; // d * conj(w)
        const double oi = di * wr[k] - dr * wi[k];
        // Z[k] = E + i O; Z[m - k] = conj(E) + i conj(O) by the symmetry of the even and odd parts.
        zr[work[k]] = er - oi;
        zi[work[k]] = -(ei + orr);
        if (k != m - k)
        {
            zr[work[m - k]] = er + oi;
            zi[work[m - k]] = -(-ei + orr);
        }
    }

    complexForward(zr, zi);

    const double scale = 2.0 / static_cast<double>(length);
    for (std::size_t j = 0; j < m; ++j)
    {
        data[2 * j] = static_cast<float>(zr[j] * scale);
        data[2 * j + 1] = static_cast<float>(-zi[j] * scale);
    }
}
} // namespace orvane::details
