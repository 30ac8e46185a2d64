/*
 * Shows the inner thumbnail in a viewport that scrolls only horizontally. The inner component is
 * zoom times as wide as this one, and the view is scrolled to the fraction viewStart of that
 * width. mouseWheelMove changes both values and calls layout, which applies them. timerCallback
 * moves the position marker over the visible waveform.
 */
#include "convolution/FadeAudioThumbnailComponent.h"

#include <cmath>

namespace orvane
{
namespace
{
constexpr int kScrollBarThickness = 8;
constexpr juce::uint32 kThumbArgb = 0xffabb9c4;
constexpr float kThumbAlpha = 0.35f;
constexpr float kMarkerAlpha = 0.65f;
constexpr int kSilentSamples = 500;
constexpr double kDefaultSampleRate = 44100.0;

// Under the default rounding mode nearbyint rounds halves to even, e.g. 2.5 to 2.
int roundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}
} // namespace

FadeAudioThumbnailComponent::FadeAudioThumbnailComponent(int resolution)
    : inner(std::make_unique<InternalFadeAudioThumbnailComponent>(resolution))
{
    addAndMakeVisible(viewport);
    // false: the viewport does not delete inner, which the unique_ptr owns.
    viewport.setViewedComponent(inner.get(), false);
    viewport.setScrollBarsShown(false, true, false, false);
    viewport.setScrollBarThickness(kScrollBarThickness);
    viewport.setColour(juce::ScrollBar::thumbColourId, juce::Colour(kThumbArgb).withAlpha(kThumbAlpha));
    zoom = 1.0f;
    viewStart = 0.0f;

    marker.setFill(juce::FillType(juce::Colours::white.withAlpha(kMarkerAlpha)));
    addChildComponent(marker);
}

FadeAudioThumbnailComponent::~FadeAudioThumbnailComponent()
{
    stopTimer();
    // inner is declared after viewport, so it is destroyed first; detaching here keeps the
    // viewport from holding it past that point.
    viewport.setViewedComponent(nullptr, false);
}

void FadeAudioThumbnailComponent::setBuffer(const juce::AudioBuffer<float>& buffer, bool repaintAsynchronously,
                                            double newSampleRate, float gain)
{
    inner->setBuffer(buffer, repaintAsynchronously, newSampleRate, gain);
    sampleRate = newSampleRate;
    length = buffer.getNumSamples();
}

void FadeAudioThumbnailComponent::clear()
{
    juce::AudioBuffer<float> silence(1, kSilentSamples);
    silence.clear();
    inner->setBuffer(silence, true, kDefaultSampleRate, 1.0f);
    sampleRate = kDefaultSampleRate;
    length = kSilentSamples;
}

void FadeAudioThumbnailComponent::setFades(float fadeIn, float fadeInShape, float fadeOut, float fadeOutShape,
                                           float rangeDb)
{
    inner->setFades(fadeIn, fadeInShape, fadeOut, fadeOutShape, rangeDb);
    inner->repaint();
}

void FadeAudioThumbnailComponent::layout()
{
    const int width = getWidth();
    // For example, width 400 and zoom 2.5 give an inner width of 1000, and viewStart 0.25 then
    // scrolls to x = 250.
    inner->setBounds(0, 0, juce::jmax(0, roundHalfEven(zoom.load() * static_cast<float>(width))), getHeight());
    viewport.setBounds(getLocalBounds());
    viewport.setViewPosition(roundHalfEven(viewStart.load() * static_cast<float>(inner->getWidth())), 0);
}

void FadeAudioThumbnailComponent::resized()
{
    layout();
}

void FadeAudioThumbnailComponent::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (!(event.mods.isCtrlDown() || event.mods.isAltDown()))
        return;

    const float innerWidthBefore = static_cast<float>(inner->getWidth());
    // This is zoom × 10^(0.1 × deltaY): at zoom 2, deltaY 1 gives about 2.52.
    float z = std::pow(10.0f, 0.1f * wheel.deltaY + std::log10(zoom.load()));

    if (z < 1.0f)
    {
        zoom = 1.0f;
        viewStart = 0.0f;
    }
    else if (z > kMaxZoom)
    {
        zoom = kMaxZoom;
        z = kMaxZoom;
    }
    else
    {
        zoom = z;
        if (z == 1.0f)
            viewStart = 0.0f;
    }

    // Keep the point under the mouse in place.
    if (z != 1.0f && z >= 1.0f && innerWidthBefore > 0.0f && viewport.getWidth() > 0)
    {
        const auto x = static_cast<float>(event.x);
        // Take the fraction under the mouse before the zoom, minus the mouse offset as a fraction
        // of the new width. Example: viewport 400, zoom 2 to 4, view at 200, mouse at 100. That
        // gives 300/800 − 100/1600 = 0.3125, so the view starts at 500 of 1600 and 0.375 is again
        // under the mouse.
        viewStart = (static_cast<float>(viewport.getViewPositionX()) + x) / innerWidthBefore -
                    x / (z * static_cast<float>(viewport.getWidth()));
    }

    layout();
}

void FadeAudioThumbnailComponent::timerCallback()
{
    if (!(position > 0.0))
        return;

    // The viewport sets inner's X to minus its scroll position, so this maps position/length onto
    // the visible part; subtracting 0.75 centres the 1.5-pixel marker.
    const float x =
        length > 0.0 ? static_cast<float>(inner->getX() + inner->getWidth() * position / length) - 0.75f : -0.75f;
    const auto bottom = static_cast<float>(getHeight() - 2);
    marker.setRectangle(juce::Parallelogram<float>({x, 1.0f}, {x + 1.5f, 1.0f}, {x, bottom}));
}
} // namespace orvane
