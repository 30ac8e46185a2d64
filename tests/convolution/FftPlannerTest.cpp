#include "convolution/FftPlanner.h"
#include "convolution/AudioFFT.h"
#include "convolution/FftWisdom.h"
#include "support/ProcessMemory.h"
#include "support/SignalAnalysis.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace
{
// FFTW's planner, its wisdom and the tables its plans share come to about 120 kB here; one 64-point FFT's own plans
// and scratch to a few.
constexpr double kFftwStateMegabytes = 0.05;

// Forward spectrum and unscaled inverse of one block at a length, on a freshly planned FFT.
std::vector<float> transformsAt(std::size_t n)
{
    orvane::AudioFFT fft;
    fft.init(n);
    const auto x = kav41test::randomBlock(n, static_cast<unsigned>(n));
    std::vector<float> result(2 * orvane::AudioFFT::ComplexSize(n) + n);
    fft.forward(x.data(), result.data());
    std::vector<float> spectrum(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(2 * (n / 2 + 1)));
    fft.inverse(spectrum.data(), result.data() + spectrum.size());
    return result;
}

std::vector<std::vector<float>> transformsAtEveryLength()
{
    std::vector<std::vector<float>> results;
    for (std::size_t n = 64; n <= 32768; n *= 2)
        results.push_back(transformsAt(n));
    return results;
}

// Heap in use with a 64-point FFT planned, and after it is destroyed.
struct HeapAroundPlans
{
    double withPlans = 0.0, afterwards = 0.0;
};

HeapAroundPlans heapAroundPlans()
{
    HeapAroundPlans heap;
    {
        orvane::AudioFFT fft;
        fft.init(64);
        heap.withPlans = kav41test::heapInUseMegabytes();
    }
    heap.afterwards = kav41test::heapInUseMegabytes();
    return heap;
}
} // namespace

// FFTW's state is kept while plans or a module's hold (its entry's init to exit) use it, and given back to the
// allocator when the last of them goes; plans made afterwards import the stored wisdom again and transform exactly as
// before. Outside a module (tests, the standalone) the plans alone keep it.
TEST(FftPlanner, FftwStateGoesWithItsLastUserAndComesBackWithTheStoredPlans)
{
    // The stored plans' transforms: the wisdom read in here directly, and kept by a live FFT while they are made.
    std::vector<std::vector<float>> held;
    {
        orvane::AudioFFT keepsTheState;
        keepsTheState.init(64);
        ASSERT_NE(fftwf_import_wisdom_from_string(orvane::kFftWisdom), 0);
        held = transformsAtEveryLength();
    }

    const auto plansAlone = heapAroundPlans();
    EXPECT_GT(plansAlone.withPlans - plansAlone.afterwards, kFftwStateMegabytes) << "the last plans kept FFTW's state";
    EXPECT_TRUE(transformsAtEveryLength() == held) << "plans made after a release are not the stored ones";

    orvane::FftPlanner::holdForModule();
    const auto underAHold = heapAroundPlans();
    EXPECT_LT(underAHold.withPlans - underAHold.afterwards, kFftwStateMegabytes) << "released under a module's hold";
    const double heapHeld = kav41test::heapInUseMegabytes();
    orvane::FftPlanner::releaseModuleHold();
    EXPECT_GT(heapHeld - kav41test::heapInUseMegabytes(), kFftwStateMegabytes) << "the hold's release kept the state";

    // Released with plans still alive, the state stays for them until they go; a release without a hold is ignored.
    orvane::FftPlanner::holdForModule();
    {
        orvane::AudioFFT alive;
        alive.init(4096);
        orvane::FftPlanner::releaseModuleHold();
        orvane::FftPlanner::releaseModuleHold();
        EXPECT_TRUE(transformsAt(4096) == held[6]);
        const auto x = kav41test::randomBlock(4096, 4096);
        std::vector<float> spectrum(2 * orvane::AudioFFT::ComplexSize(4096));
        alive.forward(x.data(), spectrum.data());
        EXPECT_TRUE(std::equal(spectrum.begin(), spectrum.end(), held[6].begin()));
    }
    EXPECT_TRUE(transformsAtEveryLength() == held);
}

// The convolver's tail thread and the engine's preparation thread plan and destroy on their own, while a host loads
// and unloads modules on its main thread: the state must never be released under live plans, nor planned into while
// being released. Each thread's transforms stay exactly the stored plans' (ThreadSanitizer checks the hand-over).
TEST(FftPlanner, PlansComeAndGoOnSeveralThreadsWhileModuleHoldsComeAndGo)
{
    constexpr int kPlanningThreads = 3;
    constexpr int kRoundsPerThread = 200;
    std::vector<std::vector<float>> expected;
    for (std::size_t n = 64; n <= 4096; n *= 2)
        expected.push_back(transformsAt(n));

    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0}, holdsTaken{0};
    std::thread modules(
        [&]
        {
            while (!stop)
            {
                orvane::FftPlanner::holdForModule();
                std::this_thread::yield();
                orvane::FftPlanner::releaseModuleHold();
                ++holdsTaken;
            }
        });

    std::vector<std::thread> planners;
    for (int t = 0; t < kPlanningThreads; ++t)
        planners.emplace_back(
            [&, t]
            {
                for (int round = 0; round < kRoundsPerThread; ++round)
                {
                    const auto index = static_cast<std::size_t>((t + round) % static_cast<int>(expected.size()));
                    if (transformsAt(std::size_t{64} << index) != expected[index])
                        ++mismatches;
                }
            });
    for (auto& thread : planners)
        thread.join();
    stop = true;
    modules.join();

    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GT(holdsTaken.load(), 0);
}
