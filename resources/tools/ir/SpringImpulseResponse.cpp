// Synthesises a stereo spring-tank impulse response and writes it as 24-bit PCM WAV (2 channels, 48 kHz, 6 s).
//
// Model: each channel is the sum of two springs. A spring returns a train of echoes, one per round trip; every echo
// is dispersive (the group delay rises towards low frequencies, so each echo is a falling chirp) and the dispersion
// accumulates with every trip, so the echoes smear into a dense, chirping tail. Losses per trip rise with frequency.
// The echoes are built in the frequency domain from their group delays; a weak diffuse component and a little
// per-echo jitter make the springs irregular, and different spring lengths and jitter decorrelate the channels.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kSampleRate = 48000;
constexpr int kFrames = 288000;   // 6 s
constexpr int kFftSize = 1 << 19; // 10.9 s: the tails have decayed far below the 24-bit floor before wrapping
constexpr int kBitsPerSample = 24;
constexpr double kDispersionRefHz = 4200.0;   // above this the echoes arrive undispersed
constexpr double kDispersionOffsetHz = 60.0;  // keeps the group delay finite at DC
constexpr double kDispersionSeconds = 0.0042; // scale of the extra low-frequency delay per trip
constexpr double kFadeOutSeconds = 0.4;
constexpr double kPeakLevel = 0.89; // -1 dBFS

using Complex = std::complex<double>;

void fftInPlace(std::vector<Complex>& a, bool inverse)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }

    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = 2.0 * kPi / static_cast<double>(len) * (inverse ? 1.0 : -1.0);
        std::vector<Complex> twiddle(len / 2);
        for (std::size_t k = 0; k < len / 2; ++k)
            twiddle[k] = std::polar(1.0, angle * static_cast<double>(k));

        for (std::size_t i = 0; i < n; i += len)
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const Complex u = a[i + k];
                const Complex v = a[i + k + len / 2] * twiddle[k];
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }

    if (inverse)
        for (auto& v : a)
            v /= static_cast<double>(n);
}

// Extra group delay of one trip at f: grows towards low frequencies, zero above the reference.
double dispersionDelay(double f)
{
    const double d = std::sqrt(kDispersionRefHz / (f + kDispersionOffsetHz)) -
                     std::sqrt(kDispersionRefHz / (kDispersionRefHz + kDispersionOffsetHz));
    return kDispersionSeconds * std::max(0.0, d);
}

// Reverberation time of the tank against frequency: long in the low mids, shorter at the extremes.
double decaySeconds(double f)
{
    const double lowMid = 3.4;
    const double highLoss = 1.0 + std::pow(f / 2500.0, 1.6);
    const double lowLoss = 1.0 + std::pow(90.0 / std::max(f, 1.0), 2.0);
    return lowMid / (highLoss * lowLoss);
}

// Transducer and driver response: band-pass of roughly 80 Hz to 5 kHz with a gentle presence lift.
double transducerGain(double f)
{
    const double highPass = std::pow(f / 80.0, 2.0) / (1.0 + std::pow(f / 80.0, 2.0));
    const double lowPass = 1.0 / std::sqrt(1.0 + std::pow(f / 4800.0, 12.0));
    const double presence = 1.0 + 0.6 * std::exp(-std::pow(std::log2(f / 2200.0) / 0.6, 2.0));
    return highPass * lowPass * presence;
}

struct Spring
{
    double tripSeconds; // round trip
    double gain;
    double jitterSeconds; // random deviation of each echo's arrival
    unsigned seed;
};

// Adds the echo train of one spring to a spectrum of kFftSize / 2 + 1 bins.
void addSpring(std::vector<Complex>& spectrum, const Spring& spring, const std::vector<double>& dispersionPhase)
{
    std::mt19937 rng(spring.seed);
    std::normal_distribution<double> jitter(0.0, spring.jitterSeconds);
    const std::size_t bins = spectrum.size();
    const double binHz = static_cast<double>(kSampleRate) / kFftSize;
    const int echoes = static_cast<int>(std::ceil(7.0 / spring.tripSeconds));

    std::vector<double> lossPerTrip(bins), shape(bins);
    for (std::size_t b = 1; b < bins; ++b)
    {
        const double f = static_cast<double>(b) * binHz;
        lossPerTrip[b] = std::pow(10.0, -3.0 * spring.tripSeconds / decaySeconds(f));
        shape[b] = transducerGain(f) * spring.gain;
    }

    std::vector<double> amplitude(shape);
    for (int k = 0; k < echoes; ++k)
    {
        // One-way trip to the pickup first, then a full round trip per further echo.
        const double arrival = spring.tripSeconds * (0.5 + k) + jitter(rng);
        const double dispersionTrips = 0.5 + k;
        const double polarity = (k % 2 == 0) ? 1.0 : -0.85; // reflection at the driven end inverts part of the wave

        for (std::size_t b = 1; b < bins; ++b)
        {
            const double f = static_cast<double>(b) * binHz;
            const double phase = -2.0 * kPi * (f * arrival) - dispersionTrips * dispersionPhase[b];
            spectrum[b] += std::polar(polarity * amplitude[b], phase);
            amplitude[b] *= lossPerTrip[b];
        }
    }
}

