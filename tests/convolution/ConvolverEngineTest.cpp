/*
 * Tests orvane::ConvolverEngine, which loads an impulse response from an in-memory WAV image or a
 * buffer, reshapes it by ImpulseResponseSettings, resamples and normalises it, then convolves
 * stereo audio in head and tail stages. Helpers build WAV images and simple responses whose
 * channels differ by a factor of c + 1, so routing and gain can be read straight off the output.
 * The tests check prepared lengths and block sizes, gains, routing, pass-through when nothing is
 * loaded, allocation-free processing, and the fade-out, prepare and fade-in sequence that
 * setSettings starts and process advances. Also covered are loads racing each other or a running
 * preparation, and sharing of responses and spectra through ResponseCache.
 */
#include "convolution/ConvolverEngine.h"
#include "convolution/ResponseCache.h"
#include "support/RealtimeCheck.h"

#include "BinaryData.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// The values the product passes when it loads its spring response: nothing reshaped.
orvane::ImpulseResponseSettings neutralSettings()
{
    // A stretch of 0.5 leaves the length unchanged (see StretchesThroughThePipeline), and trim 0
    // to 1 keeps the whole response; unset fields keep the struct's defaults.
    orvane::ImpulseResponseSettings s;
    s.gain = 1.0f;
    s.stretch = 0.5f;
    s.trimStart = 0.0f;
    s.trimEnd = 1.0f;
    s.fadeIn = 0.0f;
    s.fadeInShape = 0.5f;
    s.fadeOut = 1.0f;
    s.fadeOutShape = 0.5f;
    s.eqType = 0;
    return s;
}

// Unpacks the settings into the long positional overload. A normalisationGain of -1 lets the
// engine normalise to unit energy; tests pass 1 to keep the response's own level.
void loadDirect(orvane::ConvolverEngine& engine, const void* data, std::uint64_t size, double sampleRate,
                double blockSize, float normalisationGain = -1.0f)
{
    const auto s = neutralSettings();
    engine.loadImpulseResponseFromMemory(data, size, 0, false, sampleRate, blockSize, normalisationGain, s.gain,
                                         s.stretch, s.trimStart, s.trimEnd, s.fadeIn, s.fadeInShape, s.fadeOut,
                                         s.fadeOutShape, s.reverse, s.invert, s.eqEnabled, s.eqType, s.eqCutoff,
                                         s.eqResonance, s.onsetEnabled, s.onsetLength, s.onsetCutoff);
}

juce::MemoryBlock wavImage(const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    juce::MemoryBlock block;
    {
        // The writer takes over the stream, so the unique_ptr gives it up once createWriterFor
        // returns; the inner scope destroys the writer before returning, so the finished WAV is in
        // the block.
        auto stream = std::make_unique<juce::MemoryOutputStream>(block, false);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
            stream.get(), sampleRate, static_cast<unsigned>(buffer.getNumChannels()), 32, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    }
    return block;
}

// Channel c holds value * (c + 1), so channel 1 is twice channel 0 and the channels can be told
// apart.
juce::AudioBuffer<float> constantResponse(int channels, int samples, float value)
{
    juce::AudioBuffer<float> ir(channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill(ir.getWritePointer(c), value * static_cast<float>(c + 1), samples);
    return ir;
}

// A 64-sample response with one spike at sample 0 of height value * (c + 1) per channel.
juce::AudioBuffer<float> unitImpulse(int channels, float value = 1.0f)
{
    juce::AudioBuffer<float> ir(channels, 64);
    ir.clear();
    for (int c = 0; c < channels; ++c)
        ir.setSample(c, 0, value * static_cast<float>(c + 1));
    return ir;
}

// The embedded spring response; size is set by the lookup.
const char* springData(int& size)
{
    return BinaryData::getNamedResource("Coilwave_stereo_wav", size);
}
} // namespace

