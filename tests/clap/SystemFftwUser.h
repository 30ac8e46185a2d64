#pragma once

// Another user of the system's shared libfftw3f in a host process (the host itself or another plug-in), as the
// module tests play it: it shares FFTW's process-wide planner and wisdom with everything else that links that library.

#include <string>

namespace kav41test
{
class SystemFftwUser
{
public:
    // Forgets all of FFTW's wisdom, then measures plans of its own for the real transforms at the lengths a
    // convolver uses, as a plug-in does that plans its FFTs when it loads. Returns the wisdom it leaves.
    static std::string forgetWisdomAndMeasurePlans();
    // The wisdom the shared library holds now, in FFTW's text form.
    static std::string wisdom();
};
} // namespace kav41test
