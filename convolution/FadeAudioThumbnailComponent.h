/*
 * A component and timer that scales the inner thumbnail horizontally inside a viewport. zoom, from
 * 1 to kMaxZoom, and viewStart, the view's left edge as a fraction of the inner width, are set by
 * mouseWheelMove and turned into bounds by layout. setPosition only stores a sample position,
 * which each timer tick converts to the marker's x.
 */
#pragma once

#include "convolution/InternalFadeAudioThumbnailComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace orvane
{
// A horizontally zoomable view of an impulse response with its fades and a position marker. The owner that shows it
// starts the timer and feeds the position.
class FadeAudioThumbnailComponent : public juce::Component, public juce::Timer
{
public:
    explicit FadeAudioThumbnailComponent(int resolution);
    ~FadeAudioThumbnailComponent() override;

    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void resized() override;
    void timerCallback() override;

    void setBuffer(const juce::AudioBuffer<float>& buffer, bool repaintAsynchronously, double newSampleRate,
                   float gain);
    void clear();
    void setFades(float fadeIn, float fadeInShape, float fadeOut, float fadeOutShape, float rangeDb);
    void setPosition(double positionSamples) noexcept { position = positionSamples; }

    float getZoom() const noexcept { return zoom.load(); }
    float getViewStart() const noexcept { return viewStart.load(); }
    double getLengthSamples() const noexcept { return length; }
    InternalFadeAudioThumbnailComponent& getInnerComponent() noexcept { return *inner; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::DrawableRectangle& getMarker() noexcept { return marker; }

    static constexpr float kMaxZoom = 2000.0f;

private:
    void layout();

    juce::Viewport viewport{juce::String()};
    std::unique_ptr<InternalFadeAudioThumbnailComponent> inner;
    std::atomic<float> zoom{1.0f};
    std::atomic<float> viewStart{0.0f};
    juce::DrawableRectangle marker;
    // Starts just above zero so the first tick already places the marker at the start; values not
    // above zero are ignored.
    double position = 1e-10;
    double sampleRate = 44100.0;
    // In samples, from the last setBuffer or clear; the marker's x is position taken as a fraction
    // of it.
    double length = 1.0;

    JUCE_DECLARE_NON_COPYABLE(FadeAudioThumbnailComponent)
};
} // namespace orvane
