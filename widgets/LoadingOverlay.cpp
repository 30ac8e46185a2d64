/*
 * Paints a loading screen whose ellipsis grows by one dot per timer tick and wraps back to none.
 * The word and the dots sit in two boxes that meet a fixed distance right of centre, so the word
 * stays still while the dots change.
 */
#include "widgets/LoadingOverlay.h"

namespace orvane
{
namespace
{
constexpr int kMaxDots = 3;
constexpr float kTextHeight = 50.0f;
constexpr int kTextOffset = 50; // the word and the dots meet this far right of the centre
constexpr float kFrameInset = 7.0f;
constexpr float kDashLengths[] = {12.0f, 12.0f};
constexpr float kDashThickness = 5.0f;

juce::String loadingWord()
{
    return juce::String("Loading");
}
} // namespace

void LoadingOverlay::timerCallback()
{
    dots << ".";

    // Four steps per cycle: "", ".", "..", "...", then the fourth dot clears the string.
    if (dots.length() > kMaxDots)
        dots.clear();

    repaint();
}

void LoadingOverlay::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(juce::Colour(0xffd2d2d2).darker(0.04f).withAlpha(0.55f));

    g.setFont(g.getCurrentFont().withHeight(kTextHeight));
    g.setColour(juce::Colour(0xff202020).brighter(0.15f));
    // Both boxes are 50 pixels tall and centred on h / 2; with w = 400 the word ends and the dots
    // start at x = 250.
    g.drawText(loadingWord(), 0, h / 2 - 25, w / 2 + kTextOffset, 50, juce::Justification::right, true);
    g.drawText(dots, w / 2 + kTextOffset, h / 2 - 25, w / 2, 50, juce::Justification::left, true);

    const float left = kFrameInset, top = kFrameInset;
    const float right = static_cast<float>(w) - kFrameInset, bottom = static_cast<float>(h) - kFrameInset;
    const juce::Line<float> sides[] = {
        {left, top, right, top}, {right, top, right, bottom}, {right, bottom, left, bottom}, {left, bottom, left, top}};

    for (const auto& side : sides)
        g.drawDashedLine(side, kDashLengths, 2, kDashThickness);
}
} // namespace orvane
