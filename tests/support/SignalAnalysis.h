#pragma once

#include <JuceHeader.h>

#include <vector>

namespace kav41test
{
std::vector<float> makeSine(double frequencyHz, double sampleRate, int numSamples, float amplitude = 1.0f);

// n samples uniform in -1..1 from a generator seeded with seed: the same block for the same seed.
std::vector<float> randomBlock(std::size_t n, unsigned seed);

double rms(const float* data, int numSamples);

// Amplitude of the component at frequencyHz, measured with a Hann-windowed Goertzel filter: 1.0 for a full-scale sine
// at that frequency. Use a few hundred periods or more for a clean reading.
double toneAmplitude(const float* data, int numSamples, double frequencyHz, double sampleRate);

double gainToDb(double gain);

// Level in dB of both channels together (their mean power) over numSamples from start.
double levelDb(const juce::AudioBuffer<float>& buffer, int start, int numSamples);

// Levels (levelDb) of windows of `window` samples, one every `hop` samples, from start while a whole window fits
// before end.
std::vector<double> windowLevelsDb(const juce::AudioBuffer<float>& buffer, int start, int end, int window, int hop);

// The largest rise in dB from one level to a later one at most `span` entries further on (negative when the levels
// only fall).
double largestRiseDb(const std::vector<double>& levels, int span);

// A copy of the buffer through an eighth-order Butterworth low-pass at cutoffHz (48 dB per octave above it), for
// levels in a band the higher notes of a chord do not reach.
juce::AudioBuffer<float> lowPassed(const juce::AudioBuffer<float>& buffer, double cutoffHz, double sampleRate);

// A copy of the buffer through a fourth-order Butterworth high-pass at cutoffHz (24 dB per octave below it).
juce::AudioBuffer<float> highPassed(const juce::AudioBuffer<float>& buffer, double cutoffHz, double sampleRate);

// Writes a 32-bit float WAV for listening. Returns false when the file cannot be written.
bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);
} // namespace kav41test
