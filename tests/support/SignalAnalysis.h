#pragma once

#include <JuceHeader.h>

#include <vector>

namespace kav41test
{
std::vector<float> makeSine(double frequencyHz, double sampleRate, int numSamples, float amplitude = 1.0f);

double rms(const float* data, int numSamples);

// Amplitude of the component at frequencyHz, measured with a Hann-windowed Goertzel filter: 1.0 for a full-scale sine
// at that frequency. Use a few hundred periods or more for a clean reading.
double toneAmplitude(const float* data, int numSamples, double frequencyHz, double sampleRate);

double gainToDb(double gain);

// Writes a 32-bit float WAV for listening. Returns false when the file cannot be written.
bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);
} // namespace kav41test
