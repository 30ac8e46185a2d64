#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvane
{
// Stateless operations on the first one or two channels of float buffers, over their first numSamples samples. Every
// buffer passed in, the source included, is marked as holding data, as a write access would. A count of 0 or less
// changes no sample.

// Channels 0 and 1: destination = destination * destinationGain + source * sourceGain.
void mixStereoBuffers(juce::AudioBuffer<float>& destination, juce::AudioBuffer<float>& source, int numSamples,
                      float destinationGain, float sourceGain);

// Channels 0 and 1: destination += source.
void addStereoBuffer(juce::AudioBuffer<float>& destination, juce::AudioBuffer<float>& source, int numSamples);

// Channels 0 and 1: destination = first + second.
void sumStereoBuffers(juce::AudioBuffer<float>& destination, juce::AudioBuffer<float>& first,
                      juce::AudioBuffer<float>& second, int numSamples);

// Channel 0 only: destination = destination * destinationGain + source * sourceGain.
void mixFirstChannel(juce::AudioBuffer<float>& destination, juce::AudioBuffer<float>& source, int numSamples,
                     float destinationGain, float sourceGain);

// Channel 0 only: destination = source (feeds a mono output from a stereo render).
void copyFirstChannel(juce::AudioBuffer<float>& destination, juce::AudioBuffer<float>& source, int numSamples);

// Channels 0 and 1: destination = source.
void copyStereoChannels(juce::AudioBuffer<float>& destination, juce::AudioBuffer<float>& source, int numSamples);

// A new buffer holding the source between the start and end fractions of its length, with a fade at each end whose
// length is a fraction of the window. A shape of 0.5 fades linearly; towards 0 or 1 the curve becomes an exponential
// spanning 120 dB, near full gain for most of the fade below 0.5 and near silence above it. Allocates.
juce::AudioBuffer<float> copyWindowWithFades(const juce::AudioBuffer<float>& source, float start, float end,
                                             float fadeIn, float fadeInShape, float fadeOut, float fadeOutShape);
} // namespace orvane