// A weak diffuse tail in three bands that decay like the springs, fading in over the first few hundred ms.
void addDiffuse(std::vector<double>& signal, unsigned seed, double level)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> white(0.0, 1.0);
    const double bandEdgesHz[] = {500.0, 2000.0};
    const double bandCentresHz[] = {250.0, 1000.0, 3200.0};
    double lp1 = 0.0, lp2 = 0.0, lp3 = 0.0, lp4 = 0.0, hp = 0.0, previous = 0.0;
    const double a1 = std::exp(-2.0 * kPi * bandEdgesHz[0] / kSampleRate);
    const double a2 = std::exp(-2.0 * kPi * bandEdgesHz[1] / kSampleRate);
    const double aTop = std::exp(-2.0 * kPi * 4500.0 / kSampleRate);
    const double aHp = std::exp(-2.0 * kPi * 100.0 / kSampleRate);

    for (std::size_t i = 0; i < signal.size(); ++i)
    {
        const double t = static_cast<double>(i) / kSampleRate;
        const double x = white(rng);
        hp = aHp * (hp + x - previous);
        previous = x;
        lp1 = (1.0 - a1) * hp + a1 * lp1;
        lp2 = (1.0 - a2) * hp + a2 * lp2;
        lp3 = (1.0 - aTop) * hp + aTop * lp3;
        lp4 = (1.0 - aTop) * lp3 + aTop * lp4;
        const double bands[] = {lp1, lp2 - lp1, lp4 - lp2};
        const double onset = 1.0 - std::exp(-t / 0.25);

        double y = 0.0;
        for (int band = 0; band < 3; ++band)
            y += bands[band] * std::pow(10.0, -3.0 * t / decaySeconds(bandCentresHz[band]));

        signal[i] += level * onset * y;
    }
}

std::vector<double> renderChannel(const std::vector<Spring>& springs, unsigned diffuseSeed)
{
    const std::size_t bins = kFftSize / 2 + 1;
    const double binHz = static_cast<double>(kSampleRate) / kFftSize;

    // Phase of one trip's dispersion: 2 pi times the integral of the extra group delay over frequency.
    std::vector<double> dispersionPhase(bins, 0.0);
    for (std::size_t b = 1; b < bins; ++b)
    {
        const double f = (static_cast<double>(b) - 0.5) * binHz;
        dispersionPhase[b] = dispersionPhase[b - 1] + 2.0 * kPi * dispersionDelay(f) * binHz;
    }

    std::vector<Complex> spectrum(bins, Complex{});
    for (const auto& spring : springs)
        addSpring(spectrum, spring, dispersionPhase);

    std::vector<Complex> full(kFftSize);
    for (std::size_t b = 0; b < bins; ++b)
        full[b] = spectrum[b];
    for (std::size_t b = 1; b < bins - 1; ++b)
        full[kFftSize - b] = std::conj(spectrum[b]);
    fftInPlace(full, true);

    std::vector<double> signal(kFrames);
    for (int i = 0; i < kFrames; ++i)
        signal[static_cast<std::size_t>(i)] = full[static_cast<std::size_t>(i)].real();

    double energy = 0.0;
    for (double v : signal)
        energy += v * v;
    addDiffuse(signal, diffuseSeed, 0.35 * std::sqrt(energy / kFrames));

    const int fadeFrames = static_cast<int>(kFadeOutSeconds * kSampleRate);
    for (int i = 0; i < fadeFrames; ++i)
    {
        const double g = 0.5 * (1.0 + std::cos(kPi * (i + 1) / fadeFrames));
        signal[static_cast<std::size_t>(kFrames - fadeFrames + i)] *= g;
    }
    return signal;
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

bool writeWav24(const std::string& path, const std::vector<double>& left, const std::vector<double>& right)
{
    constexpr std::uint32_t channels = 2;
    constexpr std::uint32_t bytesPerSample = kBitsPerSample / 8;
    constexpr std::uint32_t dataBytes = kFrames * channels * bytesPerSample;

    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, channels);
    put32(out, kSampleRate);
    put32(out, kSampleRate * channels * bytesPerSample);
    put16(out, channels * bytesPerSample);
    put16(out, kBitsPerSample);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);

    constexpr double fullScale = 8388607.0;
    for (int i = 0; i < kFrames; ++i)
        for (const auto* channel : {&left, &right})
        {
            const double v = std::clamp((*channel)[static_cast<std::size_t>(i)], -1.0, 1.0);
            const auto s = static_cast<std::int32_t>(std::lround(v * fullScale));
            const auto u = static_cast<std::uint32_t>(s);
            out.push_back(static_cast<std::uint8_t>(u & 0xff));
            out.push_back(static_cast<std::uint8_t>((u >> 8) & 0xff));
            out.push_back(static_cast<std::uint8_t>((u >> 16) & 0xff));
        }

    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output.wav>\n", argv[0]);
        return 2;
    }

    // Three springs per channel, of slightly different lengths on each side.
    const std::vector<Spring> leftSprings{
        {0.0521, 1.0, 0.0005, 11}, {0.0647, 0.85, 0.0005, 12}, {0.0773, 0.7, 0.0005, 13}};
    const std::vector<Spring> rightSprings{
        {0.0557, 1.0, 0.0005, 21}, {0.0619, 0.85, 0.0005, 22}, {0.0791, 0.7, 0.0005, 23}};

    auto left = renderChannel(leftSprings, 101);
    auto right = renderChannel(rightSprings, 202);

    double peak = 0.0;
    for (std::size_t i = 0; i < left.size(); ++i)
        peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
    for (auto* channel : {&left, &right})
        for (auto& v : *channel)
            v *= kPeakLevel / peak;

    if (!writeWav24(argv[1], left, right))
    {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
