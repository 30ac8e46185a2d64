// Convolution cost on the embedded 6 s stereo spring response at 48 kHz with zero latency: the three-stage convolver
// (tail on its background threads) against juce::dsp::Convolution, uniform and non-uniform with a 2048-sample head.
// Counters: total_ns_per_frame is the process CPU time (all threads) per stereo frame, audio_ns_per_frame the calling
// thread's own CPU time, worst_block_fraction the longest block's wall time over the block period and
// worst_block_cpu_fraction the calling thread's CPU time in its most expensive block over the block period (the wall
// figure includes preemption on a busy machine).

#include "convolution/Convolver.h"

#include "BinaryData.h"

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kFramesPerRun = 48000 * 8; // 8 s of audio per measurement

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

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

template <typename ProcessBlock> void measure(benchmark::State& state, int blockSize, ProcessBlock&& processBlock)
{
    const int blocksPerRun = kFramesPerRun / blockSize;
    const double blockPeriodSeconds = blockSize / kSampleRate;
    double worstBlockSeconds = 0.0, worstBlockCpuSeconds = 0.0, totalCpu = 0.0, audioCpu = 0.0;
    std::int64_t frames = 0;

    for (auto _ : state)
    {
        const double processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);

        for (int b = 0; b < blocksPerRun; ++b)
        {
            const double blockCpuStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            const auto start = std::chrono::steady_clock::now();
            processBlock();
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            worstBlockSeconds = std::max(worstBlockSeconds, elapsed.count());
            worstBlockCpuSeconds = std::max(worstBlockCpuSeconds, cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - blockCpuStart);
        }

        totalCpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
        audioCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
        frames += static_cast<std::int64_t>(blocksPerRun) * blockSize;
    }

    state.counters["total_ns_per_frame"] = 1e9 * totalCpu / static_cast<double>(frames);
    state.counters["audio_ns_per_frame"] = 1e9 * audioCpu / static_cast<double>(frames);
    state.counters["worst_block_us"] = 1e6 * worstBlockSeconds;
    state.counters["worst_block_fraction"] = worstBlockSeconds / blockPeriodSeconds;
    state.counters["worst_block_cpu_fraction"] = worstBlockCpuSeconds / blockPeriodSeconds;
}

void BM_ConvolutionOrvane(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    const auto& ir = springResponse();
    orvane::Convolver left, right;
    const int head = blockSize;
    const int tail = std::max(8192, 2 * head);
    left.init(head, tail, ir.getReadPointer(0), ir.getNumSamples());
    right.init(head, tail, ir.getReadPointer(1), ir.getNumSamples());

    const auto input = makeInput(blockSize);
    juce::AudioBuffer<float> output(2, blockSize);

    measure(state, blockSize,
            [&]
            {
                left.process(input.getReadPointer(0), output.getWritePointer(0), blockSize);
                right.process(input.getReadPointer(1), output.getWritePointer(1), blockSize);
                benchmark::DoNotOptimize(output.getReadPointer(0));
            });
}

void runJuce(benchmark::State& state, int headSize)
{
    const auto blockSize = static_cast<int>(state.range(0));
    auto convolution = headSize > 0
                           ? std::make_unique<juce::dsp::Convolution>(juce::dsp::Convolution::NonUniform{headSize})
                           : std::make_unique<juce::dsp::Convolution>();
    convolution->prepare({kSampleRate, static_cast<juce::uint32>(blockSize), 2});

    juce::AudioBuffer<float> ir;
    ir.makeCopyOf(springResponse());
    convolution->loadImpulseResponse(std::move(ir), kSampleRate, juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    const auto input = makeInput(blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    auto processBlock = [&]
    {
        buffer.makeCopyOf(input, true);
        juce::dsp::AudioBlock<float> block(buffer);
        convolution->process(juce::dsp::ProcessContextReplacing<float>(block));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    };

    // The response is installed asynchronously and cross-faded in: run until it is in place.
    for (int attempt = 0; attempt < 2000 && convolution->getCurrentIRSize() != springResponse().getNumSamples();
         ++attempt)
    {
        processBlock();
        juce::Thread::sleep(1);
    }
    for (int b = 0; b < 48000 / blockSize; ++b)
        processBlock();

    measure(state, blockSize, processBlock);
}

void BM_ConvolutionJuceUniform(benchmark::State& state)
{
    runJuce(state, 0);
}
void BM_ConvolutionJuceNonUniform2048(benchmark::State& state)
{
    runJuce(state, 2048);
}
} // namespace

BENCHMARK(BM_ConvolutionOrvane)->RangeMultiplier(2)->Range(32, 1024)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvolutionJuceUniform)->RangeMultiplier(2)->Range(32, 1024)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvolutionJuceNonUniform2048)
    ->RangeMultiplier(2)
    ->Range(32, 1024)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
