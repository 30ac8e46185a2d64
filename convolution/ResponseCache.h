#pragma once

#include "convolution/PartitionSpectra.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvane
{
using SharedResponse = std::shared_ptr<const juce::AudioBuffer<float>>;

// The impulse responses of the process and their partition spectra, held once however many engines and convolvers
// use them. A response is found by its content (channels, length and every sample bit for bit), never by where it
// came from, so two responses share storage only when they are the same; spectra are found by the shared response
// they were built from, the part of it and the partition size. Everything here is immutable and freed with its last
// user. Called while loading, never on the audio thread.
class ResponseCache
{
public:
    // The live response with exactly these samples, or this one, kept from now on for whoever asks next. Taken by
    // value: a response found live frees the one given at once, before its caller allocates anything else.
    static SharedResponse share(juce::AudioBuffer<float> response);

    // The spectra of samples [offset, offset + length) of a channel of the response, in partitions of blockSize.
    static std::shared_ptr<const PartitionSpectra> spectraFor(const SharedResponse& response, int channel,
                                                              std::int32_t offset, std::int32_t length,
                                                              std::int32_t blockSize);

    // Responses and spectra alive in the process.
    static std::size_t getResponseCount();
    static std::size_t getSpectraCount();
};
} // namespace orvane
