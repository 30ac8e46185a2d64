#pragma once

struct fftwf_plan_s;

namespace orvane
{
// FFTW's process-wide state in this binary: its planner, the stored wisdom it plans from, and the tables its plans
// share. The planner is not thread-safe, so every call that plans, destroys or releases goes through here under one
// lock. The state lives while it has users: each pair of plans, and each module entry from the host's init to its
// exit. When the last user goes it is released whole; the next plans import the stored wisdom again. A module that
// is unloaded and loaded again in one process then leaves nothing of the earlier load behind.
class FftPlanner
{
public:
    struct RealPlans
    {
        fftwf_plan_s* forward = nullptr;
        fftwf_plan_s* inverse = nullptr;
    };

    // The real forward and inverse transforms of length n, planned on these arrays (n samples, n / 2 + 1 interleaved
    // bins); transforms later run on arrays of the same alignment.
    static RealPlans makeRealPlans(int n, float* signal, float* spectrum);
    static void destroy(RealPlans& plans) noexcept;

    // A module entry's use, from the host's init to its exit. A release without a hold is ignored.
    static void holdForModule();
    static void releaseModuleHold() noexcept;

private:
    FftPlanner() = delete;
};
} // namespace orvane