TEST(ConvolverEngine, EmbeddedSpringResponseLoadsForEachRate)
{
    int size = 0;
    const char* data = springData(size);
    ASSERT_NE(data, nullptr);
    // Pins the exact resource size, so the expected lengths below refer to this file.
    ASSERT_EQ(size, 1728044);

    struct Case
    {
        double rate, block;
        int length, head, tail, wet;
    };
    // Lengths are six seconds at each rate (264600, 288000, 576000). The head size is the block
    // rounded up to a power of two, but never below 128, e.g. 1, 16, 64 and -3 all give 128. A
    // 5000-sample block gives head 8192, tail 16384 and a wet buffer of 5001.
    const Case cases[]{
        {44100.0, 512.0, 264600, 512, 8192, 4096},    {48000.0, 64.0, 288000, 128, 8192, 4096},
        {96000.0, 5000.0, 576000, 8192, 16384, 5001}, {48000.0, 1.0, 288000, 128, 8192, 4096},
        {48000.0, 16.0, 288000, 128, 8192, 4096},
        {48000.0, 256.0, 288000, 256, 8192, 4096},      {48000.0, -3.0, 288000, 128, 8192, 4096},
    };

    for (const auto& c : cases)
    {
        orvane::ConvolverEngine engine;
        loadDirect(engine, data, static_cast<std::uint64_t>(size), c.rate, c.block);
        EXPECT_TRUE(engine.isImpulseResponseLoaded());
        EXPECT_EQ(engine.getResampledImpulseResponse().getNumSamples(), c.length) << c.rate;
        EXPECT_EQ(engine.getResampledImpulseResponse().getNumChannels(), 2);
        EXPECT_EQ(engine.getHeadBlockSize(), c.head);
        EXPECT_EQ(engine.getTailBlockSize(), c.tail);
        EXPECT_EQ(engine.getWetBufferLength(), c.wet);
        EXPECT_TRUE(engine.getConvolver(0)->isReady());
        EXPECT_TRUE(engine.getConvolver(1)->hasTailStage());
    }
}

TEST(ConvolverEngine, ResamplingScalesByTheRateRatio)
{
    // 4800 samples at 48 kHz is 0.1 s; resampling keeps the duration and scales level by 48000 /
    // rate, e.g. 96 kHz gives 9600 samples at 0.005.
    const auto ir = constantResponse(2, 4800, 0.01f);
    const auto image = wavImage(ir, 48000.0);

    struct Case
    {
        double rate;
        int length;
        float gain;
    };
    for (const auto& c :
         {Case{44100.0, 4410, 48000.0f / 44100.0f}, Case{48000.0, 4800, 1.0f}, Case{96000.0, 9600, 0.5f}})
    {
        orvane::ConvolverEngine engine;
        loadDirect(engine, image.getData(), image.getSize(), c.rate, 256.0, 1.0f);
        const auto& resampled = engine.getResampledImpulseResponse();
        EXPECT_EQ(resampled.getNumSamples(), c.length);
        // Read at the midpoint, away from any edge effects of the resampler.
        EXPECT_NEAR(resampled.getSample(0, c.length / 2), 0.01f * c.gain, 1e-6f) << c.rate;
        EXPECT_NEAR(resampled.getSample(1, c.length / 2), 0.02f * c.gain, 1e-6f) << c.rate;
    }
}

TEST(ConvolverEngine, NormalisesToUnitEnergyWithinLimits)
{
    struct Case
    {
        int channels;
        float channel0Energy, channel1Energy;
        float expectedGain;
    };
    // The gain is 1 / sqrt(energy), clamped between 0.005 and 2: 10000 gives 0.01, 1e-8 would give
    // 1e4 but stops at 2, and 1e12 would give 1e-6 but stops at 0.005. In stereo the louder
    // channel decides, so energies 4 and 100 give 0.1 in either order.
    const Case cases[]{
        {1, 1.0f, 0.0f, 1.0f},    {1, 10000.0f, 0.0f, 0.01f}, {1, 1e-8f, 0.0f, 2.0f},
        {1, 1e12f, 0.0f, 0.005f}, {2, 4.0f, 100.0f, 0.1f},    {2, 100.0f, 4.0f, 0.1f},
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> ir(c.channels, 100);
        ir.clear();
        // One sample of sqrt(E) gives that channel energy E.
        ir.setSample(0, 0, std::sqrt(c.channel0Energy));
        if (c.channels > 1)
            ir.setSample(1, 0, std::sqrt(c.channel1Energy));

        orvane::ConvolverEngine engine;
        // Source and target rates are both 48 kHz, so no resampling, and -1 asks for
        // normalisation.
        engine.loadImpulseResponse(ir, 48000.0, 0, false, 48000.0, 64.0, -1.0f, 1.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.5f,
                                   1.0f, 0.5f, false, false, false, 0, 20000.0f, 0.707f, false, 100, 20000.0f);
        const auto& prepared = engine.getResampledImpulseResponse();
        // The ratio of prepared to original sample 0 is the gain that was applied.
        EXPECT_NEAR(prepared.getSample(0, 0) / ir.getSample(0, 0), c.expectedGain, c.expectedGain * 1e-5)
            << c.channel0Energy;
    }
}

