/*
 * Renders the fade thumbnail into snapshots and counts pixels near the waveform colour or the
 * fade-curve colour in ranges of columns. The tests check that fades set through setFades land
 * where their ratios put them and that clear draws a flat centre line. They also check that
 * buffers of zero or one sample leave an empty thumbnail, and that the mouse wheel zooms only with
 * Ctrl or Alt held, clamped at 1 and at kMaxZoom.
 */
#include "convolution/FadeAudioThumbnailComponent.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

namespace
{
// Two channels of seeded noise under an exp(-4 i / samples) envelope, so the start is loud and the
// end is about 2 percent as large.
juce::AudioBuffer<float> decayingResponse(int samples)
{
    juce::AudioBuffer<float> ir(2, samples);
    juce::Random random(7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            ir.setSample(c, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp(-4.0f * i / samples));
    return ir;
}

// Counts pixels in columns [x0, x1) whose red, green and blue differ from colour by under 24 in
// total and whose alpha is over 128, so faint antialiased blends are not counted.
int countPixels(const juce::Image& image, juce::Colour colour, int x0, int x1)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = x0; x < x1; ++x)
        {
            const auto p = image.getPixelAt(x, y);
            if (std::abs(p.getRed() - colour.getRed()) + std::abs(p.getGreen() - colour.getGreen()) +
                        std::abs(p.getBlue() - colour.getBlue()) <
                    24 &&
                p.getAlpha() > 128)
                ++count;
        }
    return count;
}

juce::Image render(orvane::FadeAudioThumbnailComponent& view)
{
    return view.createComponentSnapshot(view.getLocalBounds(), true, 1.0f);
}

// A wheel event at (x, 10) with the given modifiers, with the component as both its event and
// originating component.
juce::MouseEvent wheelEvent(juce::Component& target, juce::ModifierKeys mods, float x)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent(source, {x, 10.0f}, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                            juce::Time::getCurrentTime(), {x, 10.0f}, juce::Time::getCurrentTime(), 0, false);
}

juce::MouseWheelDetails wheel(float deltaY)
{
    juce::MouseWheelDetails details{};
    details.deltaY = deltaY;
    return details;
}
} // namespace

TEST(FadeAudioThumbnailComponent, DrawsTheWaveformAndTheFadeCurves)
{
    orvane::FadeAudioThumbnailComponent view(64);
    view.setSize(400, 120);
    view.setBuffer(decayingResponse(48000), false, 48000.0, 1.0f);
    EXPECT_EQ(view.getLengthSamples(), 48000.0);

    const juce::Colour waveform(orvane::InternalFadeAudioThumbnailComponent::kWaveformArgb);
    const auto curve = view.getInnerComponent().getFadeColour();

    const auto plain = render(view);
    EXPECT_GT(countPixels(plain, waveform, 0, 100), 500); // the loud start fills most of the height
    EXPECT_EQ(countPixels(plain, curve, 0, 400), 0);      // default fades draw no curve

    // With a 400-pixel width, a fade-in ratio of 0.2 ends at pixel 80 and a fade-out starting at
    // 0.6 begins at pixel 240; the columns between must show no curve.
    view.setFades(0.2f, 0.5f, 0.6f, 0.5f, 80.0f);
    const auto faded = render(view);
    EXPECT_GT(countPixels(faded, curve, 0, 80), 60);     // fade-in over the first 80 pixels
    EXPECT_GT(countPixels(faded, curve, 240, 400), 100); // fade-out over the last 160 pixels
    EXPECT_EQ(countPixels(faded, curve, 100, 220), 0);
}

TEST(FadeAudioThumbnailComponent, ClearShowsSilenceAndShortBuffersClearTheWaveform)
{
    orvane::FadeAudioThumbnailComponent view(64);
    view.setSize(300, 100);
    view.setBuffer(decayingResponse(4800), false, 48000.0, 1.0f);

    view.clear();
    EXPECT_EQ(view.getLengthSamples(), 500.0);
    const auto silent = render(view);
    const juce::Colour waveform(orvane::InternalFadeAudioThumbnailComponent::kWaveformArgb);
    // A flat line: waveform pixels only in a thin band around the middle.
    EXPECT_GT(countPixels(silent, waveform, 0, 300), 0);
    // Rows more than 3 pixels from the middle row 50 must hold no waveform pixels.
    for (int y = 0; y < 100; ++y)
    {
        if (std::abs(y - 50) > 3)
        {
            ASSERT_EQ(countPixels(silent.getClippedImage({0, y, 300, 1}), waveform, 0, 300), 0) << y;
        }
    }

    // Buffers of zero or one sample are expected to leave the thumbnail with no length rather than
    // keep showing the earlier buffer.
    for (int samples : {0, 1})
    {
        view.setBuffer(juce::AudioBuffer<float>(1, samples), false, 48000.0, 1.0f);
        EXPECT_EQ(view.getInnerComponent().getThumbnail().getTotalLength(), 0.0) << samples;
    }
}

TEST(FadeAudioThumbnailComponent, WheelZoomsOnlyWithCtrlOrAltWithinLimits)
{
    orvane::FadeAudioThumbnailComponent view(64);
    view.setSize(200, 80);

    view.mouseWheelMove(wheelEvent(view, {}, 50.0f), wheel(5.0f));
    EXPECT_EQ(view.getZoom(), 1.0f);

    // A Ctrl wheel step of 5 is expected to zoom by sqrt(10), widening the inner component from
    // 200 to 632 pixels and moving the view start past 0.
    view.mouseWheelMove(wheelEvent(view, juce::ModifierKeys::ctrlModifier, 50.0f), wheel(5.0f));
    EXPECT_NEAR(view.getZoom(), std::sqrt(10.0f), 1e-4f);
    EXPECT_EQ(view.getInnerComponent().getWidth(), 632);
    EXPECT_GT(view.getViewStart(), 0.0f);

    // Alt works as Ctrl does, and a large negative step clamps back to zoom 1 with the view start
    // at 0.
    view.mouseWheelMove(wheelEvent(view, juce::ModifierKeys::altModifier, 50.0f), wheel(-20.0f));
    EXPECT_EQ(view.getZoom(), 1.0f);
    EXPECT_EQ(view.getViewStart(), 0.0f);

    // A large positive step clamps at kMaxZoom, where the inner component is expected to be 400000
    // pixels wide.
    view.mouseWheelMove(wheelEvent(view, juce::ModifierKeys::ctrlModifier, 50.0f), wheel(60.0f));
    EXPECT_EQ(view.getZoom(), orvane::FadeAudioThumbnailComponent::kMaxZoom);
    EXPECT_EQ(view.getInnerComponent().getWidth(), 400000);
}
