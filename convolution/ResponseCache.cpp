/*
 * Implements ResponseCache on two process-wide SharedValueCache instances. One holds audio buffers
 * keyed by a hash of their content; the other holds partition spectra keyed by the shared buffer's
 * address, the part of it used and the block size. Each lookup hashes first and then confirms with
 * a full comparison, so colliding hashes cost only a comparison.
 */
#include "convolution/ResponseCache.h"

#include "convolution/SharedValueCache.h"

#include <cstring>
#include <functional>
#include <string_view>

namespace orvane
{
namespace
{
// One partitioned part of a shared response; holding the response keeps its address, the key, from being reused.
struct SharedSpectra
{
    SharedResponse source;
    int channel;
    std::int32_t offset, length;
    std::unique_ptr<PartitionSpectra> spectra;
};

// Function-local statics, made on first use; C++11 makes their construction thread-safe.
SharedValueCache<juce::AudioBuffer<float>>& responses()
{
    static SharedValueCache<juce::AudioBuffer<float>> cache;
    return cache;
}

SharedValueCache<SharedSpectra>& spectra()
{
    static SharedValueCache<SharedSpectra> cache;
    return cache;
}

// Mixes value into seed with shifts and an added constant, so the order in which values are
// combined changes the result.
std::size_t combine(std::size_t seed, std::size_t value) noexcept
{
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

std::size_t channelBytes(const juce::AudioBuffer<float>& buffer) noexcept
{
    return static_cast<std::size_t>(buffer.getNumSamples()) * sizeof(float);
}

// Hashes the channel count and length, then the raw bytes of each channel, matching the bitwise
// comparison in sameContent. Samples equal as floats but different in bits, such as 0.0 and -0.0,
// hash and compare as different.
std::size_t contentHash(const juce::AudioBuffer<float>& buffer)
{
    auto hash =
        combine(static_cast<std::size_t>(buffer.getNumChannels()), static_cast<std::size_t>(buffer.getNumSamples()));
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const std::string_view bytes(reinterpret_cast<const char*>(buffer.getReadPointer(c)), channelBytes(buffer));
        hash = combine(hash, std::hash<std::string_view>{}(bytes));
    }
    return hash;
}

bool sameContent(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) noexcept
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp(a.getReadPointer(c), b.getReadPointer(c), channelBytes(a)) != 0)
            return false;
    return true;
}
} // namespace

SharedResponse ResponseCache::share(juce::AudioBuffer<float> response)
{
    // Both lambdas capture response by reference. Only the make lambda moves from it, and only
    // after no live buffer has matched, so the match lambda always sees it intact.
    return responses().acquire(
        contentHash(response), [&](const juce::AudioBuffer<float>& live) { return sameContent(live, response); },
        [&] { return std::make_unique<juce::AudioBuffer<float>>(std::move(response)); });
}

std::shared_ptr<const PartitionSpectra> ResponseCache::spectraFor(const SharedResponse& response, int channel,
                                                                  std::int32_t offset, std::int32_t length,
                                                                  std::int32_t blockSize)
{
    // Checked only in debug builds.
    jassert(response != nullptr && channel < response->getNumChannels());
    jassert(offset >= 0 && length >= 0 && offset + length <= response->getNumSamples());

    // The key starts from the buffer's address; each entry keeps source alive, so that address
    // cannot pass to another buffer while the entry lives.
    auto hash = std::hash<const void*>{}(response.get());
    for (const auto value : {channel, offset, length, blockSize})
        hash = combine(hash, static_cast<std::size_t>(value));

    const auto entry = spectra().acquire(
        hash,
        [&](const SharedSpectra& live)
        {
            return live.source == response && live.channel == channel && live.offset == offset &&
                   live.length == length && live.spectra->blockSize == blockSize;
        },
        [&]
        {
            auto made = std::make_unique<SharedSpectra>();
            made->source = response;
            made->channel = channel;
            made->offset = offset;
            made->length = length;
            made->spectra = PartitionSpectra::build(blockSize, response->getReadPointer(channel) + offset, length);
            return made;
        });

    // Shares the entry's ownership: the spectra live as long as someone holds them.
    return {entry, entry->spectra.get()};
}

std::size_t ResponseCache::getResponseCount()
{
    return responses().size();
}

std::size_t ResponseCache::getSpectraCount()
{
    return spectra().size();
}
} // namespace orvane
