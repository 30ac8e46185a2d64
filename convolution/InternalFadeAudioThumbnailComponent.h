/*
 * Declares a JUCE component that draws the waveform of a float audio buffer through a
 * juce::AudioThumbnail and overlays fade-in and fade-out curves, built as paths from a fade
 * amount, a shape and a dB range. The five fade settings are atomics stored by setFades, so
 * writing and reading them from different threads is not a data race. setBuffer takes a flag
 * choosing an asynchronous repaint, and the class is also a juce::AsyncUpdater.
 */
#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>

namespace orvane
{
// The wide inner view of a fade thumbnail: the impulse response's waveform with its fade curves drawn over it.
class InternalFadeAudioThumbnailComponent : public juce::Component, public juce::AsyncUpdater
{
public:
    explicit InternalFadeAudioThumbnailComponent(int resolution);
    ~InternalFadeAudioThumbnailComponent() override;

    void paint(juce::Graphics& g) override;
    void handleAsyncUpdate() override;

    void setBuffer(const juce::AudioBuffer<float>& buffer, bool repaintAsynchronously, double sampleRate, float gain);
    void setFades(float fadeInValue, float fadeInShapeValue, float fadeOutValue, float fadeOutShapeValue,
                  float rangeDbValue) noexcept;

    // Takes the fade settings as arguments, so a path can be built for any values, not only the
    // stored ones.
    juce::Path createFadeInPath(int width, int height, float fade, float shape, float range) const;
    juce::Path createFadeOutPath(int width, int height, float fade, float shape, float range) const;

    const juce::AudioThumbnail& getThumbnail() const noexcept { return thumbnail; }
    juce::Colour getFadeColour() const noexcept { return fadeColour; }

    static constexpr juce::uint32 kWaveformArgb = 0xff828486;

private:
    // Holds the thumbnails of at most five sources.
    juce::AudioThumbnailCache cache{5};
    juce::AudioFormatManager formatManager; // no formats: the thumbnail is fed blocks, never files
    juce::AudioThumbnail thumbnail;
    juce::AudioBuffer<float> displayed;
    std::atomic<float> fadeIn{0.0f};
    std::atomic<float> fadeOut{1.0f};
    std::atomic<float> fadeInShape{0.5f};
    std::atomic<float> fadeOutShape{0.5f};
    std::atomic<float> rangeDb{80.0f};
    bool showFades = true;
    juce::Colour fadeColour{juce::Colour(0xffbe5a22).darker(0.2f)};

    JUCE_DECLARE_NON_COPYABLE(InternalFadeAudioThumbnailComponent)
};
} // namespace orvane
