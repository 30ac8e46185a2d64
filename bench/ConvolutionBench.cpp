// Convolution of the embedded 6 s stereo spring response at 48 kHz with zero latency.
//
// BM_ConvolutionAgainstZita runs our three-stage convolver (tail on its background threads) and zita-convolver
// (Debian libzita-convolver; its later partitions on its own threads) by turns in one thread (see ByTurns.h), both
// alive throughout, unpaced (blocks back to back) and paced (each block waits for its deadline, as a host's audio
// thread does, first-in-first-out where the system allows: audio_realtime 1). A round is 8192 frames of each, the
// longest partition of either. Both are built and run with flush-to-zero and denormals-are-zero set, as our processor
// sets them; threads start in the mode of the thread that starts them, so zita's run in it too. Counters besides the
// by-turns ones (ours / zita):
//   vs_peer          ratio of totals, all threads (target: at most 0.8); audio_vs_peer the audio thread alone
//   ftz_daz, peer_ftz_daz   1 when each side was built and every block ran with FTZ and DAZ set
//   output_difference       largest difference between the two outputs' last blocks, relative to zita's peak
//   *_p999_pct       paced: 99.9th percentile of the audio thread's wall time per block, % of the block period
//                    (target for ours: under 10 at block 64); *_p999_cpu_pct the same for its CPU time
//   *_median_us      paced: median wall time of a block on the audio thread
// zita's smallest partition is 64 samples: at block 32 it runs with 32 samples of latency, ours with none (the input
// repeats every block, so the outputs still match).
//
// BM_ConvolutionJuce* measure juce::dsp::Convolution (uniform, and non-uniform with a 2048-sample head) alone.

#include "ByTurns.h"
#include "FloatModeTally.h"
#include "InstrumentCpuClock.h"
#include "convolution/Convolver.h"
#include "convolution/ConvolverEngine.h"

#include "BinaryData.h"

#include <JuceHeader.h>
#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr double kWarmUpSeconds = 1.0;
constexpr int kLongestPartition = 8192;    // either side's, and a round's frames of each
constexpr float kZitaDensityStereo = 0.5f; // two of four input/output pairs carry a response
constexpr int kPercentileBlockSize = 64;

const juce::AudioBuffer<float>& springResponse()
{
    static const juce::AudioBuffer<float> ir = []
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource("Coilwave_stereo_wav", size);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader(
            format.createReaderFor(new juce::MemoryInputStream(data, static_cast<size_t>(size), false), true));
        juce::AudioBuffer<float> buffer(2, static_cast<int>(reader->lengthInSamples));
        reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }();
    return ir;
}

juce::AudioBuffer<float> makeInput(int blockSize)
{
    juce::AudioBuffer<float> input(2, blockSize);
    juce::Random random(1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);
    return input;
}

// A paced run's audio thread is scheduled as a host's is, first-in-first-out above every ordinary thread, where the
// system allows it; otherwise a loaded machine's preemptions, not the instruments, set the percentiles.
class RealtimeAudioThread
{
public:
    explicit RealtimeAudioThread(bool wanted)
    {
        if (!wanted || pthread_getschedparam(pthread_self(), &oldPolicy, &oldParameters) != 0)
            return;
        sched_param parameters{};
        parameters.sched_priority = kAudioThreadPriority;
        realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) == 0;
    }

    ~RealtimeAudioThread()
    {
        if (realtime)
            pthread_setschedparam(pthread_self(), oldPolicy, &oldParameters);
    }

    bool isRealtime() const noexcept { return realtime; }

private:
    static constexpr int kAudioThreadPriority = 70;
    bool realtime = false;
    int oldPolicy = SCHED_OTHER;
    sched_param oldParameters{};
};

// Our convolver, one per channel, as the spring uses it.
struct OursStereo
{
    explicit OursStereo(int newBlockSize)
        : blockSize(newBlockSize)
    {
        const auto& ir = springResponse();
        const int head = orvane::headBlockSizeForHostBlock(blockSize);
        const int tail = std::max(kLongestPartition, 2 * head);
        left.init(head, tail, ir.getReadPointer(0), ir.getNumSamples());
        right.init(head, tail, ir.getReadPointer(1), ir.getNumSamples());
    }

