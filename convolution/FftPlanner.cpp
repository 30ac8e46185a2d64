#include "convolution/FftPlanner.h"

#include "convolution/FftWisdom.h"

#include <fftw3.h>

#include <mutex>

namespace orvane
{
namespace
{
// The FFTW linked here is private to the binary (its static archive, symbols kept local), so this lock sees every
// call into its planner. Instances plan on whichever thread prepares their response.
struct PlannerState
{
    std::mutex lock;
    int planPairs = 0;
    int moduleHolds = 0;
    bool wisdomRead = false; // imported, or refused by this FFTW build (its plans are then estimated)
    bool allocated = false;  // FFTW holds memory: planned or imported since the last release
};

PlannerState& planner()
{
    static PlannerState state;
    return state;
}

// Under the lock. Once nothing uses FFTW, its planner, wisdom and shared tables go back to the allocator.
void releaseIfUnused(PlannerState& state) noexcept
{
    if (state.planPairs > 0 || state.moduleHolds > 0 || !state.allocated)
        return;

    fftwf_cleanup();
    state.wisdomRead = false;
    state.allocated = false;
}
} // namespace

FftPlanner::RealPlans FftPlanner::makeRealPlans(int n, float* signal, float* spectrum)
{
    auto& state = planner();
    const std::lock_guard<std::mutex> lock(state.lock);
    state.allocated = true;

    // The estimated plans run up to 1.4x slower than measured ones, and measuring differs from run to run (and with
    // it the rounding of every render). Wisdom stored with the code gives the measured plans, the same ones in every
    // instance and process; no other FFTW user in the process can forget it or add to it.
    if (!state.wisdomRead)
    {
        fftwf_import_wisdom_from_string(kFftWisdom);
        state.wisdomRead = true;
    }

    // FFTW_ESTIMATE takes the stored wisdom's plan where it has one and never measures: made in microseconds, and the
    // same plan in every instance and process, so equal inputs render alike everywhere. It leaves the arrays alone.
    auto* complexSpectrum = reinterpret_cast<fftwf_complex*>(spectrum);
    RealPlans plans;
    plans.forward = fftwf_plan_dft_r2c_1d(n, signal, complexSpectrum, FFTW_ESTIMATE);
    plans.inverse = fftwf_plan_dft_c2r_1d(n, complexSpectrum, signal, FFTW_ESTIMATE);
    if (plans.forward != nullptr || plans.inverse != nullptr)
        ++state.planPairs;
    else
        releaseIfUnused(state);
    return plans;
}

void FftPlanner::destroy(RealPlans& plans) noexcept
{
    if (plans.forward == nullptr && plans.inverse == nullptr)
        return;

    auto& state = planner();
    const std::lock_guard<std::mutex> lock(state.lock);
    if (plans.forward != nullptr)
        fftwf_destroy_plan(plans.forward);
    if (plans.inverse != nullptr)
        fftwf_destroy_plan(plans.inverse);
    plans = {};
    --state.planPairs;
    releaseIfUnused(state);
}

void FftPlanner::holdForModule()
{
    auto& state = planner();
    const std::lock_guard<std::mutex> lock(state.lock);
    ++state.moduleHolds;
}

void FftPlanner::releaseModuleHold() noexcept
{
    auto& state = planner();
    const std::lock_guard<std::mutex> lock(state.lock);
    if (state.moduleHolds == 0)
        return;

    --state.moduleHolds;
    releaseIfUnused(state);
}
} // namespace orvane
