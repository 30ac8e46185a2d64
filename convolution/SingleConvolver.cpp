/*
 * Implements a uniformly partitioned FFT convolver that produces output in the same call as its
 * input. Input gathers into a block of B samples. On every call the partial block, zero-padded to
 * 2B, is transformed into ring slot current, multiplied by response partition 0 and added to the
 * sum over older partitions, which accumulateHistory computes once when a block begins. The
 * inverse's first half plus the saved tail of the previous block gives the output. When the block
 * fills, the tail is saved and current steps back around the ring.
 */
#include "convolution/SingleConvolver.h"

#include "convolution/SpectralArithmetic.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(_M_X64)
#include <immintrin.h>
#define ORVANE_CONVOLVER_SSE 1
#else
#define ORVANE_CONVOLVER_SSE 0
#endif

namespace orvane
{
namespace
{
// With 15 attempts of 110 ms, init waits at most about 1.65 s for a reset to finish.
constexpr int kBusyWaitMs = 110;
constexpr int kBusyWaitAttempts = 15;
} // namespace

SingleConvolver::SingleConvolver() = default;

SingleConvolver::~SingleConvolver() = default;

bool SingleConvolver::init(std::int32_t newBlockSize, const float* ir, std::int32_t irLength)
{
    return init(PartitionSpectra::build(newBlockSize, ir, irLength));
}

bool SingleConvolver::init(std::shared_ptr<const PartitionSpectra> response)
{
    // Waits while reset has busy set; after the last attempt it proceeds whether or not the reset
    // has finished.
    for (int attempt = 0; busy.load() && attempt < kBusyWaitAttempts; ++attempt)
        juce::Time::waitForMillisecondCounter(juce::Time::getMillisecondCounter() + kBusyWaitMs);

    const std::int32_t newBlockSize = response->blockSize;
    blockSize = newBlockSize;
    segmentSize = 2 * newBlockSize;
    segmentCount = response->segmentCount;
    // The spectrum of 2B real samples has complexSize bins. The code below uses bin B as the
    // Nyquist bin, so accumulated must hold at least B + 1 entries.
    complexSize = AudioFFT::ComplexSize(static_cast<std::size_t>(segmentSize));
    fft.init(static_cast<std::size_t>(segmentSize));
    fftBuffer.resize(static_cast<std::uint64_t>(segmentSize));

    // The input ring has the response's layout: contiguous, one partition after the other, bins [0, B) of the real
    // parts followed by those of the imaginary parts, so the accumulation streams through both in address order.
    const auto stride = static_cast<std::size_t>(2 * newBlockSize);
    const auto partitions = static_cast<std::size_t>(segmentCount);
    segmentSpectra.resize(partitions * stride);
    segmentNyquist.assign(partitions, 0.0f);
    segmentRe.clear();
    segmentIm.clear();
    for (std::size_t k = 0; k < partitions; ++k)
    {
        // These pointers address segmentSpectra's storage and stay valid until it is resized.
        segmentRe.push_back(segmentSpectra.data + k * stride);
        segmentIm.push_back(segmentSpectra.data + k * stride + static_cast<std::size_t>(newBlockSize));
    }

    // Keeping the shared spectra alive keeps irRe and irIm, which are copies of its pointers,
    // valid.
    irSpectra = std::move(response);
    irRe = irSpectra->re;
    irIm = irSpectra->im;
    irNyquist = irSpectra->nyquist;

    spectrum.resize(2 * complexSize);
    accumulated.resize(complexSize);
    overlap.resize(static_cast<std::uint64_t>(newBlockSize));
    inputBuffer.resize(static_cast<std::uint64_t>(newBlockSize));
    current = 0;
    inputFill = 0;
    ready = true;
    return true;
}

void SingleConvolver::process(const float* input, float* output, std::int32_t count)
{
    juce::ScopedNoDenormals noDenormals;

    if (segmentCount == 0 || !ready || count <= 0)
        return;

    const auto blockBytes = static_cast<std::size_t>(blockSize) * sizeof(float);
    std::int32_t processed = 0;

    while (processed < count)
    {
        // Stops at the block boundary: with B = 256, inputFill = 200 and count = 100, the first
        // pass takes 56 samples and the second, in a new block, takes 44.
        const std::int32_t chunk = std::min(count - processed, blockSize - inputFill);
        std::memcpy(inputBuffer.data + inputFill, input + processed, static_cast<std::size_t>(chunk) * sizeof(float));

        // Copies the whole block, not just the filled part. The tail beyond inputFill is zero
        // because inputBuffer is cleared when a block completes, so the partial block transforms
        // as if zero-padded.
        std::memcpy(fftBuffer.data, inputBuffer.data, blockBytes);
        std::memset(fftBuffer.data + blockSize, 0, blockBytes);
        const auto slot = static_cast<std::size_t>(current);
        float* currentRe = segmentRe[slot];
        float* currentIm = segmentIm[slot];
        fft.forward(fftBuffer.data, spectrum.data);
        deinterleave(currentRe, currentIm, spectrum.data, blockSize);
        segmentNyquist[slot] = spectrum.data[2 * blockSize];

        // The older partitions do not change within a block, so their sum is computed only once,
        // on the first chunk of each block.
        if (inputFill == 0)
            accumulateHistory();

        // The split arrays carry bins [0, B) only, so the Nyquist bin is formed separately on the
        // next line.
        complexMultiplyAddInterleaved(spectrum.data, accumulated.re.data, accumulated.im.data, currentRe, currentIm,
                                      irRe[0], irIm[0], blockSize);
        spectrum.data[2 * blockSize] = accumulated.re.data[blockSize] + segmentNyquist[slot] * irNyquist[0];
        fft.inverse(spectrum.data, fftBuffer.data);
        // The chunk's position in the block selects the output samples: the inverse of the partial
        // block plus the previous block's tail, both at the same offsets.
        sum(output + processed, fftBuffer.data + inputFill, overlap.data + inputFill, chunk);

        inputFill += chunk;

        if (inputFill == blockSize)
        {
            inputBuffer.clear();
            inputFill = 0;
            // The second half of the full block's result spills into the next block.
            std::memcpy(overlap.data, fftBuffer.data + blockSize, blockBytes);
            // Moves the ring backwards, with 0 wrapping to segmentCount - 1, so older spectra sit
            // at current + 1, current + 2 and so on.
            current = (current > 0 ? current : segmentCount) - 1;
        }

        processed += chunk;
    }
}

#if ORVANE_CONVOLVER_SSE && defined(__GNUC__) && !defined(__AVX__)
// Run-time dispatch is used only by compilers that accept the target attribute and are not already
// building for AVX. With AVX enabled at compile time, only the SSE path below runs.
#define ORVANE_CONVOLVER_AVX_DISPATCH 1

namespace
{
// The same sums eight bins at a time (separate multiplies and adds, no fused operations, so every lane rounds as
// the four-wide path does). Returns the first bin it did not handle.
__attribute__((target("avx"))) std::int32_t accumulateAvx(float* accRe, float* accIm, const float* const* aRe,
                                                          const float* const* aIm, const float* const* bRe,
                                                          const float* const* bIm, std::int32_t partitions,
                                                          std::int32_t firstIndex, std::int32_t bins) noexcept
{
    constexpr int kVectors = 4;
    constexpr int kBlockBins = 8 * kVectors;
    std::int32_t bin = 0;

    // Covers 32 bins per pass and leaves any remainder to the caller's narrower loops; the loads
    // are unaligned, so partitions need no 32-byte alignment.
    for (; bin + kBlockBins <= bins; bin += kBlockBins)
    {
        __m256 sumRe[kVectors], sumIm[kVectors];
        for (int v = 0; v < kVectors; ++v)
            sumRe[v] = sumIm[v] = _mm256_setzero_ps();

        std::int32_t index = firstIndex;
        for (std::int32_t i = 1; i < partitions; ++i)
        {
            for (int v = 0; v < kVectors; ++v)
            {
                const int offset = bin + 8 * v;
                const __m256 ar = _mm256_loadu_ps(aRe[i] + offset);
                const __m256 ai = _mm256_loadu_ps(aIm[i] + offset);
                const __m256 br = _mm256_loadu_ps(bRe[index] + offset);
                const __m256 bi = _mm256_loadu_ps(bIm[index] + offset);
                sumRe[v] = _mm256_add_ps(sumRe[v], _mm256_sub_ps(_mm256_mul_ps(ar, br), _mm256_mul_ps(ai, bi)));
                sumIm[v] = _mm256_add_ps(sumIm[v], _mm256_add_ps(_mm256_mul_ps(ar, bi), _mm256_mul_ps(ai, br)));
            }
            if (++index == partitions)
                index = 0;
        }

        for (int v = 0; v < kVectors; ++v)
        {
            _mm256_storeu_ps(accRe + bin + 8 * v, sumRe[v]);
            _mm256_storeu_ps(accIm + bin + 8 * v, sumIm[v]);
        }
    }

    // Clears the upper halves of the YMM registers before returning to SSE code, avoiding the
    // penalty for switching between the two.
    _mm256_zeroupper();
    return bin;
}

// Decided once at load time, so the audio thread never runs a guarded static initialisation.
const bool cpuHasAvx = []
{
    // __builtin_cpu_init must run before __builtin_cpu_supports when called this early, during
    // static initialisation.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();
} // namespace
#else
#define ORVANE_CONVOLVER_AVX_DISPATCH 0
#endif

// accumulated = sum over i = 1 .. K-1 of response partition i x input spectrum (i + current) mod K, in that order for
// every bin (the same sums as repeated complexMultiplyAccumulate calls), but with 16 bins held in registers across
// all partitions so that each spectrum is read once and the accumulator written once.
void SingleConvolver::accumulateHistory() noexcept
{
    const std::int32_t bins = blockSize; // bins [0, B); the Nyquist bin B follows at the end
    float* accRe = accumulated.re.data;
    float* accIm = accumulated.im.data;
    const float* const* aRe = irRe.data();
    const float* const* aIm = irIm.data();
    const float* const* bRe = segmentRe.data();
    const float* const* bIm = segmentIm.data();
    const std::int32_t k = segmentCount;
    // Partition i pairs with the input spectrum i slots after current: with K = 4 and current = 2,
    // i = 1, 2, 3 read slots 3, 0, 1.
    const std::int32_t firstIndex = current + 1 < k ? current + 1 : current + 1 - k;
    std::int32_t bin = 0;

#if ORVANE_CONVOLVER_AVX_DISPATCH
    // AVX handles what it can, and the loops below continue from the bin it returns. With B = 200,
    // AVX covers bins 0 to 191 and the four-wide loop covers 192 to 199.
    if (cpuHasAvx)
        bin = accumulateAvx(accRe, accIm, aRe, aIm, bRe, bIm, k, firstIndex, bins);
#endif

#if ORVANE_CONVOLVER_SSE
    constexpr int kVectors = 4;
    constexpr int kBlockBins = 4 * kVectors;

    for (; bin + kBlockBins <= bins; bin += kBlockBins)
    {
        __m128 sumRe[kVectors], sumIm[kVectors];
        for (int v = 0; v < kVectors; ++v)
            sumRe[v] = sumIm[v] = _mm_setzero_ps();

        std::int32_t index = firstIndex;
        for (std::int32_t i = 1; i < k; ++i)
        {
            for (int v = 0; v < kVectors; ++v)
            {
                const int offset = bin + 4 * v;
                // These are aligned loads, so every partition pointer plus bin must be 16-byte
                // aligned. That needs aligned buffers and B a multiple of four.
                const __m128 ar = _mm_load_ps(aRe[i] + offset);
                const __m128 ai = _mm_load_ps(aIm[i] + offset);
                const __m128 br = _mm_load_ps(bRe[index] + offset);
                const __m128 bi = _mm_load_ps(bIm[index] + offset);
                sumRe[v] = _mm_add_ps(sumRe[v], _mm_sub_ps(_mm_mul_ps(ar, br), _mm_mul_ps(ai, bi)));
                sumIm[v] = _mm_add_ps(sumIm[v], _mm_add_ps(_mm_mul_ps(ar, bi), _mm_mul_ps(ai, br)));
            }
            if (++index == k)
                index = 0;
        }

        for (int v = 0; v < kVectors; ++v)
        {
            _mm_store_ps(accRe + bin + 4 * v, sumRe[v]);
            _mm_store_ps(accIm + bin + 4 * v, sumIm[v]);
        }
    }

    for (; bin + 4 <= bins; bin += 4)
    {
        __m128 sumRe = _mm_setzero_ps(), sumIm = _mm_setzero_ps();
        std::int32_t index = firstIndex;
        for (std::int32_t i = 1; i < k; ++i)
        {
            const __m128 ar = _mm_load_ps(aRe[i] + bin);
            const __m128 ai = _mm_load_ps(aIm[i] + bin);
            const __m128 br = _mm_load_ps(bRe[index] + bin);
            const __m128 bi = _mm_load_ps(bIm[index] + bin);
            sumRe = _mm_add_ps(sumRe, _mm_sub_ps(_mm_mul_ps(ar, br), _mm_mul_ps(ai, bi)));
            sumIm = _mm_add_ps(sumIm, _mm_add_ps(_mm_mul_ps(ar, bi), _mm_mul_ps(ai, br)));
            if (++index == k)
                index = 0;
        }
        _mm_store_ps(accRe + bin, sumRe);
        _mm_store_ps(accIm + bin, sumIm);
    }
#endif

    // Handles whatever the vector loops left, or every bin when SSE is not available.
    for (; bin < bins; ++bin)
    {
        float sumRe = 0.0f, sumIm = 0.0f;
        std::int32_t index = firstIndex;
        for (std::int32_t i = 1; i < k; ++i)
        {
            sumRe += aRe[i][bin] * bRe[index][bin] - aIm[i][bin] * bIm[index][bin];
            sumIm += aRe[i][bin] * bIm[index][bin] + aIm[i][bin] * bRe[index][bin];
            if (++index == k)
                index = 0;
        }
        accRe[bin] = sumRe;
        accIm[bin] = sumIm;
    }

    // Both spectra are of real blocks, so their Nyquist bins have zero imaginary parts: the product is real.
    float nyquist = 0.0f;
    std::int32_t index = firstIndex;
    // With a single partition these loops run zero times, and the history is zero.
    for (std::int32_t i = 1; i < k; ++i)
    {
        nyquist += irNyquist[static_cast<std::size_t>(i)] * segmentNyquist[static_cast<std::size_t>(index)];
        if (++index == k)
            index = 0;
    }
    // Bin B is the Nyquist slot past the split bins, which is why accumulated needs B + 1 entries.
    accRe[bins] = nyquist;
    accIm[bins] = 0.0f;
}

void SingleConvolver::reset()
{
    const bool wasReady = ready;
    ready = false;
    // busy makes a concurrent init wait, and ready set to false makes process return early while
    // buffers are cleared.
    busy = true;

    segmentSpectra.clear();
    std::fill(segmentNyquist.begin(), segmentNyquist.end(), 0.0f);

    fftBuffer.clear();
    overlap.clear();
    inputBuffer.clear();
    accumulated.clear();
    spectrum.clear();

    // Restores readiness rather than setting it, so a convolver that was never initialised stays
    // not ready.
    ready = wasReady;
    current = 0;
    busy = false;
}

void SingleConvolver::clear()
{
    ready = false;
    // A segmentCount of 0 makes process return at once until init runs again.
    blockSize = segmentSize = segmentCount = 0;
    complexSize = 0;
    current = inputFill = 0;
    segmentSpectra.resize(0);
    irSpectra.reset();
    segmentRe.clear();
    segmentIm.clear();
    irRe.clear();
    irIm.clear();
    segmentNyquist.clear();
    irNyquist.clear();
    accumulated.resize(0);
    spectrum.resize(0);
    fftBuffer.resize(0);
    overlap.resize(0);
    inputBuffer.resize(0);
}
} // namespace orvane