    void process(const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
    {
        left.process(input.getReadPointer(0), output.getWritePointer(0), blockSize);
        right.process(input.getReadPointer(1), output.getWritePointer(1), blockSize);
    }

    int blockSize;
    orvane::Convolver left, right;
};

struct ZitaStereo
{
    ZitaStereo(int newBlockSize, bool pacedRun)
        : blockSize(newBlockSize)
        , paced(pacedRun)
    {
        const auto& ir = springResponse();
        // Without this zita stops its background partitions for good after five late blocks.
        convolver.set_options(Convproc::OPT_LATE_CONTIN);
        const auto minPartition = static_cast<uint32_t>(std::max<int>(Convproc::MINPART, blockSize));
        convolver.configure(2, 2, static_cast<uint32_t>(ir.getNumSamples()), static_cast<uint32_t>(blockSize),
                            minPartition, kLongestPartition, kZitaDensityStereo);
        for (uint32_t c = 0; c < 2; ++c)
            convolver.impdata_create(c, c, 1, const_cast<float*>(ir.getReadPointer(static_cast<int>(c))), 0,
                                     ir.getNumSamples());
        convolver.start_process(0, SCHED_OTHER);
    }

    ~ZitaStereo()
    {
        convolver.stop_process();
        while (!convolver.check_stop())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        convolver.cleanup();
    }

    void process(const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n(input.getReadPointer(c), blockSize, convolver.inpdata(static_cast<uint32_t>(c)));
        // Unpaced, each block waits for the background partitions it needs, as ours does; paced, zita runs as a
        // host runs it and never waits.
        convolver.process(!paced);
        for (int c = 0; c < 2; ++c)
            std::copy_n(convolver.outdata(static_cast<uint32_t>(c)), blockSize, output.getWritePointer(c));
    }

    int blockSize;
    bool paced;
    Convproc convolver;
};

void reportBlockTimes(benchmark::State& state, const std::string& name, const bench::SideCost& cost,
                      double periodSeconds)
{
    state.counters[name + "_p999_pct"] = 100.0 * bench::quantile(cost.blockWallSeconds, 0.999) / periodSeconds;
    state.counters[name + "_p999_cpu_pct"] = 100.0 * bench::quantile(cost.blockCpuSeconds, 0.999) / periodSeconds;
    state.counters[name + "_median_us"] = 1e6 * bench::quantile(cost.blockWallSeconds, 0.5);
}

// Largest difference between two stereo blocks, relative to the second's peak.
double relativeDifference(const juce::AudioBuffer<float>& ours, const juce::AudioBuffer<float>& reference)
{
    float difference = 0.0f, peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            difference = std::max(difference, std::abs(ours.getSample(c, i) - reference.getSample(c, i)));
            peak = std::max(peak, std::abs(reference.getSample(c, i)));
        }
    return peak > 0.0f ? difference / peak : 1.0;
}

void BM_ConvolutionAgainstZita(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    const bool paced = state.range(1) != 0;

    const juce::ScopedNoDenormals noDenormals;
    bench::FloatModeTally oursMode, zitaMode;

    // Each side's clock keeps the threads that side started, so neither is charged for the other's.
    bench::InstrumentCpuClock zitaClock;
    zitaMode.check();
    ZitaStereo zita(blockSize, paced);
    zitaClock.keepThreadsAliveNow();

    bench::InstrumentCpuClock oursClock;
    oursMode.check();
    OursStereo ours(blockSize);
    oursClock.keepThreadsAliveNow();

    const auto input = makeInput(blockSize);
    juce::AudioBuffer<float> oursOutput(2, blockSize), zitaOutput(2, blockSize);
    for (int block = 0; block < static_cast<int>(kWarmUpSeconds * kSampleRate) / blockSize; ++block)
    {
        ours.process(input, oursOutput);
        zita.process(input, zitaOutput);
    }

    // After both are built: the threads they start must not inherit the audio thread's scheduling.
    const RealtimeAudioThread realtime(paced);

    bench::Contender oursSide{[&]
                              {
                                  oursMode.check();
                                  ours.process(input, oursOutput);
                                  benchmark::DoNotOptimize(oursOutput.getReadPointer(0));
                              },
                              oursClock};
    bench::Contender zitaSide{[&]
                              {
                                  zitaMode.check();
                                  zita.process(input, zitaOutput);
                                  benchmark::DoNotOptimize(zitaOutput.getReadPointer(0));
                              },
                              zitaClock};
    const auto cost =
        bench::timeByTurns(state, {blockSize, kLongestPartition, paced ? kSampleRate : 0.0}, oursSide, zitaSide);

    if (paced)
    {
        reportBlockTimes(state, "ours", cost.ours, blockSize / kSampleRate);
        reportBlockTimes(state, "zita", cost.peer, blockSize / kSampleRate);
        state.counters["audio_realtime"] = realtime.isRealtime() ? 1.0 : 0.0;
    }
    state.counters["ftz_daz"] = oursMode.alwaysFlushed() ? 1.0 : 0.0;
    state.counters["peer_ftz_daz"] = zitaMode.alwaysFlushed() ? 1.0 : 0.0;
    state.counters["output_difference"] = relativeDifference(oursOutput, zitaOutput);
    bench::labelByTurns(state, "ours vs zita");
}