TEST(ConvolverEngine, ConvolvesUnderTheOutputGainAndRoutesChannels)
{
    struct Case
    {
        int channels;
        float expectedLeft, expectedRight; // output for an input of 1 on both channels, after the ramp
    };
    // Unit impulses of height c + 1 per channel, without normalisation: a mono response feeds both sides, a
    // four-channel one uses its first two.
    for (const auto& c : {Case{1, 0.666f, 0.666f}, Case{2, 0.666f, 1.332f}, Case{4, 0.666f, 1.332f}})
    {
        // With normalisation 1 the impulse heights stay 1 and 2, so a steady input of 1 comes out
        // as height times 0.666.
        const auto image = wavImage(unitImpulse(c.channels), 48000.0);
        orvane::ConvolverEngine engine;
        loadDirect(engine, image.getData(), image.getSize(), 48000.0, 64.0, 1.0f);
        engine.outputGain.setTarget(0.666f);

        juce::AudioBuffer<float> buffer(2, 480);
        juce::FloatVectorOperations::fill(buffer.getWritePointer(0), 1.0f, 480);
        juce::FloatVectorOperations::fill(buffer.getWritePointer(1), 1.0f, 480);
        engine.process(buffer, 480);

        // The gain glides from 1 to 0.666 over floor(0.01 * 48000) = 480 samples.
        EXPECT_NEAR(buffer.getSample(0, 0), 1.0f - (1.0f - 0.666f) / 480.0f, 1e-5f);
        // Sample 239 is the 240th step: 1 - 0.334 * 240 / 480 = 0.833.
        EXPECT_NEAR(buffer.getSample(0, 239), 1.0f - (1.0f - 0.666f) * 240.0f / 480.0f, 1e-4f);
        // By sample 479 the glide has reached 0.666.
        EXPECT_NEAR(buffer.getSample(0, 479), c.expectedLeft, 1e-5f) << c.channels;
        EXPECT_NEAR(buffer.getSample(1, 479), c.expectedRight, 1e-5f) << c.channels;
    }
}

TEST(ConvolverEngine, PassesAudioUntouchedBeforeLoadingAndAfterUnloading)
{
    int size = 0;
    const char* data = springData(size);
    orvane::ConvolverEngine engine;
    juce::AudioBuffer<float> buffer(2, 256);
    // Writes a ramp on the left and -1 on the right, then requires them back bit for bit.
    auto check = [&](const char* when)
    {
        for (int i = 0; i < 256; ++i)
        {
            buffer.setSample(0, i, static_cast<float>(i));
            buffer.setSample(1, i, -1.0f);
        }
        engine.process(buffer, 256);
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_EQ(buffer.getSample(0, i), static_cast<float>(i)) << when;
            ASSERT_EQ(buffer.getSample(1, i), -1.0f) << when;
        }
    };

    check("before loading");
    // A null image of size 0 and an image that is not audio must both leave the engine passing
    // audio through.
    engine.loadImpulseResponseFromMemory(nullptr, 0, 0, neutralSettings(), 48000.0, 256.0, -1.0f);
    check("after a null image");
    const char junk[] = "not audio at all";
    engine.loadImpulseResponseFromMemory(junk, sizeof(junk), 0, neutralSettings(), 48000.0, 256.0, -1.0f);
    check("after an unreadable image");

    // A real load followed by an unload: even the first block after the unload is passed through
    // unchanged.
    loadDirect(engine, data, static_cast<std::uint64_t>(size), 48000.0, 256.0);
    engine.unloadImpulseResponse();
    check("while the unload completes");
    check("after unloading");
    EXPECT_FALSE(engine.getConvolver(0)->isReady());
}

