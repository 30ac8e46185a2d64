/*
 * Holds one IIR filter's normalised coefficients, builds them from design formulas or analog
 * prototypes, and evaluates the filter's frequency response. Every path ends either in assign,
 * which divides a supplied set by its a0, or in setFromAnalogPrototype, which takes an already
 * normalised result from BilinearTransform. Both call resize first, because the storage that
 * numeratorData and denominatorData return depends on the order. The static factories compute raw
 * b and a terms and pass them to a fixed-order constructor, so their a0 need not be 1. getResponse
 * reads the stored terms through getNumerator and getDenominator for the magnitude and phase
 * queries.
 */
#pragma once

#include "dsp/BilinearTransform.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace orvane
{
// Coefficients of one IIR filter of any order, normalised so that a0 = 1:
// H(z) = (b0 + b1 z^-1 + ... + bN z^-N) / (1 + a1 z^-1 + ... + aN z^-N).
// Sets up to third order live inside the object, so making, copying and installing them never allocates; higher
// orders use the heap.
template <typename T> class IIRCoefficients
{
public:
    // Orders up to this use the std::array members; higher orders use the vectors.
    static constexpr int kInlineOrder = 3;

    // The zero transfer function: order 0, b0 = 0.
    IIRCoefficients() { resize(0); }

    // The fixed-order constructors take a0 explicitly and pass everything to assign, which divides
    // by it.
    IIRCoefficients(T b0, T b1, T a0, T a1)
    {
        const T numerator[] = {b0, b1};
        const T denominator[] = {a0, a1};
        assign(numerator, denominator, 1);
    }

    IIRCoefficients(T b0, T b1, T b2, T a0, T a1, T a2)
    {
        const T numerator[] = {b0, b1, b2};
        const T denominator[] = {a0, a1, a2};
        assign(numerator, denominator, 2);
    }

    IIRCoefficients(T b0, T b1, T b2, T b3, T a0, T a1, T a2, T a3)
    {
        const T numerator[] = {b0, b1, b2, b3};
        const T denominator[] = {a0, a1, a2, a3};
        assign(numerator, denominator, 3);
    }

    // Both arrays hold order + 1 values; the denominator starts with a0.
    IIRCoefficients(const T* numerator, const T* denominator, int filterOrder)
    {
        assign(numerator, denominator, filterOrder);
    }

    int getFilterOrder() const noexcept { return order; }

    // b0 ... bN (order + 1 values).
    const T* getNumerator() const noexcept
    {
        // Storage is chosen by order, which is why resize must run before any write.
        return order <= kInlineOrder ? inlineNumerator.data() : heapNumerator.data();
    }

    // a1 ... aN (order values); a0 = 1 is implied.
    const T* getDenominator() const noexcept
    {
        return order <= kInlineOrder ? inlineDenominator.data() : heapDenominator.data();
    }

    //==================================================================================================================
    double getMagnitudeForFrequency(double frequency, double sampleRate) const noexcept
    {
        return std::abs(getResponse(frequency, sampleRate));
    }

    void getMagnitudeForFrequencyArray(const double* frequencies, double* magnitudes, int count,
                                       double sampleRate) const noexcept
    {
        for (int i = 0; i < count; ++i)
            magnitudes[i] = getMagnitudeForFrequency(frequencies[i], sampleRate);
    }

    // Radians, as atan2 (imaginary, real).
    double getPhaseForFrequency(double frequency, double sampleRate) const noexcept
    {
        return std::arg(getResponse(frequency, sampleRate));
    }

    void getPhaseForFrequencyArray(const double* frequencies, double* phases, int count,
                                   double sampleRate) const noexcept
    {
        for (int i = 0; i < count; ++i)
            phases[i] = getPhaseForFrequency(frequencies[i], sampleRate);
    }

    //==================================================================================================================
    // First-order designs, by the bilinear transform with prewarping at the cutoff.
    static IIRCoefficients makeFirstOrderLowPass(double sampleRate, T frequency) noexcept
    {
        // At f = fs / 4, n = 1, so dividing by n + 1 gives b0 = b1 = 0.5 and a1 = 0, and 0 Hz has
        // gain (0.5 + 0.5) / 1 = 1.
        const T n = prewarp(sampleRate, frequency);
        return {n, n, n + T(1), n - T(1)};
    }

    static IIRCoefficients makeFirstOrderHighPass(double sampleRate, T frequency) noexcept
    {
        const T n = prewarp(sampleRate, frequency);
        // The numerator's zero at z = 1 removes 0 Hz; at z = -1 the gain is 2 / ((n + 1) - (n -
        // 1)) = 1.
        return {T(1), T(-1), n + T(1), n - T(1)};
    }

    static IIRCoefficients makeFirstOrderAllPass(double sampleRate, T frequency) noexcept
    {
        const T n = prewarp(sampleRate, frequency);
        // The numerator is the denominator reversed, which gives magnitude 1 at every frequency.
        return {n - T(1), n + T(1), n + T(1), n - T(1)};
    }

    // Magnitude gain^2 at 0 Hz, 1 at Nyquist; the identity for a gain that is not positive.
    static IIRCoefficients makeFirstOrderLowShelf(double sampleRate, T frequency, T gain) noexcept
    {
        // Written as !(gain > 0) so that a NaN gain also gives the identity.
        if (!(gain > T(0)))
            return {T(1), T(0), T(1), T(0)};

        const T n = prewarp(sampleRate, frequency);
        // At z = 1 this gives 2gn / (2n / g) = g^2, and at z = -1 it gives -2 / 2 = -1.
        return {gain * n - T(1), gain * n + T(1), n / gain + T(1), n / gain - T(1)};
    }

    // Magnitude 1 at 0 Hz, gain^2 at Nyquist; the identity for a gain that is not positive.
    static IIRCoefficients makeFirstOrderHighShelf(double sampleRate, T frequency, T gain) noexcept
    {
        if (!(gain > T(0)))
            return {T(1), T(0), T(1), T(0)};

        const T n = prewarp(sampleRate, frequency);
        return {n - gain, n + gain, n + T(1) / gain, n - T(1) / gain};
    }

    //==================================================================================================================
    static IIRCoefficients makeLowPass(double sampleRate, T frequency) noexcept
    {
        return makeLowPass(sampleRate, frequency, kDefaultQ);
    }

    static IIRCoefficients makeLowPass(double sampleRate, T frequency, T q) noexcept
    {
        // m = 1 / tan(π f / fs). At f = fs / 4 with the default Q, m = 1 and c ≈ 0.2929, so b ≈
        // 0.2929, 0.5858, 0.2929, a1 = 0 and a2 ≈ 0.1716; both sides then sum to about 1.1716, so
        // 0 Hz passes at unity.
        const T m = T(1) / prewarp(sampleRate, frequency);
        const T c = T(1) / (T(1) + m / q + m * m);
        // a0 is already 1 here, so assign's division leaves the terms as computed.
        return {c, T(2) * c, c, T(1), T(2) * c * (T(1) - m * m), c * (T(1) - m / q + m * m)};
    }

    static IIRCoefficients makeHighPass(double sampleRate, T frequency) noexcept
    {
        return makeHighPass(sampleRate, frequency, kDefaultQ);
    }

    static IIRCoefficients makeHighPass(double sampleRate, T frequency, T q) noexcept
    {
        // Unlike the low-pass, this uses n itself rather than its inverse; the numerator c (1 -
        // z^-1)^2 has a double zero at z = 1, which removes 0 Hz.
        const T n = prewarp(sampleRate, frequency);
        const T c = T(1) / (T(1) + n / q + n * n);
        return {c, T(-2) * c, c, T(1), T(2) * c * (n * n - T(1)), c * (T(1) - n / q + n * n)};
    }

    static IIRCoefficients makeBandPass(double sampleRate, T frequency) noexcept
    {
        return makeBandPass(sampleRate, frequency, kDefaultQ);
    }

    // Unity gain at the centre frequency.
    static IIRCoefficients makeBandPass(double sampleRate, T frequency, T q) noexcept
    {
        const T m = T(1) / prewarp(sampleRate, frequency);
        const T c = T(1) / (T(1) + m / q + m * m);
        // b1 = 0 and b2 = -b0 put zeros at z = 1 and z = -1, so both 0 Hz and Nyquist are removed.
        return {c * m / q, T(0), -c * m / q, T(1), T(2) * c * (T(1) - m * m), c * (T(1) - m / q + m * m)};
    }

    static IIRCoefficients makeNotch(double sampleRate, T frequency) noexcept
    {
        return makeNotch(sampleRate, frequency, kDefaultQ);
    }

    static IIRCoefficients makeNotch(double sampleRate, T frequency, T q) noexcept
    {
        const T m = T(1) / prewarp(sampleRate, frequency);
        const T c = T(1) / (T(1) + m / q + m * m);
        // The numerator is symmetric, and its zeros lie on the unit circle at the design
        // frequency.
        return {c * (T(1) + m * m),        T(2) * c * (T(1) - m * m), c * (T(1) + m * m), T(1),
                T(2) * c * (T(1) - m * m), c * (T(1) - m / q + m * m)};
    }

    static IIRCoefficients makeAllPass(double sampleRate, T frequency) noexcept
    {
        return makeAllPass(sampleRate, frequency, kDefaultQ);
    }

    static IIRCoefficients makeAllPass(double sampleRate, T frequency, T q) noexcept
    {
        const T m = T(1) / prewarp(sampleRate, frequency);
        const T c = T(1) / (T(1) + m / q + m * m);
        // The numerator is the denominator in reverse order, so the magnitude is 1 everywhere and
        // only the phase changes.
        return {c * (T(1) - m / q + m * m), T(2) * c * (T(1) - m * m), T(1), T(1),
                T(2) * c * (T(1) - m * m),  c * (T(1) - m / q + m * m)};
    }

    //==================================================================================================================
    // Gain family: the gain is a linear amplitude factor (0 Hz gain of the low shelf, Nyquist gain of the high shelf,
    // centre gain of the peak). Frequencies below 2 Hz are treated as 2 Hz.
    static IIRCoefficients makeLowShelf(double sampleRate, T frequency, T q, T gain) noexcept
    {
        // a = sqrt(gain), so the shelf's 0 Hz gain of a^2 equals gain: a gain of 4 gives a = 2.
        const auto [c, s, a] = gainFamilyTerms(sampleRate, frequency, gain);
        const T beta = s * std::sqrt(a) / q;
        // These are raw terms with a0 ≠ 1; the six-value constructor divides them all by a0.
        return {a * ((a + T(1)) - (a - T(1)) * c + beta), T(2) * a * ((a - T(1)) - (a + T(1)) * c),
                a * ((a + T(1)) - (a - T(1)) * c - beta), (a + T(1)) + (a - T(1)) * c + beta,
                T(-2) * ((a - T(1)) + (a + T(1)) * c),    (a + T(1)) + (a - T(1)) * c - beta};
    }

    static IIRCoefficients makeHighShelf(double sampleRate, T frequency, T q, T gain) noexcept
    {
        const auto [c, s, a] = gainFamilyTerms(sampleRate, frequency, gain);
        const T beta = s * std::sqrt(a) / q;
        return {a * ((a + T(1)) + (a - T(1)) * c + beta), T(-2) * a * ((a - T(1)) + (a + T(1)) * c),
                a * ((a + T(1)) + (a - T(1)) * c - beta), (a + T(1)) - (a - T(1)) * c + beta,
                T(2) * ((a - T(1)) - (a + T(1)) * c),     (a + T(1)) - (a - T(1)) * c - beta};
    }

    static IIRCoefficients makePeakFilter(double sampleRate, T frequency, T q, T gain) noexcept
    {
        const auto [c, s, a] = gainFamilyTerms(sampleRate, frequency, gain);
        // alpha * a in the numerator against alpha / a in the denominator sets the centre gain to
        // a^2, which is gain.
        const T alpha = s / (T(2) * q);
        return {T(1) + alpha * a, T(-2) * c, T(1) - alpha * a, T(1) + alpha / a, T(-2) * c, T(1) - alpha / a};
    }

    // 1 / gain at 0 Hz, gain at Nyquist, crossing unity near the frequency.
    static IIRCoefficients makeTilt(double sampleRate, T frequency, T q, T gain) noexcept
    {
        const auto [c, s, a] = gainFamilyTerms(sampleRate, frequency, gain);
        // These are the high shelf's terms with g in place of a and without its leading amplitude
        // factor, which divides that shelf's response (1 at 0 Hz, g^2 at Nyquist) by g.
        const T g = a * a;
        const T beta = s * std::sqrt(g) / q;
        return {(g + T(1)) + (g - T(1)) * c + beta,   T(-2) * ((g - T(1)) + (g + T(1)) * c),
                (g + T(1)) + (g - T(1)) * c - beta,   (g + T(1)) - (g - T(1)) * c + beta,
                T(2) * ((g - T(1)) - (g + T(1)) * c), (g + T(1)) - (g - T(1)) * c - beta};
    }

    //==================================================================================================================
    // Analog prototypes H(s) = (num0 + num1 s + ...) / (den0 + den1 s + ...), mapped by the bilinear transform without
    // prewarping. Orders up to 3 use the closed form and do not allocate.
    void setFromAnalogPrototype(T num0, T num1, T den0, T den1, double sampleRate)
    {
        const T numerator[] = {num0, num1};
        const T denominator[] = {den0, den1};
        setFromAnalogPrototype(numerator, denominator, 1, sampleRate);
    }

    void setFromAnalogPrototype(T num0, T num1, T num2, T den0, T den1, T den2, double sampleRate)
    {
        const T numerator[] = {num0, num1, num2};
        const T denominator[] = {den0, den1, den2};
        setFromAnalogPrototype(numerator, denominator, 2, sampleRate);
    }

    void setFromAnalogPrototype(T num0, T num1, T num2, T num3, T den0, T den1, T den2, T den3, double sampleRate)
    {
        const T numerator[] = {num0, num1, num2, num3};
        const T denominator[] = {den0, den1, den2, den3};
        setFromAnalogPrototype(numerator, denominator, 3, sampleRate);
    }

    void setFromAnalogPrototype(const T* analogNumerator, const T* analogDenominator, int newOrder, double sampleRate)
    {
        resize(newOrder);

        // The numerator goes straight into the inline array. The denominator goes through a local
        // array because transformLowOrder also writes a0 = 1, which is not stored.
        if (newOrder <= kInlineOrder)
        {
            std::array<T, kInlineOrder + 1> digitalDenominator{};
            BilinearTransform<T>::transformLowOrder(newOrder, analogNumerator, analogDenominator, numeratorData(),
                                                    digitalDenominator.data(), sampleRate);
            std::copy(digitalDenominator.begin() + 1, digitalDenominator.begin() + 1 + newOrder, denominatorData());
            return;
        }

        std::vector<T> digitalDenominator((size_t)newOrder + 1);
        // A fresh BilinearTransform is made on each call, so higher orders allocate and rebuild
        // its matrix every time.
        BilinearTransform<T> transform(newOrder);
        transform.transform(newOrder, analogNumerator, analogDenominator, numeratorData(), digitalDenominator.data(),
                            sampleRate);
        std::copy(digitalDenominator.begin() + 1, digitalDenominator.end(), denominatorData());
    }

private:
    static constexpr T kDefaultQ = T(0.7071067811865476);

    struct GainTerms
    {
        T cosine, sine, amplitude;
    };

    // 12 kHz at 48 kHz gives tan(π / 4) = 1.
    static T prewarp(double sampleRate, T frequency) noexcept
    {
        return std::tan(juce::MathConstants<T>::pi * frequency / (T)sampleRate);
    }

    static GainTerms gainFamilyTerms(double sampleRate, T frequency, T gain) noexcept
    {
        const T omega = juce::MathConstants<T>::twoPi * juce::jmax(frequency, T(2)) / (T)sampleRate;
        const T root = std::sqrt(gain);
        // A negative gain makes sqrt return NaN, which fails root > 0, so the amplitude becomes 0.
        return {std::cos(omega), std::sin(omega), root > T(0) ? root : T(0)};
    }

    std::complex<double> getResponse(double frequency, double sampleRate) const noexcept
    {
        // Both polynomials are evaluated at z^-1 = e^(-iω) by accumulating powers. At 0 Hz every
        // power is 1, so the result is the sum of b divided by 1 plus the sum of a.
        const double omega = juce::MathConstants<double>::twoPi * frequency / sampleRate;
        const std::complex<double> zInverse = std::polar(1.0, -omega);
        const T* b = getNumerator();
        const T* a = getDenominator();

        std::complex<double> numerator(0.0), denominator(1.0), power(1.0);
        numerator += (double)b[0];
        for (int k = 1; k <= order; ++k)
        {
            power *= zInverse;
            numerator += (double)b[k] * power;
            denominator += (double)a[k - 1] * power;
        }

        return numerator / denominator;
    }

    T* numeratorData() noexcept { return order <= kInlineOrder ? inlineNumerator.data() : heapNumerator.data(); }
    T* denominatorData() noexcept { return order <= kInlineOrder ? inlineDenominator.data() : heapDenominator.data(); }

    void resize(int newOrder)
    {
        // A negative order becomes 0.
        order = juce::jmax(0, newOrder);
        if (order > kInlineOrder)
        {
            heapNumerator.assign((size_t)order + 1, T(0));
            heapDenominator.assign((size_t)order, T(0));
        }
        else
        {
            // For inline orders the vectors are emptied, so they hold nothing, and the inline
            // arrays are zeroed.
            heapNumerator.clear();
            heapDenominator.clear();
            inlineNumerator.fill(T(0));
            inlineDenominator.fill(T(0));
        }
    }

    // Divides every coefficient by a0 (denominator[0]) once.
    void assign(const T* numerator, const T* denominator, int newOrder)
    {
        resize(newOrder);
        // Reads order + 1 values from each array; dividing by a0 turns denominator[1..N] into the
        // stored a1..aN.
        const T inverseA0 = T(1) / denominator[0];
        T* b = numeratorData();
        T* a = denominatorData();
        for (int k = 0; k <= order; ++k)
            b[k] = numerator[k] * inverseA0;
        for (int k = 1; k <= order; ++k)
            a[k - 1] = denominator[k] * inverseA0;
    }

    std::array<T, kInlineOrder + 1> inlineNumerator{};
    // One value shorter than the numerator, since a0 = 1 is implied.
    std::array<T, kInlineOrder> inlineDenominator{};
    std::vector<T> heapNumerator, heapDenominator;
    int order = 0;
};
} // namespace orvane