struct JuceStereo
{
    JuceStereo(int newBlockSize, int headSize)
        : blockSize(newBlockSize)
        , convolution(headSize > 0
                          ? std::make_unique<juce::dsp::Convolution>(juce::dsp::Convolution::NonUniform{headSize})
                          : std::make_unique<juce::dsp::Convolution>())
    {
        convolution->prepare({kSampleRate, static_cast<juce::uint32>(blockSize), 2});
        juce::AudioBuffer<float> ir;
        ir.makeCopyOf(springResponse());
        convolution->loadImpulseResponse(std::move(ir), kSampleRate, juce::dsp::Convolution::Stereo::yes,
                                         juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
        // The response is installed asynchronously and cross-faded in: run until it is in place.
        const auto input = makeInput(blockSize);
        juce::AudioBuffer<float> output(2, blockSize);
        for (int attempt = 0; attempt < 2000 && convolution->getCurrentIRSize() != springResponse().getNumSamples();
             ++attempt)
        {
            process(input, output);
            juce::Thread::sleep(1);
        }
    }

    void process(const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
    {
        output.makeCopyOf(input, true);
        juce::dsp::AudioBlock<float> block(output);
        convolution->process(juce::dsp::ProcessContextReplacing<float>(block));
    }

    int blockSize;
    std::unique_ptr<juce::dsp::Convolution> convolution;
};

// Makes the convolution (its threads counted from here), warms it up, then runs seconds of audio back to back.
// Counters: juce_total_ns, CPU per stereo frame, all threads; juce_audio_ns, the audio thread alone.
template <int HeadSize> void BM_ConvolutionJuce(benchmark::State& state)
{
    constexpr double kSecondsPerRun = 8.0;
    const auto blockSize = static_cast<int>(state.range(0));
    double totalSeconds = 0.0, audioSeconds = 0.0;
    std::int64_t frames = 0;

    for (auto _ : state)
    {
        bench::InstrumentCpuClock clock;
        JuceStereo convolution(blockSize, HeadSize);
        const auto input = makeInput(blockSize);
        juce::AudioBuffer<float> output(2, blockSize);
        for (int block = 0; block < static_cast<int>(kWarmUpSeconds * kSampleRate) / blockSize; ++block)
            convolution.process(input, output);

        const int blocks = static_cast<int>(kSecondsPerRun * kSampleRate) / blockSize;
        const auto start = clock.read();
        for (int block = 0; block < blocks; ++block)
        {
            convolution.process(input, output);
            benchmark::DoNotOptimize(output.getReadPointer(0));
        }
        const auto end = clock.read();
        totalSeconds += end.totalSeconds - start.totalSeconds;
        audioSeconds += end.audioSeconds - start.audioSeconds;
        frames += static_cast<std::int64_t>(blocks) * blockSize;
    }

    state.counters["juce_total_ns"] = 1e9 * totalSeconds / static_cast<double>(frames);
    state.counters["juce_audio_ns"] = 1e9 * audioSeconds / static_cast<double>(frames);
}
} // namespace

// Unpaced at least 10 s of rounds; paced 60 rounds of 2 x 8192 frames (about 20 s), 180 at block 64 (about 60 s, the
// percentile target's run).
BENCHMARK(BM_ConvolutionAgainstZita)
    ->ArgNames({"block", "paced"})
    ->ArgsProduct({{32, 64, 128, 256, 512, 1024}, {0}})
    ->MinTime(10.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvolutionAgainstZita)
    ->ArgNames({"block", "paced"})
    ->ArgsProduct({{32, 128, 256, 512, 1024}, {1}})
    ->Iterations(60)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvolutionAgainstZita)
    ->ArgNames({"block", "paced"})
    ->Args({kPercentileBlockSize, 1})
    ->Iterations(180)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ConvolutionJuce, 0)->RangeMultiplier(2)->Range(32, 1024)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_TEMPLATE(BM_ConvolutionJuce, 2048)
    ->RangeMultiplier(2)
    ->Range(32, 1024)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