TEST(ConvolverEngine, StretchesThroughThePipeline)
{
    const auto ir = constantResponse(2, 1000, 0.01f);
    struct Case
    {
        float stretch;
        int length;
        float gain;
    };
    // Stretch 0.5 keeps 1000 samples, 1.0 halves them to 500 and 0.25 makes 4500; level scales
    // inversely with the length factor, so 1 / 4.5 and 2.
    for (const auto& c : {Case{0.25f, 4500, 1.0f / 4.5f}, Case{1.0f, 500, 2.0f}, Case{0.5f, 1000, 1.0f}})
    {
        auto settings = neutralSettings();
        settings.stretch = c.stretch;
        orvane::ConvolverEngine engine;
        // Equal rates, so stretch alone sets the length.
        engine.loadImpulseResponse(ir, 0, settings, 48000.0, 48000.0, 128.0, 1.0f);
        EXPECT_TRUE(engine.isImpulseResponseLoaded());
        const auto& prepared = engine.getResampledImpulseResponse();
        EXPECT_EQ(prepared.getNumSamples(), c.length) << c.stretch;
        EXPECT_NEAR(prepared.getSample(0, c.length / 2), 0.01f * c.gain, 1e-5f) << c.stretch;
    }
}

TEST(ConvolverEngine, PipelineAppliesGainPolarityReverseAndTrim)
{
    juce::AudioBuffer<float> ir(1, 1000);
    // Sample i holds (i + 1) / 1000, so sample 199 is 0.2 and sample 100 is 0.101.
    for (int i = 0; i < 1000; ++i)
        ir.setSample(0, i, static_cast<float>(i + 1) * 0.001f);

    auto settings = neutralSettings();
    settings.gain = 0.5f;
    settings.invert = true;
    settings.reverse = true;
    // Trimming 0.1 to 0.2 of 1000 keeps samples 100 to 199. Reversal then puts 199 first, and gain
    // 0.5 with inversion gives -0.5 * 0.2.
    settings.trimStart = 0.1f;
    settings.trimEnd = 0.2f;

    orvane::ConvolverEngine engine;
    engine.loadImpulseResponse(ir, 0, settings, 48000.0, 48000.0, 128.0, 1.0f);
    const auto& prepared = engine.getResampledImpulseResponse();
    ASSERT_EQ(prepared.getNumSamples(), 100);
    EXPECT_FLOAT_EQ(prepared.getSample(0, 0), -0.5f * 0.2f);    // sample 199 first
    EXPECT_FLOAT_EQ(prepared.getSample(0, 99), -0.5f * 0.101f); // sample 100 last
}

TEST(ConvolverEngine, ProcessIsAllocationFreeAndHasNoLatency)
{
    int size = 0;
    const char* data = springData(size);
    orvane::ConvolverEngine engine;
    loadDirect(engine, data, static_cast<std::uint64_t>(size), 48000.0, 64.0);

    juce::AudioBuffer<float> buffer(2, 64);
    bool sawSoundAtOnce = false;
    // The check spans the whole loop, so every process call is counted.
    kav41test::ScopedRealtimeCheck check;

    // Eight tail hand-overs (T = 8192) per channel.
    for (int block = 0; block < 8 * 8192 / 64; ++block)
    {
        buffer.clear();
        // The impulse enters only in block 0; sound in that same block shows there is no latency.
        if (block == 0)
            buffer.setSample(0, 0, 1.0f), buffer.setSample(1, 0, 1.0f);
        engine.process(buffer, 64);
        if (block == 0)
            sawSoundAtOnce = buffer.getMagnitude(0, 64) > 0.0f;
    }

    EXPECT_EQ(check.allocations(), 0);
    EXPECT_EQ(check.locks(), 0);
    EXPECT_TRUE(sawSoundAtOnce);
}

