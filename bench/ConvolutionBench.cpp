// Convolution of the embedded 6 s stereo spring response at 48 kHz with zero latency.
//
// BM_ConvolutionAgainstZita runs our three-stage convolver (tail on its background threads) and zita-convolver
// (Debian libzita-convolver; its later partitions on its own threads) in alternating rounds in one process, one
// instrument alive at a time, unpaced (blocks back to back) and paced (the audio thread sleeps to each block's
// deadline, as a host's does, first-in-first-out where the system allows: audio_realtime 1). Counters:
//   total_ratio      CPU of every thread each one runs, per frame, ours / zita (target: at most 0.8)
//   audio_ratio      the audio thread's CPU per frame, ours / zita
//   *_total_ns       CPU per stereo frame, all threads;   *_audio_ns  the audio thread alone, inside its blocks
//   *_p999_pct       99.9th percentile of the audio thread's wall time per block, % of the block period
//                    (target for ours: under 10 at block 64 paced); *_p999_cpu_pct the same for its CPU time
//   *_median_us      median wall time of a block on the audio thread
// zita's smallest partition is 64 samples: at block 32 it runs with 32 samples of latency, ours with none.
// The machine may be shared: compare the ratios, which come from one run, and repeat the run.
//
// BM_ConvolutionJuce* measure juce::dsp::Convolution (uniform, and non-uniform with a 2048-sample head) alone.

#include "InstrumentCpuClock.h"
#include "convolution/Convolver.h"
#include "convolution/ConvolverEngine.h"

#include "BinaryData.h"

#include <JuceHeader.h>
#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr double kWarmUpSeconds = 1.0;
constexpr int kZitaMaxPartition = 8192;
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

double wallSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void sleepUntil(double deadlineSeconds)
{
    timespec t{};
    t.tv_sec = static_cast<time_t>(deadlineSeconds);
    t.tv_nsec = static_cast<long>((deadlineSeconds - static_cast<double>(t.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0)
    {
    }
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    const auto index = std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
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
    OursStereo(int newBlockSize, bool /*pacedRun*/)
        : blockSize(newBlockSize)
    {
        const auto& ir = springResponse();
        const int head = orvane::headBlockSizeForHostBlock(blockSize);
        const int tail = std::max(8192, 2 * head);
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
                            minPartition, kZitaMaxPartition, kZitaDensityStereo);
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

struct Totals
{
    double totalCpu = 0.0, audioCpu = 0.0;
    std::int64_t frames = 0;
    std::vector<double> blockWall, blockCpu;
    bool realtime = true;

    void report(benchmark::State& state, const std::string& name, double periodSeconds) const
    {
        state.counters[name + "_total_ns"] = 1e9 * totalCpu / static_cast<double>(frames);
        state.counters[name + "_audio_ns"] = 1e9 * audioCpu / static_cast<double>(frames);
        state.counters[name + "_p999_pct"] = 100.0 * percentile(blockWall, 0.999) / periodSeconds;
        state.counters[name + "_p999_cpu_pct"] = 100.0 * percentile(blockCpu, 0.999) / periodSeconds;
        state.counters[name + "_median_us"] = 1e6 * percentile(blockWall, 0.5);
    }
};

// Makes the instrument (its threads counted from here), warms it up, then runs seconds of audio.
template <typename Instrument> void runRound(Totals& totals, int blockSize, double seconds, bool paced)
{
    const bench::InstrumentCpuClock clock;
    Instrument instrument(blockSize, paced);
    // After the instrument: the threads it starts must not inherit the audio thread's scheduling.
    const RealtimeAudioThread realtime(paced);
    totals.realtime = totals.realtime && (realtime.isRealtime() || !paced);
    const auto input = makeInput(blockSize);
    juce::AudioBuffer<float> output(2, blockSize);
    const double periodSeconds = blockSize / kSampleRate;

    for (int b = 0; b < static_cast<int>(kWarmUpSeconds / periodSeconds); ++b)
        instrument.process(input, output);

    const int blocks = static_cast<int>(seconds / periodSeconds);
    totals.blockWall.reserve(totals.blockWall.size() + static_cast<std::size_t>(blocks));
    totals.blockCpu.reserve(totals.blockCpu.size() + static_cast<std::size_t>(blocks));

    const auto start = clock.read();
    double deadline = wallSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        if (paced)
        {
            deadline += periodSeconds;
            sleepUntil(deadline);
        }
        const double wallStart = wallSeconds();
        const double cpuStart = bench::callingThreadCpuSeconds();
        instrument.process(input, output);
        benchmark::DoNotOptimize(output.getReadPointer(0));
        totals.blockCpu.push_back(bench::callingThreadCpuSeconds() - cpuStart);
        const double wallEnd = wallSeconds();
        totals.blockWall.push_back(wallEnd - wallStart);
        // A host that falls more than a period behind starts its schedule again rather than bursting.
        if (paced && wallEnd > deadline + periodSeconds)
            deadline = wallEnd;
    }
    const auto end = clock.read();

    // The audio thread is charged for its blocks only, not for sleeping and waking between them (the same for both,
    // and on a virtual machine far more than the blocks themselves); the instrument's own threads for everything.
    double blocksCpu = 0.0;
    for (auto b = totals.blockCpu.size() - static_cast<std::size_t>(blocks); b < totals.blockCpu.size(); ++b)
        blocksCpu += totals.blockCpu[b];
    totals.audioCpu += blocksCpu;
    totals.totalCpu += blocksCpu + (end.totalSeconds - end.audioSeconds) - (start.totalSeconds - start.audioSeconds);
    totals.frames += static_cast<std::int64_t>(blocks) * blockSize;
}

void BM_ConvolutionAgainstZita(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    const bool paced = state.range(1) != 0;
    // Paced: 60 s of audio for each at block 64 (the percentile target's run), 20 s at the others, in four rounds;
    // unpaced: 40 s each, in eight rounds.
    const int rounds = paced ? 4 : 8;
    const double secondsPerRound = paced ? (blockSize == kPercentileBlockSize ? 15.0 : 5.0) : 5.0;
    const double periodSeconds = blockSize / kSampleRate;

    Totals ours, zita;
    for (auto _ : state)
        for (int round = 0; round < rounds; ++round)
        {
            runRound<OursStereo>(ours, blockSize, secondsPerRound, paced);
            runRound<ZitaStereo>(zita, blockSize, secondsPerRound, paced);
        }

    ours.report(state, "ours", periodSeconds);
    zita.report(state, "zita", periodSeconds);
    state.counters["audio_realtime"] = ours.realtime && zita.realtime ? 1.0 : 0.0;
    state.counters["total_ratio"] = ours.totalCpu / zita.totalCpu;
    state.counters["audio_ratio"] = ours.audioCpu / zita.audioCpu;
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

template <int HeadSize> struct JuceStereoWithHead : JuceStereo
{
    JuceStereoWithHead(int newBlockSize, bool /*pacedRun*/)
        : JuceStereo(newBlockSize, HeadSize)
    {
    }
};

template <int HeadSize> void BM_ConvolutionJuce(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    Totals totals;
    for (auto _ : state)
        runRound<JuceStereoWithHead<HeadSize>>(totals, blockSize, 8.0, false);
    totals.report(state, "juce", blockSize / kSampleRate);
}
} // namespace

BENCHMARK(BM_ConvolutionAgainstZita)
    ->ArgNames({"block", "paced"})
    ->ArgsProduct({{32, 64, 128, 256, 512, 1024}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_TEMPLATE(BM_ConvolutionJuce, 0)->RangeMultiplier(2)->Range(32, 1024)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_TEMPLATE(BM_ConvolutionJuce, 2048)
    ->RangeMultiplier(2)
    ->Range(32, 1024)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
