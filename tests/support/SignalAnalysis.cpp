/*
 * Test-side signal helpers: sine and seeded-noise generators, level measurements (RMS, a windowed
 * Goertzel tone amplitude, dB levels over sliding windows and the largest rise between them),
 * Butterworth filters built from cascaded JUCE biquads, and a WAV writer. The level functions
 * build on each other: rms gives one channel's level, levelDb averages the squared levels across
 * channels, windowLevelsDb slides levelDb along a range, and largestRiseDb scans that list. Both
 * filters work on a copy, so the caller's buffer is left as it was.
 */
#include "support/SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace kav41test
{
std::vector<float> randomBlock(std::size_t n, unsigned seed)
{
    // A fixed seed gives the same sequence on every run, so a failing block can be reproduced.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x)
        v = dist(rng);
    return x;
}

std::vector<float> makeSine(double frequencyHz, double sampleRate, int numSamples, float amplitude)
{
    std::vector<float> out(static_cast<size_t>(numSamples));
    // Radians per sample: 1000 Hz at 48000 Hz gives about 0.1309, one period every 48 samples.
    const double w = juce::MathConstants<double>::twoPi * frequencyHz / sampleRate;

    for (int i = 0; i < numSamples; ++i)
        out[static_cast<size_t>(i)] = amplitude * static_cast<float>(std::sin(w * i));

    return out;
}

double rms(const float* data, int numSamples)
{
    // Empty or negative counts read as 0 instead of dividing by zero.
    if (numSamples <= 0)
        return 0.0;

    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += static_cast<double>(data[i]) * data[i];

    return std::sqrt(sum / numSamples);
}

double toneAmplitude(const float* data, int numSamples, double frequencyHz, double sampleRate)
{
    // The Hann window below divides by numSamples - 1, so one sample or fewer cannot be measured.
    if (numSamples <= 1)
        return 0.0;

    const double w = juce::MathConstants<double>::twoPi * frequencyHz / sampleRate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0, windowSum = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        // Hann window; over N samples its values sum to (N-1)/2, for example 500 for 1001 samples.
        const double window = 0.5 - 0.5 * std::cos(juce::MathConstants<double>::twoPi * i / (numSamples - 1));
        windowSum += window;
        const double s0 = data[i] * window + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }

    // The last two filter states give the real and imaginary parts of the spectrum at w.
    const double re = s1 - s2 * std::cos(w);
    const double im = s2 * std::sin(w);
    // A sine of amplitude A yields a magnitude of about A * windowSum / 2, so doubling and
    // dividing by windowSum returns A.
    return 2.0 * std::sqrt(re * re + im * im) / windowSum;
}

double gainToDb(double gain)
{
    // The floor keeps silence at -240 dB instead of minus infinity.
    return 20.0 * std::log10(std::max(gain, 1.0e-12));
}

double levelDb(const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    const int channels = buffer.getNumChannels();
    // An empty range or a buffer with no channels reports the same -240 dB floor.
    if (numSamples <= 0 || channels <= 0)
        return gainToDb(0.0);

    double power = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        const double r = rms(buffer.getReadPointer(ch, start), numSamples);
        power += r * r;
    }

    // Ten times log10 of the mean power across channels; the power floor of 1e-24 matches
    // gainToDb's -240 dB.
    return 10.0 * std::log10(std::max(power / channels, 1.0e-24));
}

std::vector<double> windowLevelsDb(const juce::AudioBuffer<float>& buffer, int start, int end, int window, int hop)
{
    std::vector<double> levels;
    // Example: start 0, end 1000, window 400, hop 300 gives windows at 0, 300 and 600; the one at
    // 900 would run past 1000. A window longer than the range gives an empty list.
    for (int at = std::max(start, 0); at + window <= std::min(end, buffer.getNumSamples()); at += hop)
        levels.push_back(levelDb(buffer, at, window));
    return levels;
}

double largestRiseDb(const std::vector<double>& levels, int span)
{
    // Stays minus infinity when there are fewer than two levels or span is 0 or less.
    double largest = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < levels.size(); ++i)
        for (size_t j = i + 1; j < levels.size() && j <= i + static_cast<size_t>(span); ++j)
            largest = std::max(largest, levels[j] - levels[i]);
    return largest;
}

namespace
{
// Runs every channel of a copy through second-order sections in series.
template <typename Design>
juce::AudioBuffer<float> throughSections(const juce::AudioBuffer<float>& buffer,
                                         std::initializer_list<double> sectionQs, Design design)
{
    juce::AudioBuffer<float> out(buffer);
    for (const double q : sectionQs)
    {
        // One coefficient set per Q, shared by every channel.
        const juce::IIRCoefficients coefficients = design(q);
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
        {
            // Each channel and section gets a fresh filter, so no state carries between channels
            // or sections.
            juce::IIRFilter filter;
            filter.setCoefficients(coefficients);
            filter.processSamples(out.getWritePointer(ch), out.getNumSamples());
        }
    }
    return out;
}
} // namespace

juce::AudioBuffer<float> lowPassed(const juce::AudioBuffer<float>& buffer, double cutoffHz, double sampleRate)
{
    // The pole pairs of a Butterworth response, as the Q of each second-order section.
    return throughSections(buffer, {0.50979558, 0.60134489, 0.89997622, 2.56291545},
                           [&](double q) { return juce::IIRCoefficients::makeLowPass(sampleRate, cutoffHz, q); });
}

juce::AudioBuffer<float> highPassed(const juce::AudioBuffer<float>& buffer, double cutoffHz, double sampleRate)
{
    // Two sections give fourth order: θ = 22.5° gives 1/(2 × 0.9239) ≈ 0.5412, and θ = 67.5° gives
    // ≈ 1.3066.
    return throughSections(buffer, {0.54119610, 1.30656296},
                           [&](double q) { return juce::IIRCoefficients::makeHighPass(sampleRate, cutoffHz, q); });
}

bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // JUCE's file output stream appends to an existing file, so the old one is removed to start a
    // fresh WAV.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
        stream.get(), sampleRate, static_cast<unsigned int>(buffer.getNumChannels()), 32, {}, 0));

    if (writer == nullptr)
        return false;

    // If the writer cannot be made, the unique_ptr still owns the stream and frees it.
    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
}
} // namespace kav41test
