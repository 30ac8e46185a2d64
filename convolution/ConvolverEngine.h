#pragma once

#include "convolution/Convolver.h"
#include "convolution/FadeSettings.h"
#include "convolution/ImpulseResponseSettings.h"
#include "convolution/ResponseCache.h"
#include "dsp/LinearRamp.h"
#include "dsp/LockFreeJobHandOver.h"
#include "dsp/StateVariableFilter.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace orvane
{
// Head partition length for a host block: the block rounded up to a power of two, at least kMinHeadBlockSize. Each
// convolver call transforms its partly filled partition, so a head longer than the block adds no latency, while the
// head and middle stages read 4 T spectrum values (T >= 8192) once per head partition: halving the head doubles what
// every sample costs.
constexpr std::int32_t kMinHeadBlockSize = 128;
std::int32_t headBlockSizeForHostBlock(double blockSize) noexcept;

// Stereo convolution with an impulse response read from a WAV or AIFF image in memory. A load normalises and
// resamples the response and builds one zero-latency convolver per channel on the calling thread. The normalised and
// the prepared response and the convolvers' response spectra are held by the process's ResponseCache: engines that
// load the same response share them, and a preparation builds new ones rather than changing shared ones. When reshaping
// settings change, process fades the output out, the "ConvolverEngineParameters" thread rebuilds the response
// (trim, onset filter, stretch, reverse, fades, resample, gain, polarity, equaliser) and the output fades back in.
//
// Threads: only process (the audio thread) writes `state` and `rebuildCountdown`; the setters and the timer post
// requests that process takes at its next call. process hands the preparation to the engine thread through a
// lock-free job hand-over and never waits for it. `busy` is a try-lock (compare-and-swap) that keeps loads, unloads
// and preparations apart; a load or an unload first stops a running preparation and waits until it has stopped.
class ConvolverEngine : public juce::Timer, public juce::Thread, public juce::ChangeBroadcaster
{
public:
    enum State : std::int32_t
    {
        idle = -1,
        rebuildRequested = 0,
        fadingOut = 1,
        preparing = 2,
        fadingIn = 3
    };

    ConvolverEngine();
    ~ConvolverEngine() override;

    void loadImpulseResponseFromMemory(const void* data, std::uint64_t size, std::int32_t fadeInSamples,
                                       bool usePipeline, double sampleRate, double blockSize, float normalisationGain,
                                       float gain, float stretch, float trimStart, float trimEnd, float fadeIn,
                                       float fadeInShape, float fadeOut, float fadeOutShape, bool reverse, bool invert,
                                       bool eqEnabled, std::int32_t eqType, float eqCutoff, float eqResonance,
                                       bool onsetEnabled, std::int32_t onsetLength, float onsetCutoff);
    void loadImpulseResponseFromMemory(const void* data, std::uint64_t size, std::int32_t fadeInSamples,
                                       const ImpulseResponseSettings& settings, double sampleRate, double blockSize,
                                       float normalisationGain);

    void loadImpulseResponse(const juce::AudioBuffer<float>& ir, double irSampleRate, std::int32_t fadeInSamples,
                             bool usePipeline, double sampleRate, double blockSize, float normalisationGain, float gain,
                             float stretch, float trimStart, float trimEnd, float fadeIn, float fadeInShape,
                             float fadeOut, float fadeOutShape, bool reverse, bool invert, bool eqEnabled,
                             std::int32_t eqType, float eqCutoff, float eqResonance, bool onsetEnabled,
                             std::int32_t onsetLength, float onsetCutoff);
    void loadImpulseResponse(const juce::AudioBuffer<float>& ir, std::int32_t fadeInSamples,
                             const ImpulseResponseSettings& settings, double irSampleRate, double sampleRate,
                             double blockSize, float normalisationGain, bool usePipeline = true);

    // Replaces channels 0 and 1 of the buffer with their convolution times the output gain. Audio thread only.
    void process(juce::AudioBuffer<float>& buffer, std::int32_t numSamples);

    void setSettings(const ImpulseResponseSettings& newSettings, bool force);
    void setSettings(float gain, float stretch, float trimStart, float trimEnd, float fadeIn, float fadeInShape,
                     float fadeOut, float fadeOutShape, bool reverse, bool invert, bool eqEnabled, std::int32_t eqType,
                     float eqCutoff, float eqResonance, bool onsetEnabled, std::int32_t onsetLength, float onsetCutoff,
                     bool force);
    void setOnsetFilter(bool force, bool onsetEnabled, std::int32_t onsetLength, float onsetCutoff);
    void storeSettings(const ImpulseResponseSettings& newSettings);
    void unloadImpulseResponse();
    void markUnloaded() noexcept { irLoaded = false; }
    void finishPreparation() noexcept;

    void run() override;
    void timerCallback() override;

    State getState() const noexcept { return static_cast<State>(state.load()); }
    bool isImpulseResponseLoaded() const noexcept { return irLoaded.load(); }
    bool isPreparationDone() const noexcept { return preparationDone.load(); }
    bool isPreparing() const noexcept { return !preparationJob.isDone(); }
    std::int32_t getHeadBlockSize() const noexcept { return headBlockSize; }
    std::int32_t getTailBlockSize() const noexcept { return tailBlockSize; }
    // The countdown a setter asked for until process takes it, then the running one.
    std::int32_t getRebuildCountdown() const noexcept
    {
        const auto requested = requestedCountdown.load();
        return requested != kNoRebuild ? requested : rebuildCountdown.load();
    }
    int getWetBufferLength() const noexcept { return wetBuffer.getNumSamples(); }
    const juce::AudioBuffer<float>& getResampledImpulseResponse() const noexcept { return *resampledIR; }
    const Convolver* getConvolver(int channel) const noexcept { return (channel == 0 ? convolverL : convolverR).get(); }
    ImpulseResponseSettings getSettings() const;
    const FadeSettings& getFadeSettings() const noexcept { return fadeSettings; }

    // Wet level; the owner sets its target.
    LinearRamp outputGain;

private:
    static constexpr std::int32_t kNoRebuild = -9999999;

    struct FadeRamp
    {
        float step = 0.01f;
        float gain = 1.0f;
        float floor = 0.0f;
        std::int32_t falling = 0;

        bool isFinished() const noexcept { return falling != 0 ? gain <= floor : gain >= 1.0f; }
        void restart() noexcept { gain = falling != 0 ? 1.0f : floor; }
        void apply(juce::AudioBuffer<float>& buffer, int start, int count) noexcept;
    };

    // Normalises the response in place and keeps it as the source of every preparation.
    void loadPrepared(juce::AudioBuffer<float> normalised, double newIrSampleRate, std::int32_t fadeInSamples,
                      bool usePipeline, double newSampleRate, double blockSize, float normalisationGain,
                      const ImpulseResponseSettings& newSettings);
    // The preparation; the caller holds `busy`.
    void processImpulseResponse(bool onEngineThread);
    void resample(const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, double fromRate,
                  double toRate);
    // Builds both convolvers from resampledIR: a mono response feeds both.
    void rebuildConvolvers();
    // Takes `busy`, polling 110 ms at most 15 times; the engine thread gives up early when asked to stop.
    bool acquireBusy(bool onEngineThread);
    void releaseBusy() noexcept { busy = false; }
    bool preparationShouldStop() const;
    // Asks a running preparation to stop at its next exit check and waits until it has.
    void stopPreparation();
    void ensureWorkerStarted();
    void scheduleRebuild(float stretch);
    void convolveChunk(juce::AudioBuffer<float>& buffer, int start, int count, bool convolve);

    std::atomic<std::int32_t> unloadRequested{0};
    std::atomic<std::int32_t> rebuildCountdown{kNoRebuild};   // written by process only
    std::atomic<std::int32_t> state{idle};                    // written by process only (and by loads, outside it)
    std::atomic<std::int32_t> requestedCountdown{kNoRebuild}; // a setter's countdown, taken by process
    std::atomic<bool> rebuildAsked{false};                    // the timer's request, taken by process
    FadeRamp fadeInRamp;
    FadeRamp fadeOutRamp;
    double sampleRate = 44100.0;
    double irSampleRate = 44100.0;
    std::int32_t irChannels = 0;
    std::int32_t irLength = 0;
    std::int32_t headBlockSize = 256;
    std::int32_t tailBlockSize = 512;
    SharedResponse sourceIR;
    SharedResponse resampledIR;
    juce::AudioBuffer<float> wetBuffer{2, 4096};
    juce::AudioBuffer<float> loadedIR;
    std::atomic<bool> irLoaded{false};
    std::atomic<bool> preparationDone{false};
    std::atomic<bool> settingsDirty{true};
    std::unique_ptr<Convolver> convolverL;
    std::unique_ptr<Convolver> convolverR;
    std::unique_ptr<Convolver> spareL; // handed to process by an unload, so the audio thread never allocates
    std::unique_ptr<Convolver> spareR;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioFormatManager formatManager;
    juce::LagrangeInterpolator interpolatorL;
    juce::LagrangeInterpolator interpolatorR;
    FadeSettings fadeSettings;
    StateVariableFilter eqFilter1;
    StateVariableFilter eqFilter2;
    StateVariableFilter onsetFilter;
    ImpulseResponseSettings settings;
    mutable std::mutex settingsMutex; // message and engine threads only
    std::atomic<std::int32_t> timerTicks{0};
    std::atomic<bool> busy{false};
    std::int32_t minTailBlockSize = 8192;
    // The engine thread sleeps between preparations; process hands it a job without starting a thread or locking.
    LockFreeJobHandOver preparationJob;
    std::atomic<bool> abortRequested{false};

    JUCE_DECLARE_NON_COPYABLE(ConvolverEngine)
};
} // namespace orvane
