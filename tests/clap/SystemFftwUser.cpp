/*
 * Works the process-wide single-precision FFTW planner directly. It forgets all wisdom, then
 * measures real-to-complex and complex-to-real plans at each power of two from 128 to 8192, which
 * leaves fresh wisdom that wisdom() exports as text.
 */
#include "SystemFftwUser.h"

#include <fftw3.h>

#include <cstddef>

namespace kav41test
{
namespace
{
constexpr int kShortestLength = 128;
constexpr int kLongestLength = 8192;
} // namespace

std::string SystemFftwUser::forgetWisdomAndMeasurePlans()
{
    fftwf_forget_wisdom();
    // Seven lengths: 128, 256, … 8192. Each plan is destroyed at once; only the wisdom that
    // FFTW_MEASURE gathered stays.
    for (int n = kShortestLength; n <= kLongestLength; n *= 2)
    {
        float* signal = fftwf_alloc_real(static_cast<std::size_t>(n));
        fftwf_complex* spectrum = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
        fftwf_destroy_plan(fftwf_plan_dft_r2c_1d(n, signal, spectrum, FFTW_MEASURE));
        fftwf_destroy_plan(fftwf_plan_dft_c2r_1d(n, spectrum, signal, FFTW_MEASURE));
        fftwf_free(spectrum);
        fftwf_free(signal);
    }
    return wisdom();
}

std::string SystemFftwUser::wisdom()
{
    char* text = fftwf_export_wisdom_to_string();
    // A null export becomes an empty string.
    std::string result = text != nullptr ? text : "";
    fftwf_free(text);
    return result;
}
} // namespace kav41test
