#pragma once

#include "widgets/OrvaneButton.h"

namespace orvane
{
// A round push button drawn in code with a coloured body and a small glyph, with all of OrvaneButton's behaviour.
class OrvaneCircularButton : public OrvaneButton
{
public:
    enum IconStyle : int
    {
        powerIcon = 0,
        noteIcon = 1,
        curveIcon = 2,
        infoIcon = 3,
        playStopIcon = 4
    };

    static constexpr int kMinDiameter = 18;

    OrvaneCircularButton();

    void setDiameter(int diameter, bool resizeNow);
    void setIconStyle(int style);
    void setOnColour(juce::Colour colour);
    void resetOnColour();
    void initWithParameter(juce::AudioProcessorParameter* parameter, int x, int y, int iconStyle, int diameter);
    void initWithImages(int x, int y, int iconStyle, juce::Button::Listener* listener, int diameter);

    int diameter = 20;
    int iconStyle = powerIcon;
    juce::Colour onColour{0x00000000};
    bool useOnColour = false;

protected:
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

private:
    // Applies the diameter rule (at least 18, pixel size odd) and returns the pixel size.
    int applyDiameter(int requested);
    void drawGlyph(juce::Graphics&, juce::Rectangle<float> glyphBox, float size, bool on, float alpha) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneCircularButton)
};
} // namespace orvane
