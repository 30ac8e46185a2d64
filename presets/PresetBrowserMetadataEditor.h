#pragma once

#include <JuceHeader.h>

namespace orvane
{
// A text field of the preset windows that paints its own rounded fill, outline and placeholder text.
class PresetBrowserMetadataEditor : public juce::TextEditor
{
public:
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

    bool hidePlaceholderWhenFocused = false;
    juce::String placeholder;
    juce::Colour placeholderColour{juce::Colours::transparentBlack};
    juce::Colour backgroundColour{juce::Colours::white};
    juce::Colour outlineColour{0xffa8aca8};
    juce::Colour focusedOutlineColour{0xff777d77};
};

// The cross that closes a preset window; highlighted and pressed states fill a rounded square.
class PresetBrowserCloseButton : public juce::Button
{
public:
    PresetBrowserCloseButton(juce::Colour highlight, juce::Colour icon, juce::Colour pressedIcon);
    void paintButton(juce::Graphics& g, bool highlighted, bool pressed) override;

    juce::Colour highlightColour, iconColour, pressedIconColour;
};
} // namespace orvane
