/*
 * Times getNext over 480-sample spans, which is 48000 × 0.01 as passed to reset. The target flips
 * between 1 and -1 each span, so the ramp is always moving.
 */
#include "dsp/LinearRamp.h"

#include <benchmark/benchmark.h>

static void BM_LinearRamp(benchmark::State& state)
{
    orvane::LinearRamp ramp;
    ramp.reset(48000.0, 0.01);
    float target = 1.0f;

    for (auto _ : state)
    {
        ramp.setTarget(target);
        target = -target;
        for (int i = 0; i < 480; ++i)
            benchmark::DoNotOptimize(ramp.getNext());
    }

    state.SetItemsProcessed(state.iterations() * 480);
}
BENCHMARK(BM_LinearRamp);
