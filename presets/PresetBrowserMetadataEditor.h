#pragma once

#include <JuceHeader.h>

namespace orvane
{
// A text field of the preset windows that paints its own rounded fill, outline and placeholder text; the framework's
// fill and outlines stay transparent.
class PresetBrowserMetadataEditor : public juce::TextEditor
{
public:
    PresetBrowserMetadataEditor();
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

    bool hidePlaceholderWhenFocused = false;
    juce::String placeholder;
    juce::Colour placeholderColour{juce::Colours::transparentBlack};
    juce::Colour backgroundColour{juce::Colours::white};
    juce::Colour outlineColour{0xffa8aca8};
    juce::Colour focusedOutlineColour{0xff777d77};
};

// The rating row of the preset windows: five dots kRatingDotSpacing apart from the first dot's top left, the first
// `rating` filled, the others outlined at 45 % opacity and inset by emptyInset.
constexpr int kRatingDotSize = 5;
constexpr int kRatingDotSpacing = 10;
void paintRatingDots(juce::Graphics& g, juce::Point<float> firstDot, int rating, juce::Colour filled,
                     juce::Colour empty, float emptyInset);
// The rating a press at x picks on such a row whose first dot starts at firstDotX: 0 left of it, else 1 to 5, each
// dot's reach ending halfway across the gap to the next.
int ratingOfDotsAt(float x, float firstDotX);

// The cross that closes a preset window; highlighted and pressed states fill a rounded square.
class PresetBrowserCloseButton : public juce::Button
{
public:
    PresetBrowserCloseButton()
        : juce::Button("Close preset browser")
    {
    }
    void paintButton(juce::Graphics& g, bool highlighted, bool pressed) override;

    juce::Colour highlightColour{0xffd8ded8}, iconColour{0xff74746f}, pressedIconColour{0xff202020};
};
} // namespace orvane
