#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace orvane
{
// Maps an analog prototype H(s) to a digital filter H(z) with s = (2 / T) (1 - z^-1) / (1 + z^-1), T = 1 / sampleRate,
// without prewarping. Polynomials are in ascending powers (index k multiplies s^k or z^-k); the digital outputs are
// normalised so that a0 = 1.
template <typename T> class BilinearTransform
{
public:
    explicit BilinearTransform(int order)
        : maxOrder(order)
    {
        const int size = (order + 1) * (order + 1);
        matrix.insertMultiple(0, T(0), juce::jmax(0, size));
    }

    // Closed form for orders 0 to 3; any other order leaves the outputs untouched.
    static void transformLowOrder(int order, const T* analogNumerator, const T* analogDenominator, T* digitalNumerator,
                                  T* digitalDenominator, double sampleRate) noexcept
    {
        if (order < 0 || order > 3)
            return;

        const T t = (T)(1.0 / sampleRate);
        mapLowOrder(order, t, analogNumerator, digitalNumerator);
        mapLowOrder(order, t, analogDenominator, digitalDenominator);
        normalise(order, digitalNumerator, digitalDenominator);
    }

    // Any order up to the one given to the constructor; the transform matrix is rebuilt only when the order or the
    // sample rate changes.
    void transform(int order, const T* analogNumerator, const T* analogDenominator, T* digitalNumerator,
                   T* digitalDenominator, double sampleRate)
    {
        jassert(order >= 0 && order <= maxOrder);
        const int size = order + 1;

        if (sampleRate != cachedSampleRate || order != cachedOrder)
            buildMatrix(order, sampleRate);

        const T* m = matrix.getRawDataPointer();

        T a0 = T(0);
        for (int l = 0; l < size; ++l)
            a0 += m[l] * analogDenominator[l];

        for (int k = 0; k < size; ++k)
        {
            digitalNumerator[k] = T(0);
            digitalDenominator[k] = T(0);
        }

        digitalDenominator[0] = T(1);
        for (int k = 0; k < size; ++k)
        {
            T numeratorSum = T(0), denominatorSum = T(0);
            for (int l = 0; l < size; ++l)
            {
                numeratorSum += m[k * size + l] * analogNumerator[l];
                denominatorSum += m[k * size + l] * analogDenominator[l];
            }

            digitalNumerator[k] = numeratorSum / a0;
            if (k >= 1)
                digitalDenominator[k] = denominatorSum / a0;
        }
    }

    // C(n, k) in 32-bit integers; exact up to order 29.
    static int binomial(int n, int k) noexcept
    {
        if (k == 0)
            return 1;
        return n * binomial(n - 1, k - 1) / k;
    }

private:
    static void mapLowOrder(int order, T t, const T* x, T* out) noexcept
    {
        switch (order)
        {
            case 0:
                out[0] = x[0];
                break;
            case 1:
                out[0] = t * x[0] + T(2) * x[1];
                out[1] = t * x[0] - T(2) * x[1];
                break;
            case 2:
            {
                const T t2 = t * t;
                out[0] = t2 * x[0] + T(2) * t * x[1] + T(4) * x[2];
                out[1] = T(2) * t2 * x[0] - T(8) * x[2];
                out[2] = t2 * x[0] - T(2) * t * x[1] + T(4) * x[2];
                break;
            }
            case 3:
            {
                const T t2 = t * t;
                const T t3 = t2 * t;
                out[0] = t3 * x[0] + T(2) * t2 * x[1] + T(4) * t * x[2] + T(8) * x[3];
                out[1] = T(3) * t3 * x[0] + T(2) * t2 * x[1] - T(4) * t * x[2] - T(24) * x[3];
                out[2] = T(3) * t3 * x[0] - T(2) * t2 * x[1] - T(4) * t * x[2] + T(24) * x[3];
                out[3] = t3 * x[0] - T(2) * t2 * x[1] + T(4) * t * x[2] - T(8) * x[3];
                break;
            }
            default:
                break;
        }
    }

    static void normalise(int order, T* numerator, T* denominator) noexcept
    {
        const T inverseA0 = T(1) / denominator[0];
        denominator[0] = T(1);
        for (int k = 1; k <= order; ++k)
            denominator[k] *= inverseA0;
        for (int k = 0; k <= order; ++k)
            numerator[k] *= inverseA0;
    }

    // Column l holds the z^-k coefficients of (1 - z^-1)^l (1 + z^-1)^(N - l), scaled by 2^l T^(N - l): the image of
    // s^l once the whole fraction is multiplied by (T (1 + z^-1))^N.
    void buildMatrix(int order, double sampleRate)
    {
        cachedOrder = order;
        cachedSampleRate = sampleRate;

        const int size = order + 1;
        T* m = matrix.getRawDataPointer();
        for (int i = 0; i < size * size; ++i)
            m[i] = T(0);

        for (int l = 0; l <= order; ++l)
        {
            for (int k = 0; k <= order; ++k)
            {
                int sum = 0;
                for (int j = 0; j <= juce::jmin(order - l, k); ++j)
                {
                    if (k - j > l)
                        continue;
                    const int sign = ((k - j) % 2 == 0) ? 1 : -1;
                    sum += binomial(order - l, j) * binomial(l, k - j) * sign;
                }
                m[k * size + l] = (T)sum;
            }

            const T scale = (T)(std::pow(2.0, l) * std::pow(1.0 / sampleRate, order - l));
            for (int k = 0; k <= order; ++k)
                m[k * size + l] *= scale;
        }
    }

    juce::Array<T> matrix;
    int maxOrder;
    int cachedOrder = -1;
    double cachedSampleRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE(BilinearTransform)
};
} // namespace orvane