TEST(ConvolverEngine, RebuildFadesOutPreparesAndFadesBackIn)
{
    const double rate = 48000.0;
    orvane::ConvolverEngine engine;
    engine.loadImpulseResponse(unitImpulse(2), 0, neutralSettings(), rate, rate, 64.0, 1.0f);
    // A completed load leaves the engine idle.
    ASSERT_EQ(engine.getState(), orvane::ConvolverEngine::idle);

    auto changed = neutralSettings();
    changed.gain = 0.5f;
    engine.setSettings(changed, false);
    // 480 samples is 10 ms at 48 kHz before the fade-out starts.
    EXPECT_EQ(engine.getRebuildCountdown(), 480); // 10 ms

    juce::AudioBuffer<float> buffer(2, 64);
    std::vector<float> left;
    std::vector<int> states;
    // Runs until at least 20000 samples are gathered and the engine is idle again, with 4000
    // blocks as a bound.
    for (int block = 0; block < 4000 && (left.size() < 20000 || engine.getState() != orvane::ConvolverEngine::idle);
         ++block)
    {
        juce::FloatVectorOperations::fill(buffer.getWritePointer(0), 1.0f, 64);
        juce::FloatVectorOperations::fill(buffer.getWritePointer(1), 1.0f, 64);
        engine.process(buffer, 64);
        left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 64);
        states.push_back(engine.getState());
        // Sleeping while preparing gives the preparation time to finish.
        if (engine.getState() == orvane::ConvolverEngine::preparing)
            juce::Thread::sleep(1);
    }

    ASSERT_EQ(engine.getState(), orvane::ConvolverEngine::idle);
    // Levels are compared with a margin for the transforms' float rounding, far below one sample's step of a fade.
    constexpr float kRounding = 1e-5f;
    EXPECT_NEAR(left[0], 1.0f, kRounding);

    // Falls from full level to silence within 25 ms (1200 samples) after the countdown fires.
    const auto firstFade =
        std::find_if(left.begin(), left.end(), [](float v) { return v < 1.0f - kRounding; }) - left.begin();
    // The first exactly zero sample marks the end of the fade-out.
    const auto firstSilence = std::find(left.begin(), left.end(), 0.0f) - left.begin();
    // The fade must not begin before the 480-sample countdown.
    EXPECT_GE(firstFade, 480);
    // 1200 samples is 25 ms at 48 kHz.
    EXPECT_NEAR(static_cast<double>(firstSilence - firstFade), 1200.0, 70.0);

    // Back to the new response (gain 0.5) after a 25 ms rise.
    EXPECT_FLOAT_EQ(left.back(), 0.5f);
    // Searching from the end, the distance to the last zero minus the distance to the last sample
    // off 0.5 gives the length of the rise.
    const auto lastSilence = std::find(left.rbegin(), left.rend(), 0.0f) - left.rbegin();
    const auto settled =
        std::find_if(left.rbegin(), left.rend(), [](float v) { return std::abs(v - 0.5f) > kRounding; }) -
        left.rbegin();
    EXPECT_NEAR(static_cast<double>(lastSilence - settled), 1200.0, 70.0);
    // The recorded states must include fadingIn.
    EXPECT_TRUE(std::find(states.begin(), states.end(), orvane::ConvolverEngine::fadingIn) != states.end());
}

namespace
{
// Processes blocks of constant input until `done` says so or `blocks` have run; returns the last left sample.
template <typename Until> float processUntil(orvane::ConvolverEngine& engine, int blocks, Until done)
{
    // Feeds 1 on both channels, tests done on the last left sample of each block and sleeps while
    // preparing; it returns that sample whether or not done fired.
    juce::AudioBuffer<float> buffer(2, 64);
    for (int block = 0; block < blocks; ++block)
    {
        juce::FloatVectorOperations::fill(buffer.getWritePointer(0), 1.0f, 64);
        juce::FloatVectorOperations::fill(buffer.getWritePointer(1), 1.0f, 64);
        engine.process(buffer, 64);
        if (done(buffer.getSample(0, 63)))
            break;
        if (engine.getState() == orvane::ConvolverEngine::preparing)
            juce::Thread::sleep(1);
    }
    return buffer.getSample(0, 63);
}
} // namespace

// A load that arrives while the engine thread prepares a rebuild stops that preparation and waits for it before
// touching the response: afterwards nothing runs on the engine thread and the loaded response plays.
TEST(ConvolverEngine, LoadStopsARunningPreparationAndWaitsForIt)
{
    int size = 0;
    const char* data = springData(size);
    const double rate = 44100.0;
    orvane::ConvolverEngine engine;
    auto slow = neutralSettings();
    slow.stretch = 0.0f; // eight times as long: a preparation of many steps
    // The file is at 48 kHz, so loading at 44.1 kHz also resamples.
    engine.loadImpulseResponseFromMemory(data, static_cast<std::uint64_t>(size), 0, slow, rate, 64.0, -1.0f);
    ASSERT_TRUE(engine.isImpulseResponseLoaded());

    auto changed = slow;
    changed.gain = 0.5f;
    engine.setSettings(changed, false);
    // Keeps processing until the rebuild's preparation is seen running.
    processUntil(engine, 1000, [&](float) { return engine.isPreparing(); });
    ASSERT_TRUE(engine.isPreparing());

    // The load must return only after the preparation has stopped, leaving the engine idle with
    // the 64-sample impulse.
    engine.loadImpulseResponse(unitImpulse(2), 0, neutralSettings(), rate, rate, 64.0, 1.0f);
    EXPECT_FALSE(engine.isPreparing());
    EXPECT_EQ(engine.getState(), orvane::ConvolverEngine::idle);
    EXPECT_EQ(engine.getResampledImpulseResponse().getNumSamples(), 64);
    // A unit impulse of height 1 turns an input of 1 into 1 in the very first block, with no fade.
    EXPECT_FLOAT_EQ(processUntil(engine, 1, [](float) { return true; }), 1.0f); // the unit impulse, at once
}

