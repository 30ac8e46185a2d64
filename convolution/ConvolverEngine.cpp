/*
 * Stereo convolution with one impulse response. A load decodes or copies the response, normalises
 * it and fades it in, then either only resamples it or runs the settings pipeline (trim, onset
 * filter, stretch, reverse, fades, resampling, gain, polarity, EQ), and rebuilds the left and
 * right Convolvers from the result. The busy flag lets only one of a load, an unload or the
 * preparation thread work on the response at a time. On the audio thread, process drives a state
 * machine: a settings change counts down in samples, fades the output out, posts a job to the
 * engine's own thread, and fades back in once it is done.
 */
#include "convolution/ConvolverEngine.h"

#include <algorithm>
#include <cmath>

namespace orvane
{
namespace
{
constexpr int kBusyWaitMs = 110;
constexpr int kBusyWaitAttempts = 15;
// At 48 kHz the fade step is 1 / 1200, so a fade lasts 1200 samples.
constexpr double kFadeSeconds = 0.025;
constexpr double kOutputGainRampSeconds = 0.01;
constexpr float kFadeRangeDb = 80.0f;
constexpr float kMinNormalisationGain = 0.005f;
constexpr float kMaxNormalisationGain = 2.0f;
constexpr double kSameRateToleranceHz = 0.000001;
// A rebuild that finds a preparation still running is retried after this long: 72000 samples at 48
// kHz.
constexpr double kRearmSeconds = 1.5;
// An empty trim range takes one sample from a response shorter than 65 samples and 64 samples from
// any longer one.
constexpr int kEmptyTrimLimit = 65;
constexpr int kEmptyTrimSamples = 64;

int filterTypeForEq(std::int32_t eqType)
{
    // Each pair of EQ types shares a filter type; the odd member of a pair runs a second stage
    // (twoStages below). Other values give -1, which leaves the filters' type as it was.
    switch (eqType)
    {
        case 0:
        case 1:
            return 0; // low-pass
        case 2:
        case 3:
            return 2; // high-pass
        case 4:
        case 5:
            return 3; // band-pass, unit peak gain
        case 6:
        case 7:
            return 5; // notch
        default:
            return -1;
    }
}

ImpulseResponseSettings makeSettings(float gain, float stretch, float trimStart, float trimEnd, float fadeIn,
                                     float fadeInShape, float fadeOut, float fadeOutShape, bool reverse, bool invert,
                                     bool eqEnabled, std::int32_t eqType, float eqCutoff, float eqResonance,
                                     bool onsetEnabled, std::int32_t onsetLength, float onsetCutoff)
{
    // Aggregate initialisation: the argument order must match the field order of
    // ImpulseResponseSettings.
    return {gain,   stretch,   trimStart, trimEnd,  fadeIn,      fadeInShape,  fadeOut,     fadeOutShape, reverse,
            invert, eqEnabled, eqType,    eqCutoff, eqResonance, onsetEnabled, onsetLength, onsetCutoff};
}

bool settingsDiffer(const ImpulseResponseSettings& a, const ImpulseResponseSettings& b)
{
    // Floats are compared exactly, so any change at all counts.
    if (a.gain != b.gain || a.stretch != b.stretch || a.trimStart != b.trimStart || a.trimEnd != b.trimEnd ||
        a.fadeIn != b.fadeIn || a.fadeInShape != b.fadeInShape || a.fadeOut != b.fadeOut ||
        a.fadeOutShape != b.fadeOutShape || a.reverse != b.reverse || a.invert != b.invert ||
        a.eqEnabled != b.eqEnabled || a.onsetEnabled != b.onsetEnabled)
        return true;

    // EQ and onset parameters count only when that section is on in both settings: moving the
    // cutoff of a disabled EQ does not trigger a rebuild.
    if (a.eqEnabled && b.eqEnabled &&
        (a.eqType != b.eqType || a.eqCutoff != b.eqCutoff || a.eqResonance != b.eqResonance))
        return true;

    return a.onsetEnabled && b.onsetEnabled && (a.onsetLength != b.onsetLength || a.onsetCutoff != b.onsetCutoff);
}
} // namespace

// The head block is kMinHeadBlockSize doubled until it reaches the host block, so it is never
// smaller than either; the host size is truncated to an integer first.
std::int32_t headBlockSizeForHostBlock(double blockSize) noexcept
{
    const auto b = static_cast<std::int32_t>(blockSize);
    if (b < 0)
        return 128;
    std::int32_t h = kMinHeadBlockSize;
    while (h < b)
        h *= 2;
    return h;
}

void ConvolverEngine::FadeRamp::apply(juce::AudioBuffer<float>& buffer, int start, int count) noexcept
{
    const int channels = buffer.getNumChannels();

    // Falling: the gain is clamped at floor before use and lowered after, so it reaches floor and
    // stays there. Rising: samples are scaled only while the gain is below 1; past it they pass
    // untouched while the gain keeps rising.
    for (int i = start; i < start + count; ++i)
    {
        if (falling != 0)
        {
            gain = std::max(gain, floor);
            for (int c = 0; c < channels; ++c)
                buffer.getWritePointer(c)[i] *= gain;
            gain -= step;
        }
        else
        {
            if (gain < 1.0f)
                for (int c = 0; c < channels; ++c)
                    buffer.getWritePointer(c)[i] *= gain;
            gain += step;
        }
    }
}

ConvolverEngine::ConvolverEngine()
    : juce::Thread("ConvolverEngineParameters")
{
    // Starts at unity with no ramp in progress.
    outputGain.setCurrentAndTarget(1.0f);
    // WAV is the default format; AIFF is also read.
    formatManager.registerFormat(new juce::WavAudioFormat(), true);
    formatManager.registerFormat(new juce::AiffAudioFormat(), false);
    convolverL = std::make_unique<Convolver>();
    convolverR = std::make_unique<Convolver>();
    // resampledIR holds an empty response before any load, for rebuildConvolvers to read.
    resampledIR = ResponseCache::share(juce::AudioBuffer<float>());
}

ConvolverEngine::~ConvolverEngine()
{
    stopTimer();
    signalThreadShouldExit();
    // Stopping the job lets the worker's waitForJob loop in run end, so stopThread can wait for
    // it.
    preparationJob.stop();
    if (isThreadRunning())
        stopThread(-1); // the preparation checks for exit between steps; killing it mid-step would crash
}

bool ConvolverEngine::acquireBusy(bool onEngineThread)
{
    // busy is taken with a compare-and-swap from false to true, so exactly one caller wins; on the
    // engine thread a stop request ends the waiting early.
    for (int attempt = 0;; ++attempt)
    {
        bool expected = false;
        if (busy.compare_exchange_strong(expected, true))
            return true;
        if (attempt == kBusyWaitAttempts || (onEngineThread && preparationShouldStop()))
            return false;
        juce::Time::waitForMillisecondCounter(juce::Time::getMillisecondCounter() + kBusyWaitMs);
    }
}

bool ConvolverEngine::preparationShouldStop() const
{
    return threadShouldExit() || abortRequested.load();
}

void ConvolverEngine::stopPreparation()
{
    if (preparationJob.isDone())
        return;

    // The preparation checks the request between its steps, so the wait lasts one step at most.
    abortRequested = true;
    // abortRequested stays set until process clears it when it posts the next job.
    preparationJob.waitUntilDone();
}

void ConvolverEngine::ensureWorkerStarted()
{
    if (!isThreadRunning())
        startThread(juce::Thread::Priority::highest);
}

void ConvolverEngine::loadImpulseResponseFromMemory(const void* data, std::uint64_t size, std::int32_t fadeInSamples,
                                                    bool usePipeline, double newSampleRate, double blockSize,
                                                    float normalisationGain, float gain, float stretch, float trimStart,
                                                    float trimEnd, float fadeIn, float fadeInShape, float fadeOut,
                                                    float fadeOutShape, bool reverse, bool invert, bool eqEnabled,
                                                    std::int32_t eqType, float eqCutoff, float eqResonance,
                                                    bool onsetEnabled, std::int32_t onsetLength, float onsetCutoff)
{
    // Any running preparation is stopped first, so busy is free or soon freed.
    stopPreparation();
    if (!acquireBusy(false))
        return;

    irLoaded = false;

    if (data == nullptr || size == 0)
        return releaseBusy();

    // The stream does not copy data, so data must stay valid until read returns.
    auto stream = std::make_unique<juce::MemoryInputStream>(data, static_cast<size_t>(size), false);
    reader.reset(formatManager.createReaderFor(std::move(stream)));

    if (reader == nullptr)
        return releaseBusy();

    irLength = static_cast<std::int32_t>(reader->lengthInSamples);
    loadedIR.setSize(static_cast<int>(reader->numChannels), irLength);
    loadedIR.clear();
    reader->read(&loadedIR, 0, irLength, 0, true, true);

    // The decoded samples become the normalised response: no second copy of the file per load.
    loadPrepared(std::move(loadedIR), reader->sampleRate, fadeInSamples, usePipeline, newSampleRate, blockSize,
                 normalisationGain,
                 makeSettings(gain, stretch, trimStart, trimEnd, fadeIn, fadeInShape, fadeOut, fadeOutShape, reverse,
                              invert, eqEnabled, eqType, eqCutoff, eqResonance, onsetEnabled, onsetLength,
                              onsetCutoff));

    // loadedIR was moved from; reassigning it leaves it empty for the next load, and the reader is
    // closed.
    loadedIR = juce::AudioBuffer<float>();
    reader.reset();
    releaseBusy();
}

void ConvolverEngine::loadImpulseResponseFromMemory(const void* data, std::uint64_t size, std::int32_t fadeInSamples,
                                                    const ImpulseResponseSettings& s, double newSampleRate,
                                                    double blockSize, float normalisationGain)
{
    // This form always uses the settings pipeline.
    loadImpulseResponseFromMemory(data, size, fadeInSamples, true, newSampleRate, blockSize, normalisationGain, s.gain,
                                  s.stretch, s.trimStart, s.trimEnd, s.fadeIn, s.fadeInShape, s.fadeOut, s.fadeOutShape,
                                  s.reverse, s.invert, s.eqEnabled, s.eqType, s.eqCutoff, s.eqResonance, s.onsetEnabled,
                                  s.onsetLength, s.onsetCutoff);
}

void ConvolverEngine::loadImpulseResponse(const juce::AudioBuffer<float>& ir, double newIrSampleRate,
                                          std::int32_t fadeInSamples, bool usePipeline, double newSampleRate,
                                          double blockSize, float normalisationGain, float gain, float stretch,
                                          float trimStart, float trimEnd, float fadeIn, float fadeInShape,
                                          float fadeOut, float fadeOutShape, bool reverse, bool invert, bool eqEnabled,
                                          std::int32_t eqType, float eqCutoff, float eqResonance, bool onsetEnabled,
                                          std::int32_t onsetLength, float onsetCutoff)
{
    loadImpulseResponse(ir, fadeInSamples,
                        makeSettings(gain, stretch, trimStart, trimEnd, fadeIn, fadeInShape, fadeOut, fadeOutShape,
                                     reverse, invert, eqEnabled, eqType, eqCutoff, eqResonance, onsetEnabled,
                                     onsetLength, onsetCutoff),
                        newIrSampleRate, newSampleRate, blockSize, normalisationGain, usePipeline);
}

void ConvolverEngine::loadImpulseResponse(const juce::AudioBuffer<float>& ir, std::int32_t fadeInSamples,
                                          const ImpulseResponseSettings& s, double newIrSampleRate,
                                          double newSampleRate, double blockSize, float normalisationGain,
                                          bool usePipeline)
{
    stopPreparation();
    if (!acquireBusy(false))
        return;

    // The caller's buffer is copied; loadPrepared works on and keeps its own.
    loadPrepared(juce::AudioBuffer<float>(ir), newIrSampleRate, fadeInSamples, usePipeline, newSampleRate, blockSize,
                 normalisationGain, s);
    releaseBusy();
}

void ConvolverEngine::loadPrepared(juce::AudioBuffer<float> normalised, double newIrSampleRate,
                                   std::int32_t fadeInSamples, bool usePipeline, double newSampleRate, double blockSize,
                                   float normalisationGain, const ImpulseResponseSettings& newSettings)
{
    // irLoaded stays false while the response is rebuilt, so process passes audio through
    // unchanged meanwhile.
    irLoaded = false;

    outputGain.reset(newSampleRate, kOutputGainRampSeconds);

    headBlockSize = headBlockSizeForHostBlock(blockSize);
    // The tail block is at least twice the head block.
    tailBlockSize = std::max(minTailBlockSize, 2 * headBlockSize);

    const auto b = static_cast<std::int32_t>(blockSize);
    // wetBuffer only grows, to one sample past the largest block seen; process works through it in
    // chunks of its length.
    if (b > wetBuffer.getNumSamples())
    {
        wetBuffer.setSize(2, b + 1);
        wetBuffer.clear();
    }

    state = idle;
    // Both fades last kFadeSeconds; the fade-in starts from its floor of 0.
    fadeOutRamp.step = fadeInRamp.step = static_cast<float>(1.0 / (kFadeSeconds * newSampleRate));
    fadeOutRamp.falling = 1;
    fadeOutRamp.floor = 0.0f;
    fadeOutRamp.gain = 1.0f;
    fadeInRamp.falling = 0;
    fadeInRamp.floor = 0.0f;
    fadeInRamp.gain = fadeInRamp.floor;

    sampleRate = newSampleRate;
    irSampleRate = newIrSampleRate;
    irChannels = normalised.getNumChannels();
    irLength = normalised.getNumSamples();

    // Channels past the first two stay silent.
    for (int c = 2; c < irChannels; ++c)
        normalised.clear(c, 0, irLength);

    // A positive normalisationGain is applied as given; zero or negative selects energy
    // normalisation.
    if (normalisationGain > 0.0f)
    {
        normalised.applyGain(normalisationGain);
    }
    else if (irChannels > 0)
    {
        // Unit energy per channel; the quieter gain of the two channels applies to both.
        auto gainForChannel = [this, &normalised](int channel)
        {
            const float* data = normalised.getReadPointer(channel);
            double energy = 0.0;
            for (int i = 0; i < irLength; ++i)
                energy += static_cast<double>(data[i] * data[i]);
            // A channel whose squared samples sum to 4 gets gain 0.5; a silent channel gets an
            // infinite gain, which the clamp below turns into 2.
            return static_cast<float>(1.0 / std::sqrt(energy));
        };

        float g = gainForChannel(0);
        if (irChannels >= 2)
            g = std::min(g, gainForChannel(1));
        normalised.applyGain(juce::jlimit(kMinNormalisationGain, kMaxNormalisationGain, g));
    }

    // Linear fade from 0 over fadeInSamples: with 4, the first samples are scaled by 0, 0.25, 0.5
    // and 0.75. A response shorter than the fade keeps only the start of the ramp, and a zero or
    // negative length leaves it unchanged.
    const int fadeInLength = std::min(fadeInSamples, irLength);
    for (int c = 0; c < irChannels; ++c)
    {
        float* data = normalised.getWritePointer(c);
        for (int j = 0; j < fadeInLength; ++j)
            data[j] *= static_cast<float>(j) / static_cast<float>(fadeInSamples);
    }

    sourceIR = ResponseCache::share(std::move(normalised));

    if (usePipeline)
    {
        storeSettings(newSettings);
        // Runs on the calling thread without exit checks, and sets irLoaded itself.
        processImpulseResponse(false);
        return;
    }

    // At the response's own rate the prepared response is the source itself.
    if (std::abs(irSampleRate - sampleRate) < kSameRateToleranceHz)
    {
        resampledIR = sourceIR;
    }
    else
    {
        juce::AudioBuffer<float> resampled;
        resample(*sourceIR, resampled, irSampleRate, sampleRate);
        resampledIR = ResponseCache::share(std::move(resampled));
    }
    // Dropping the spares keeps a pending unload in process from swapping silent convolvers in
    // over the ones built next.
    spareL.reset();
    spareR.reset();
    rebuildConvolvers();

    irLoaded = true;
    preparationDone = true;
    sendChangeMessage();
}

void ConvolverEngine::rebuildConvolvers()
{
    convolverL = std::make_unique<Convolver>();
    convolverR = std::make_unique<Convolver>();

    // No channels (or no samples) leave both convolvers not ready.
    const bool hasResponse = irChannels > 0 && resampledIR->getNumChannels() > 0 && resampledIR->getNumSamples() > 0;
    const SharedResponse response = hasResponse ? resampledIR : nullptr;
    convolverL->init(headBlockSize, tailBlockSize, response, 0);
    // A mono response feeds its channel 0 to both convolvers.
    convolverR->init(headBlockSize, tailBlockSize, response, irChannels > 1 ? 1 : 0);
}

void ConvolverEngine::resample(const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                               double fromRate, double toRate)
{
    if (std::abs(fromRate - toRate) < kSameRateToleranceHz)
    {
        destination.makeCopyOf(source);
        return;
    }

    const double ratio = fromRate / toRate;
    const int length = source.getNumSamples();
    // For example, 44.1 kHz to 48 kHz gives ratio 0.91875, and 1000 samples become ceil(1088.4) =
    // 1089.
    const auto newLength = static_cast<int>(std::ceil(static_cast<double>(length) / ratio));
    destination.setSize(source.getNumChannels(), newLength);
    destination.clear();

    // Past the end of the source the interpolators read zeros.
    if (source.getNumChannels() >= 1)
    {
        interpolatorL.reset();
        interpolatorL.process(ratio, source.getReadPointer(0), destination.getWritePointer(0), newLength, length, 0);
    }
    // The right channel is resampled only when the loaded response has two channels; otherwise it
    // stays zero.
    if (irChannels >= 2 && source.getNumChannels() >= 2)
    {
        interpolatorR.reset();
        interpolatorR.process(ratio, source.getReadPointer(1), destination.getWritePointer(1), newLength, length, 0);
    }
    // Scaling by the ratio keeps the sum of the taps about the same when their count changes with
    // the rate.
    destination.applyGain(static_cast<float>(ratio));
}

void ConvolverEngine::processImpulseResponse(bool onEngineThread)
{
    // Abandoning marks the preparation done, so process can leave the preparing state and fade
    // back in.
    auto abandon = [this] { preparationDone = true; };
    // Exit checks apply only on the engine's own thread; a load that runs the pipeline directly
    // goes through every step.
    auto exitRequested = [this, onEngineThread] { return onEngineThread && preparationShouldStop(); };

    if (exitRequested())
        return abandon();

    preparationDone = false;

    const auto s = getSettings();
    // Negative values stand for defaults: gain 1, stretch 0.5 (no stretching), trim end 1.
    const float gain = s.gain < 0.0f ? 1.0f : s.gain;
    const float stretch = s.stretch < 0.0f ? 0.5f : s.stretch;
    float start = std::max(0.0f, s.trimStart);
    float end = s.trimEnd < 0.0f ? 1.0f : s.trimEnd;

    if (sourceIR == nullptr || sourceIR->getNumSamples() == 0 || sourceIR->getNumChannels() == 0 || exitRequested())
        return abandon();

    // Trim.
    if (start >= 1.0f)
    {
        // A start at or past the end is pulled just inside it, and an end at or before the start
        // is moved just after it, so the range is never reversed.
        start = 0.99999f;
        if (end <= 0.0f)
            end = 1.0f;
    }
    else if (end <= 0.0f)
    {
        end = 0.00001f;
    }
    if (end <= start)
        end = start + 0.00001f;

    const juce::AudioBuffer<float>& source = *sourceIR;
    const int total = source.getNumSamples();
    int i0 = std::min(total, static_cast<int>(start * static_cast<float>(total)));
    const int i1 = std::min(total, static_cast<int>(static_cast<float>(total) * end));
    int n = i1 - i0;
    // Example: 1000 samples trimmed from 0.5 to 0.50001 give i0 = i1 = 500, so n becomes 64 and i0
    // stays 500. With i0 = 990 the next line moves it to 936, so all 64 samples lie inside.
    if (n < 1)
        n = total < kEmptyTrimLimit ? 1 : kEmptyTrimSamples;
    i0 = std::max(0, std::min(i0, total - n)); // an empty range near the end takes its samples from inside the IR

    juce::AudioBuffer<float> trimmed(irChannels, n);
    trimmed.clear();
    // Only the first two channels are copied; any others stay zero.
    for (int c = 0; c < std::min(irChannels, 2); ++c)
        trimmed.copyFrom(c, 0, source, c, i0, std::min(n, total - i0));

    if (exitRequested())
        return abandon();

    // Onset filter over the first samples.
    if (s.onsetEnabled)
    {
        onsetFilter.setSampleRate(sampleRate);
        // The filter starts from cleared state each time, so one rebuild does not carry into the
        // next.
        onsetFilter.reset(false);
        onsetFilter.setCutoffImmediately(s.onsetCutoff, false);
        onsetFilter.updateCoefficients();

        // The onset length is clamped to 0..n.
        const int count = std::min(std::max(0, s.onsetLength), n);
        float* left = trimmed.getWritePointer(0);
        float* right = irChannels > 1 ? trimmed.getWritePointer(1) : nullptr;
        for (int j = 0; j < count; ++j)
        {
            left[j] = onsetFilter.processSampleUnsmoothed(left[j], 0);
            if (right != nullptr)
                right[j] = onsetFilter.processSampleUnsmoothed(right[j], 1);
        }
    }

    // Stretch: factor 0.5 at stretch 1 up to 8 at stretch 0.
    juce::AudioBuffer<float> stretched;
    int m = n;
    // An exact 0.5 copies the trimmed response unchanged.
    if (stretch == 0.5f)
    {
        stretched.makeCopyOf(trimmed);
    }
    else
    {
        // Stretch 1 gives factor 0.5, 0.75 gives 0.75, 0.25 gives 4.5 and 0 gives 8. The ratio is
        // 1 / factor, so with factor 4.5 a 1000-sample response becomes 4500 samples, scaled by
        // about 0.222.
        const float factor = stretch > 0.5f ? 1.5f - stretch : 1.0f + 14.0f * (0.5f - stretch);
        const double ratio = irSampleRate / (static_cast<double>(factor) * irSampleRate);
        m = static_cast<int>(std::ceil(static_cast<double>(n) / ratio));
        stretched.setSize(irChannels, m);
        stretched.clear();
        interpolatorL.reset();
        interpolatorL.process(ratio, trimmed.getReadPointer(0), stretched.getWritePointer(0), m, n, 0);
        if (irChannels > 1)
        {
            interpolatorR.reset();
            interpolatorR.process(ratio, trimmed.getReadPointer(1), stretched.getWritePointer(1), m, n, 0);
        }
        stretched.applyGain(static_cast<float>(ratio));
    }

    if (exitRequested())
        return abandon();

    // Reversing before the fades makes them act on the reversed response.
    if (s.reverse)
        stretched.reverse(0, m);

    // From the settings read above, not from fadeSettings, which a setter may be changing meanwhile.
    FadeSettings fades;
    fades.set(s.fadeIn, s.fadeInShape, s.fadeOut, s.fadeOutShape, kFadeRangeDb);
    fades.applyFades(stretched, m);

    if (exitRequested())
        return abandon();

    // Built in a buffer of its own: the response in use may be shared with other engines.
    juce::AudioBuffer<float> prepared;
    // Converted to the engine rate only after the steps above, which work on the response at its
    // own rate.
    resample(stretched, prepared, irSampleRate, sampleRate);

    if (gain != 1.0f)
        prepared.applyGain(gain);
    if (s.invert)
        prepared.applyGain(-1.0f);

    if (exitRequested())
        return abandon();

    const int length = prepared.getNumSamples();
    float* left = prepared.getWritePointer(0);
    // For a mono response right points at channel 0, but then only left is filtered.
    float* right = prepared.getWritePointer(irChannels > 1 ? 1 : 0);

    if (s.eqEnabled)
    {
        const int type = filterTypeForEq(s.eqType);
        // Odd EQ types run the response through both filters in series.
        const bool twoStages = (s.eqType % 2) != 0;

        // Both filters get the same settings and cleared state.
        for (auto* filter : {&eqFilter1, &eqFilter2})
        {
            filter->setSampleRate(sampleRate);
            if (type >= 0)
                filter->setType(type);
            filter->reset(false);
            filter->setCutoffImmediately(s.eqCutoff, false);
            filter->setResonanceImmediately(s.eqResonance, false);
            filter->updateCoefficients();
        }

        auto filterChannel = [&](float* data, int channel)
        {
            for (int i = 0; i < length; ++i)
            {
                float y = eqFilter1.processSampleUnsmoothed(data[i], channel);
                if (twoStages)
                    y = eqFilter2.processSampleUnsmoothed(y, channel);
                data[i] = y;
            }
        };

        filterChannel(left, 0);
        if (irChannels > 1)
            filterChannel(right, 1);
    }

    if (exitRequested())
        return abandon();

    // Published only after every step, so a preparation abandoned before this point leaves the
    // previous response in place.
    resampledIR = ResponseCache::share(std::move(prepared));
    spareL.reset();
    spareR.reset();
    rebuildConvolvers();

    if (exitRequested())
        return abandon();

    irLoaded = true;
    preparationDone = true;
    sendChangeMessage();
}

void ConvolverEngine::convolveChunk(juce::AudioBuffer<float>& buffer, int start, int count, bool convolve)
{
    float* wetLeft = wetBuffer.getWritePointer(0);
    float* wetRight = wetBuffer.getWritePointer(1);
    float* left = buffer.getWritePointer(0) + start;
    float* right = buffer.getWritePointer(1) + start;

    // When not convolving, the dry input is copied to wetBuffer, so the block passes through with
    // only the output gain.
    if (convolve)
    {
        convolverL->process(left, wetLeft, count);
        convolverR->process(right, wetRight, count);
    }
    else
    {
        juce::FloatVectorOperations::copy(wetLeft, left, count);
        juce::FloatVectorOperations::copy(wetRight, right, count);
    }

    // Without a ramp in progress the gain is constant, so one vector multiply serves the chunk;
    // during a ramp each sample takes its own step. Either way the output replaces the input
    // rather than adding to it.
    if (!outputGain.isActive())
    {
        const float gain = outputGain.getNext();
        juce::FloatVectorOperations::multiply(left, wetLeft, gain, count);
        juce::FloatVectorOperations::multiply(right, wetRight, gain, count);
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        const float gain = outputGain.getNext();
        left[i] = gain * wetLeft[i];
        right[i] = gain * wetRight[i];
    }
}

void ConvolverEngine::process(juce::AudioBuffer<float>& buffer, std::int32_t numSamples)
{
    // An unload swaps in the prepared empty convolvers and leaves this block's audio untouched.
    if (unloadRequested.load() != 0)
    {
        // The replacements were built by unloadImpulseResponse; the old convolvers are released off this thread.
        if (spareL != nullptr && spareR != nullptr)
        {
            std::swap(convolverL, spareL);
            std::swap(convolverR, spareR);
        }
        unloadRequested = 0;
        return;
    }

    // With nothing loaded, or fewer than two channels, audio passes unchanged.
    if (!irLoaded.load() || buffer.getNumChannels() < 2)
        return;

    numSamples = std::min(numSamples, buffer.getNumSamples());

    std::int32_t s = state.load();
    // The timer's request takes effect only from idle; otherwise it is dropped.
    if (rebuildAsked.exchange(false) && s == idle)
        s = rebuildRequested;

    // States follow the order rebuildRequested, fadingOut, preparing, fadingIn, idle, and several
    // can pass in one block when their conditions already hold.
    if (s == rebuildRequested)
    {
        // A preparation still running is aborted, and the fade-out gives it time to stop.
        if (!preparationJob.isDone())
            abortRequested = true;
        fadeOutRamp.restart();
        s = fadingOut;
    }

    // The job is posted only once the output has faded out and any previous job has finished. The
    // convolvers are cleared so no old tail sounds after the fade-in, and resetting timerTicks
    // restarts the timer's count.
    if (s == fadingOut && fadeOutRamp.isFinished() && preparationJob.isDone())
    {
        convolverL->reset();
        convolverR->reset();
        timerTicks = 0;

        if (isThreadRunning())
        {
            preparationDone = false;
            abortRequested = false;
            preparationJob.post();
        }
        s = preparing;
    }

    if (s == preparing && preparationDone.load() && preparationJob.isDone())
    {
        fadeInRamp.restart();
        s = fadingIn;
    }

    if (s == fadingIn && fadeInRamp.isFinished())
        s = idle;

    state = s;

    if (numSamples > 0)
    {
        const bool convolve = preparationDone.load() && convolverL != nullptr && convolverR != nullptr &&
                              convolverL->isReady() && convolverR->isReady();
        const int chunkLength = wetBuffer.getNumSamples();

        for (int start = 0; start < numSamples; start += chunkLength)
            convolveChunk(buffer, start, std::min(chunkLength, numSamples - start), convolve);

        // The fade-out ramp also covers preparing, holding the output at its floor of 0 until the
        // new response is ready.
        if (s == fadingOut || s == preparing)
            fadeOutRamp.apply(buffer, 0, numSamples);
        else if (s == fadingIn)
            fadeInRamp.apply(buffer, 0, numSamples);
    }

    std::int32_t countdown = rebuildCountdown.load();
    // A new request replaces any countdown in progress, so quick successive changes lead to one
    // rebuild.
    if (const auto requested = requestedCountdown.exchange(kNoRebuild); requested != kNoRebuild)
        countdown = requested;

    // The countdown runs only while idle, by the block's sample count. Example: 480 samples with
    // 256-sample blocks reach 224 and then -32, so the rebuild is requested in the second block.
    if (s == idle && countdown > 0)
        countdown -= std::max(0, numSamples);

    if (countdown <= 0 && countdown != kNoRebuild)
    {
        // With a preparation running, it is aborted and the countdown rearmed for kRearmSeconds.
        // Otherwise the request is stored in state for the next block, overwriting the state set
        // above.
        if (!preparationJob.isDone())
        {
            abortRequested = true;
            countdown = static_cast<std::int32_t>(kRearmSeconds * sampleRate);
        }
        else
        {
            countdown = kNoRebuild;
            state = rebuildRequested;
        }
    }

    rebuildCountdown = countdown;
}

ImpulseResponseSettings ConvolverEngine::getSettings() const
{
    // The mutex guards settings between the setters and the preparation, which copies them at its
    // start.
    const std::lock_guard<std::mutex> lock(settingsMutex);
    return settings;
}

void ConvolverEngine::storeSettings(const ImpulseResponseSettings& newSettings)
{
    {
        const std::lock_guard<std::mutex> lock(settingsMutex);
        settings = newSettings;
    }
    fadeSettings.set(newSettings.fadeIn, newSettings.fadeInShape, newSettings.fadeOut, newSettings.fadeOutShape,
                     kFadeRangeDb);
}

void ConvolverEngine::scheduleRebuild(float stretch)
{
    settingsDirty = true;
    // Example at 48 kHz: 480 samples before the rebuild, 768 when stretch is below 0.5, and 24000
    // more while a preparation is still running.
    const double lead = stretch < 0.5f ? 0.016 : 0.01;
    auto countdown = static_cast<std::int32_t>(sampleRate * lead);
    if (!preparationJob.isDone())
        countdown += static_cast<std::int32_t>(0.5 * sampleRate);

    // The worker is started before the countdown is handed to process.
    ensureWorkerStarted();
    requestedCountdown = countdown;
}

void ConvolverEngine::setSettings(const ImpulseResponseSettings& newSettings, bool force)
{
    if (!irLoaded.load())
        return;

    // Nothing changes while no response is loaded.
    if (force || settingsDiffer(newSettings, getSettings()))
    {
        storeSettings(newSettings);
        scheduleRebuild(newSettings.stretch);
        return;
    }

    // With no change, a change message goes out only if an earlier change is still marked dirty,
    // and the mark is then cleared.
    if (settingsDirty.load())
        sendChangeMessage();
    settingsDirty = false;
}

void ConvolverEngine::setSettings(float gain, float stretch, float trimStart, float trimEnd, float fadeIn,
                                  float fadeInShape, float fadeOut, float fadeOutShape, bool reverse, bool invert,
                                  bool eqEnabled, std::int32_t eqType, float eqCutoff, float eqResonance,
                                  bool onsetEnabled, std::int32_t onsetLength, float onsetCutoff, bool force)
{
    setSettings(makeSettings(gain, stretch, trimStart, trimEnd, fadeIn, fadeInShape, fadeOut, fadeOutShape, reverse,
                             invert, eqEnabled, eqType, eqCutoff, eqResonance, onsetEnabled, onsetLength, onsetCutoff),
                force);
}

void ConvolverEngine::setOnsetFilter(bool force, bool onsetEnabled, std::int32_t onsetLength, float onsetCutoff)
{
    if (!irLoaded.load())
        return;

    auto updated = getSettings();
    // Only the onset fields change; length and cutoff count only when onset is on in both the old
    // and new settings.
    const bool changed = updated.onsetEnabled != onsetEnabled ||
                         (onsetEnabled && updated.onsetEnabled &&
                          (updated.onsetLength != onsetLength || updated.onsetCutoff != onsetCutoff));

    if (force || changed)
    {
        updated.onsetEnabled = onsetEnabled;
        updated.onsetLength = onsetLength;
        updated.onsetCutoff = onsetCutoff;
        storeSettings(updated);
        scheduleRebuild(updated.stretch);
        return;
    }

    if (settingsDirty.load())
        sendChangeMessage();
    settingsDirty = false;
}

void ConvolverEngine::unloadImpulseResponse()
{
    if (!irLoaded.load())
        return;

    // irLoaded is cleared first, so the audio thread stops convolving at once.
    irLoaded = false;
    stopPreparation();
    if (!acquireBusy(false))
        return;

    // The empty convolvers are built here, off the audio thread. process swaps them in, and the
    // old ones stay in the spares until a later rebuild drops them.
    spareL = std::make_unique<Convolver>();
    spareR = std::make_unique<Convolver>();
    juce::AudioBuffer<float> silence(2, 1);
    silence.clear();
    resampledIR = ResponseCache::share(std::move(silence));
    releaseBusy();
    // Set only after both spares exist, so process finds a complete pair to swap in.
    unloadRequested = 1;
    sendChangeMessage();
}

void ConvolverEngine::finishPreparation() noexcept
{
    preparationDone = true;
    busy = false;
}

void ConvolverEngine::run()
{
    while (preparationJob.waitForJob())
    {
        // The preparation runs only while it holds busy, so it does not overlap a load or an
        // unload.
        if (acquireBusy(true))
        {
            processImpulseResponse(true);
            releaseBusy();
        }
        else
        {
            preparationDone = true; // abandoned
        }
        preparationJob.finish();
    }
}

void ConvolverEngine::timerCallback()
{
    const auto ticks = timerTicks.load();

    // The first two ticks only count. From the third on, the timer asks for one rebuild and stops
    // as soon as the engine is idle; while it is not idle, the count is held at 3 and the next
    // tick tries again.
    if (ticks < 2)
    {
        timerTicks = ticks + 1;
    }
    else if (state.load() == idle)
    {
        ensureWorkerStarted();
        rebuildAsked = true;
        stopTimer();
        timerTicks = ticks + 1;
    }
    else
    {
        timerTicks = 3;
    }
}
} // namespace orvane
