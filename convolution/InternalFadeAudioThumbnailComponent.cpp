/*
 * Draws a gain-scaled copy of an impulse response through a juce::AudioThumbnail and, when
 * showFades is set, strokes the fade curves over it. setBuffer rebuilds the thumbnail from its own
 * copy and can request a repaint through the async updater. setFades only stores values, which
 * paint reads back. The curves come from FadeSettings::makeCurve and follow the same recurrence as
 * applyFades.
 */
#include "convolution/InternalFadeAudioThumbnailComponent.h"

#include "convolution/FadeSettings.h"

#include <cmath>

namespace orvane
{
namespace
{
constexpr float kCurveStrokeWidth = 1.5f;

// Points of a fade curve of N steps: the recurrence of the fade model, with its limits for the degenerate ratios.
template <typename AddPoint> void traceCurve(int steps, float shape, float range, AddPoint&& addPoint)
{
    const auto curve = FadeSettings::makeCurve(shape, range, steps);
    double a = 0.0;
    // Point i carries the gain of step i + 1, so the last point has the curve's end gain of 1.
    for (int i = 0; i < steps; ++i)
    {
        if (curve.silent)
            a = 0.0;
        else if (curve.linear)
            a = static_cast<double>(i + 1) / static_cast<double>(steps);
        else
            a = a * curve.q + curve.k;
        addPoint(i, static_cast<float>(a));
    }
}
} // namespace

InternalFadeAudioThumbnailComponent::InternalFadeAudioThumbnailComponent(int resolution)
    : thumbnail(resolution, formatManager, cache)
{
}

InternalFadeAudioThumbnailComponent::~InternalFadeAudioThumbnailComponent()
{
    // Drops any pending repaint request so handleAsyncUpdate cannot run on a destroyed component.
    cancelPendingUpdate();
}

void InternalFadeAudioThumbnailComponent::setBuffer(const juce::AudioBuffer<float>& buffer, bool repaintAsynchronously,
                                                    double sampleRate, float gain)
{
    displayed.makeCopyOf(buffer);
    displayed.applyGain(gain);

    // Under two samples the thumbnail is only cleared and no repaint is requested.
    if (displayed.getNumSamples() < 2)
    {
        thumbnail.clear();
        return;
    }

    thumbnail.reset(displayed.getNumChannels(), sampleRate, displayed.getNumSamples());
    thumbnail.addBlock(0, displayed, 0, displayed.getNumSamples());

    if (repaintAsynchronously)
        triggerAsyncUpdate();
}

void InternalFadeAudioThumbnailComponent::setFades(float fadeInValue, float fadeInShapeValue, float fadeOutValue,
                                                   float fadeOutShapeValue, float rangeDbValue) noexcept
{
    fadeIn = fadeInValue;
    fadeInShape = fadeInShapeValue;
    fadeOut = fadeOutValue;
    fadeOutShape = fadeOutShapeValue;
    rangeDb = rangeDbValue;
}

void InternalFadeAudioThumbnailComponent::handleAsyncUpdate()
{
    repaint();
}

void InternalFadeAudioThumbnailComponent::paint(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();

    if (thumbnail.getTotalLength() > 0.0)
    {
        g.setColour(juce::Colour(kWaveformArgb));
        const juce::Rectangle<int> area(1, 1, juce::jmax(0, width - 2), juce::jmax(0, height - 2));
        thumbnail.drawChannels(g, area, 0.0, thumbnail.getTotalLength(), 1.0f);
    }

    if (showFades)
    {
        // height − 2 is passed so that h + 2 in the path builders equals the component height.
        const auto in = createFadeInPath(width, height - 2, fadeIn.load(), fadeInShape.load(), rangeDb.load());
        const auto out = createFadeOutPath(width, height - 2, fadeOut.load(), fadeOutShape.load(), rangeDb.load());
        const juce::PathStrokeType stroke(kCurveStrokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
        g.setColour(fadeColour);
        g.strokePath(in, stroke);
        g.strokePath(out, stroke);
    }
}

juce::Path InternalFadeAudioThumbnailComponent::createFadeInPath(int width, int height, float fade, float shape,
                                                                 float range) const
{
    juce::Path path;
    if (!(fade > 0.0f))
        return path;

    // Gain 0 lies on the bottom edge, gain 1 on the top edge.
    const auto h = static_cast<float>(height);
    path.startNewSubPath(0.0f, h + 1.0f);
    // For example, width 400 and fade 0.25 give 100 steps ending at x = 99; at component height
    // 100, a gain of 0.5 sits at y = 50.
    const auto steps = static_cast<int>(std::nearbyint(static_cast<float>(width) * fade));
    traceCurve(steps, shape, range,
               [&](int i, float a) { path.lineTo(static_cast<float>(i), (h + 2.0f) * (1.0f - a)); });
    return path;
}

juce::Path InternalFadeAudioThumbnailComponent::createFadeOutPath(int width, int height, float fade, float shape,
                                                                  float range) const
{
    juce::Path path;
    if (!(fade < 1.0f))
        return path;

    const auto h = static_cast<float>(height);
    const auto w = static_cast<float>(width);
    path.startNewSubPath(w, h + 1.0f);
    // Mirrors the fade-in from the right edge: fadeOut 0.75 on width 400 gives 100 steps, running
    // from x = 400 down to x = 301.
    const auto steps = static_cast<int>(std::nearbyint(w * (1.0f - fade)));
    traceCurve(steps, shape, range,
               [&](int i, float a) { path.lineTo(w - static_cast<float>(i), (h + 2.0f) * (1.0f - a)); });
    return path;
}
} // namespace orvane