// Loads from two threads at once are serialised by the busy flag: each ends with one whole response in place.
TEST(ConvolverEngine, LoadsFromTwoThreadsNeverOverlap)
{
    const auto shortImage = wavImage(constantResponse(2, 300, 0.01f), 48000.0);
    const auto longImage = wavImage(constantResponse(2, 5000, 0.01f), 48000.0);
    orvane::ConvolverEngine engine;

    for (int round = 0; round < 5; ++round)
    {
        // Both loads race; the result must be one whole response, 300 or 5000 samples (equal
        // rates, no normalisation), with both convolvers holding that same length.
        std::thread other([&] { loadDirect(engine, longImage.getData(), longImage.getSize(), 48000.0, 64.0, 1.0f); });
        loadDirect(engine, shortImage.getData(), shortImage.getSize(), 48000.0, 64.0, 1.0f);
        other.join();

        const int length = engine.getResampledImpulseResponse().getNumSamples();
        EXPECT_TRUE(length == 300 || length == 5000) << length;
        EXPECT_EQ(engine.getConvolver(0)->getIrLength(), length);
        EXPECT_EQ(engine.getConvolver(1)->getIrLength(), length);
    }
}

// Settings changed on the message thread while the audio thread processes: each change reaches the output.
TEST(ConvolverEngine, EverySettingsChangeDuringProcessingIsRebuilt)
{
    const double rate = 48000.0;
    orvane::ConvolverEngine engine;
    engine.loadImpulseResponse(unitImpulse(2), 0, neutralSettings(), rate, rate, 64.0, 1.0f);

    // stop ends the audio thread's loop; lastLeft carries its latest output to this thread.
    std::atomic<bool> stop{false};
    std::atomic<float> lastLeft{1.0f};
    std::thread audio(
        [&]
        {
            // 1 << 30 blocks never runs out in practice; the thread ends only through stop.
            processUntil(engine, 1 << 30,
                         [&](float left)
                         {
                             lastLeft = left;
                             return stop.load();
                         });
        });

    // Each gain differs from the last, so the output must move to each in turn.
    for (const float gain : {0.5f, 0.25f, 0.75f, 0.125f, 1.0f})
    {
        auto changed = neutralSettings();
        changed.gain = gain;
        engine.setSettings(changed, false);

        // Ten seconds per change before the check gives up waiting.
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (lastLeft.load() != gain && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep(1);
        EXPECT_FLOAT_EQ(lastLeft.load(), gain);
    }

    stop = true;
    audio.join();
}

// Engines that load the same response share it and its spectra, however many prepare at once; each still renders
// on its own, and everything shared is freed with the last engine. Run under ThreadSanitizer by scripts/tsan.sh.
TEST(ConvolverEngine, EnginesPreparingAtOnceShareOneResponseAndRenderAlike)
{
    constexpr int kEngines = 6;
    constexpr int kBlock = 512;
    // 3 * 8192 / 512 = 48 blocks.
    constexpr int kBlocks = 3 * 8192 / kBlock; // crosses the tail hand-over three times
    int size = 0;
    const char* data = springData(size);
    // Counts are taken first so the checks measure only this test's change.
    const auto responsesBefore = orvane::ResponseCache::getResponseCount();
    const auto spectraBefore = orvane::ResponseCache::getSpectraCount();

    {
        std::vector<std::unique_ptr<orvane::ConvolverEngine>> engines(kEngines);
        std::vector<std::vector<float>> outputs(kEngines);
        std::atomic<int> waiting{kEngines};
        std::vector<std::thread> threads;

        for (int e = 0; e < kEngines; ++e)
            threads.emplace_back(
                [&, e]
                {
                    auto& engine = engines[static_cast<std::size_t>(e)];
                    engine = std::make_unique<orvane::ConvolverEngine>();
                    // A barrier: each thread decrements and spins until all six have arrived, so
                    // the loads start together.
                    for (--waiting; waiting.load() > 0;)
                        std::this_thread::yield();
                    loadDirect(*engine, data, static_cast<std::uint64_t>(size), 48000.0, kBlock);

                    // The same seed in every thread gives identical input, so outputs must be
                    // identical.
                    juce::Random random(5);
                    juce::AudioBuffer<float> buffer(2, kBlock);
                    auto& output = outputs[static_cast<std::size_t>(e)];
                    for (int block = 0; block < kBlocks; ++block)
                    {
                        for (int c = 0; c < 2; ++c)
                            for (int i = 0; i < kBlock; ++i)
                                buffer.setSample(c, i, random.nextFloat() - 0.5f);
                        engine->process(buffer, kBlock);
                        for (int c = 0; c < 2; ++c)
                            output.insert(output.end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + kBlock);
                    }
                });
        for (auto& thread : threads)
            thread.join();

        // At the file's own rate the prepared response is the normalised one: one response (beside the empty one
        // engines hold before their first load) and one set of spectra per stage and channel.
        for (const auto& engine : engines)
            EXPECT_EQ(&engine->getResampledImpulseResponse(), &engines[0]->getResampledImpulseResponse());
        EXPECT_LE(orvane::ResponseCache::getResponseCount(), responsesBefore + 2);
        // Exactly six new spectra sets, however many engines prepared.
        EXPECT_EQ(orvane::ResponseCache::getSpectraCount(), spectraBefore + 6);

        // Guards against all engines agreeing only because they output silence.
        ASSERT_GT(*std::max_element(outputs[0].begin(), outputs[0].end()), 0.01f);
        for (int e = 1; e < kEngines; ++e)
            ASSERT_TRUE(outputs[static_cast<std::size_t>(e)] == outputs[0]) << "engine " << e;
    }

    // Outside the scope the engines are destroyed, and both counts must return to where they
    // started.
    EXPECT_EQ(orvane::ResponseCache::getResponseCount(), responsesBefore);
    EXPECT_EQ(orvane::ResponseCache::getSpectraCount(), spectraBefore);
}

// A reshaping rebuild makes a response of its own: the one other engines share stays as it was, and so does their
// sound.
TEST(ConvolverEngine, ARebuildLeavesTheResponseOthersShareUntouched)
{
    const double rate = 48000.0;
    orvane::ConvolverEngine rebuilt, other;
    for (auto* engine : {&rebuilt, &other})
        engine->loadImpulseResponse(unitImpulse(2), 0, neutralSettings(), rate, rate, 64.0, 1.0f);
    // Loading the same response puts both engines on one shared buffer.
    ASSERT_EQ(&rebuilt.getResampledImpulseResponse(), &other.getResampledImpulseResponse());
    juce::AudioBuffer<float> before;
    // A deep copy of the shared response to compare against later.
    before.makeCopyOf(other.getResampledImpulseResponse());

    auto changed = neutralSettings();
    changed.gain = 0.5f;
    rebuilt.setSettings(changed, false);
    constexpr float kRounding = 1e-5f;
    // Settled means idle again and the output within rounding of the new gain.
    const auto settled = [&](float left)
    { return rebuilt.getState() == orvane::ConvolverEngine::idle && std::abs(left - 0.5f) < kRounding; };
    EXPECT_NEAR(processUntil(rebuilt, 4000, settled), 0.5f, kRounding);

    const auto& shared = other.getResampledImpulseResponse();
    // After the rebuild the engine holds its own buffer, while the other engine keeps the shared
    // one.
    ASSERT_NE(&rebuilt.getResampledImpulseResponse(), &shared);
    EXPECT_FLOAT_EQ(rebuilt.getResampledImpulseResponse().getSample(0, 0), 0.5f);
    ASSERT_EQ(shared.getNumSamples(), before.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < before.getNumSamples(); ++i)
            ASSERT_EQ(shared.getSample(c, i), before.getSample(c, i)) << c << " " << i;
    // The other engine still turns an input of 1 into 1.
    EXPECT_NEAR(processUntil(other, 10, [](float) { return false; }), 1.0f, kRounding);
}
