/*
 * Checks that ResponseCache keeps one copy of each impulse response, found by exact bit content
 * and counted by its holders. It also checks that partition spectra are shared per channel,
 * offset, length and block size, and that they keep their response alive. Finally, a Convolver
 * built on cached spectra must render bit for bit what one built on a private copy renders. The
 * cache is reached through static calls, so each test reads the counts first and compares against
 * them.
 */
#include "convolution/ResponseCache.h"
#include "convolution/Convolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using orvane::ResponseCache;

namespace
{
// Builds a deterministic decaying noise buffer: each sample is uniform in [-0.5, 0.5) times exp(-i
// / 4000), so sample 4000 is scaled by about 0.37. The same seed gives the same buffer, which lets
// tests build equal responses separately.
juce::AudioBuffer<float> noiseResponse(int channels, int samples, int seed)
{
    juce::Random random(seed);
    juce::AudioBuffer<float> response(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            response.setSample(c, i, (random.nextFloat() - 0.5f) * std::exp(-static_cast<float>(i) / 4000.0f));
    return response;
}

// Makes an explicit copy, so a buffer can be handed to share as a temporary while the original
// stays for later comparison.
juce::AudioBuffer<float> copyOf(const juce::AudioBuffer<float>& buffer)
{
    return juce::AudioBuffer<float>(buffer);
}

// Compares two spectra bitwise with memcmp, so 0 and -0 count as different. The size check comes
// first, so memcmp only reads when both hold a.spectra.size floats.
bool sameSpectra(const orvane::PartitionSpectra& a, const orvane::PartitionSpectra& b)
{
    return a.blockSize == b.blockSize && a.segmentCount == b.segmentCount && a.nyquist == b.nyquist &&
           a.spectra.size == b.spectra.size &&
           std::memcmp(a.spectra.data, b.spectra.data, static_cast<std::size_t>(a.spectra.size) * sizeof(float)) == 0;
}
} // namespace

TEST(ResponseCache, EqualResponsesAreHeldOnceUntilTheirLastUserLetsGo)
{
    const auto before = ResponseCache::getResponseCount();
    const auto original = noiseResponse(2, 5000, 1);

    auto first = ResponseCache::share(copyOf(original));
    auto second = ResponseCache::share(copyOf(original));
    // Two separately built buffers with equal content must come back as the same object, and the
    // count grows by one only.
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(ResponseCache::getResponseCount(), before + 1);

    // Found by content only: one bit, one sample, one channel or the length apart is another response.
    auto withZero = copyOf(original);
    // Zeroes one sample in the second channel near the end of the response.
    withZero.setSample(1, 4000, 0.0f);
    auto withNegativeZero = copyOf(withZero);
    // -0.0f equals 0.0f under ==, but its sign bit differs, so the cache must compare bits rather
    // than float values.
    withNegativeZero.setSample(1, 4000, -0.0f);
    auto nextFloat = copyOf(original);
    // nextafter moves the first sample to its adjacent float, the smallest change a float can
    // take.
    nextFloat.setSample(0, 0, std::nextafter(original.getSample(0, 0), 1.0f));
    // The same samples with one channel dropped, and then with one sample dropped from the end.
    juce::AudioBuffer<float> firstChannel(1, 5000);
    firstChannel.copyFrom(0, 0, original, 0, 0, 5000);
    juce::AudioBuffer<float> shorter(2, 4999);
    for (int c = 0; c < 2; ++c)
        shorter.copyFrom(c, 0, original, c, 0, 4999);

    std::vector<orvane::SharedResponse> others;
    for (auto* variant : {&withZero, &withNegativeZero, &nextFloat, &firstChannel, &shorter})
    {
        // The expected copy is taken before the move, because the variant may be left empty once
        // it is moved into the cache.
        const auto expected = copyOf(*variant);
        others.push_back(ResponseCache::share(std::move(*variant)));
        EXPECT_NE(others.back().get(), first.get());
        ASSERT_EQ(others.back()->getNumSamples(), expected.getNumSamples());
        for (int c = 0; c < expected.getNumChannels(); ++c)
            EXPECT_EQ(std::memcmp(others.back()->getReadPointer(c), expected.getReadPointer(c),
                                  sizeof(float) * static_cast<std::size_t>(expected.getNumSamples())),
                      0);
    }
    EXPECT_NE(others[0].get(), others[1].get()) << "0 and -0 differ in a bit";
    // The original plus five variants make six entries.
    EXPECT_EQ(ResponseCache::getResponseCount(), before + 6);

    first.reset();
    // Resetting one of two holders must not free the entry.
    EXPECT_EQ(ResponseCache::getResponseCount(), before + 6) << "the second user still holds it";
    second.reset();
    // Clearing the vector drops the last holders of all five variants, so the count returns to its
    // starting value.
    others.clear();
    EXPECT_EQ(ResponseCache::getResponseCount(), before);

    // Once freed, an equal response is kept anew.
    auto again = ResponseCache::share(copyOf(original));
    EXPECT_EQ(ResponseCache::getResponseCount(), before + 1);
}

TEST(ResponseCache, SpectraAreSharedPerPartAndPartitionSizeAndEqualPrivateOnes)
{
    const auto responsesBefore = ResponseCache::getResponseCount();
    const auto spectraBefore = ResponseCache::getSpectraCount();
    {
        // A two-channel response of 40000 samples, long enough for the tail part below.
        auto response = ResponseCache::share(noiseResponse(2, 40000, 2));
        // The head key is channel 0, offset 0, length 8192 and block size 512. A second request
        // with the same key must return the same object.
        const auto head = ResponseCache::spectraFor(response, 0, 0, 8192, 512);
        EXPECT_EQ(ResponseCache::spectraFor(response, 0, 0, 8192, 512).get(), head.get());

        struct Part
        {
            int channel, offset, length, blockSize;
        };
        // Each part differs from the head in exactly one key field: channel, offset, length or
        // block size. The last part, 16384 + 23616 = 40000, runs to the end of the response.
        for (const auto& p : {Part{1, 0, 8192, 512}, Part{0, 8192, 8192, 512}, Part{0, 0, 8000, 512},
                              Part{0, 0, 8192, 256}, Part{0, 16384, 23616, 8192}})
        {
            const auto spectra = ResponseCache::spectraFor(response, p.channel, p.offset, p.length, p.blockSize);
            EXPECT_NE(spectra.get(), head.get());
            // A privately built set from the same samples must match the cached one bitwise.
            const auto built =
                orvane::PartitionSpectra::build(p.blockSize, response->getReadPointer(p.channel) + p.offset, p.length);
            EXPECT_TRUE(sameSpectra(*spectra, *built)) << p.channel << " " << p.offset << " " << p.blockSize;
        }
        // Each spectra handle from the loop is dropped at the end of its iteration, so only the
        // head is still held.
        EXPECT_EQ(ResponseCache::getSpectraCount(), spectraBefore + 1) << "only the spectra still held are kept";

        // Spectra keep their response alive: its address is their key and must not be reused meanwhile.
        const auto held = ResponseCache::spectraFor(response, 1, 100, 900, 64);
        // The response handle is dropped, but the head and held spectra still reference it: one
        // response and two spectra remain.
        response.reset();
        EXPECT_EQ(ResponseCache::getResponseCount(), responsesBefore + 1);
        EXPECT_EQ(ResponseCache::getSpectraCount(), spectraBefore + 2);
    }
    // Leaving the scope drops both spectra, and with them the last reference to the response.
    EXPECT_EQ(ResponseCache::getSpectraCount(), spectraBefore);
    EXPECT_EQ(ResponseCache::getResponseCount(), responsesBefore);
}

TEST(ResponseCache, ConvolversOnSharedSpectraRenderWhatPrivateOnesRender)
{
    // Long enough for all three stages at every head size: head and middle of T = 8192 each, then the tail.
    const auto response = ResponseCache::share(noiseResponse(2, 60000, 3));
    // The input is 3 * 8192 + 777 = 25353 samples, so the run crosses several partitions and ends
    // on a part-block.
    const auto input = noiseResponse(1, 3 * 8192 + 777, 4);

    for (const int head : {64, 512, 4096})
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            // shared takes the cached response and a channel, while own takes a raw pointer and
            // length and builds its spectra itself.
            orvane::Convolver shared, own;
            shared.init(head, 8192, response, channel);
            own.init(head, 8192, response->getReadPointer(channel), response->getNumSamples());
            // The assertion makes sure the comparison really covers the tail stage.
            ASSERT_TRUE(shared.hasTailStage());

            std::vector<float> a(static_cast<std::size_t>(input.getNumSamples())), b(a.size());
            const float* x = input.getReadPointer(0);
            for (int start = 0, call = 0; start < input.getNumSamples(); ++call)
            {
                // Call sizes alternate between 300 and the head size, so calls do not line up with
                // partitions. With head 64 the run is 300, 64, 300, ..., and the last call is cut
                // to what remains.
                const int count = std::min(input.getNumSamples() - start, call % 2 == 0 ? 300 : head);
                shared.process(x + start, a.data() + start, count);
                own.process(x + start, b.data() + start, count);
                start += count;
            }

            // Exact equality: both paths must do the same arithmetic in the same order.
            for (std::size_t i = 0; i < a.size(); ++i)
                ASSERT_EQ(a[i], b[i]) << "head " << head << ", channel " << channel << ", sample " << i;
        }
    }
}
