#pragma once

#include <JuceHeader.h>

namespace orvane
{
// A small button of the preset browser that draws one of eight vector icons: 0 plus, 1 minus, 2 tray with an arrow
// pointing right, 3 import tray, 4 export tray, 5 bin, 6 folder, 7 sun (toggled on) or crescent moon (off).
class PresetBrowserIconButton : public juce::Button
{
public:
    enum Icon
    {
        plusIcon = 0,
        minusIcon,
        assignIcon,
        importIcon,
        exportIcon,
        binIcon,
        folderIcon,
        darkModeIcon
    };

    PresetBrowserIconButton(const juce::String& tooltip, int icon);
    void paintButton(juce::Graphics& g, bool highlighted, bool pressed) override;

    const int iconId;
    juce::Colour highlightColour{0xffd8ded8}, iconColour{0xff74746f}, pressedIconColour{0xff202020};

private:
    void drawIcon(juce::Graphics& g, juce::Rectangle<float> r) const;
};
} // namespace orvane
