/*
 * Declares OrvaneSwitch, an OrvaneButton subclass whose size (default 38 × 21), thumb, track and
 * outline colours and shadow flag are public fields, each paired with a setter, and which
 * overrides paintButton. The two init methods set position and size either for an audio parameter
 * or with a Button::Listener.
 */
#pragma once

#include "widgets/OrvaneButton.h"

namespace orvane
{
// A pill-shaped two-position switch drawn in code, with all of OrvaneButton's behaviour.
class OrvaneSwitch : public OrvaneButton
{
public:
    static constexpr int kMinSize = 12;

    OrvaneSwitch();

    void setSwitchSize(int width, int height, bool resizeNow);
    void initWithParameter(juce::AudioProcessorParameter* parameter, int x, int y, int width, int height);
    void initWithImages(int x, int y, juce::Button::Listener* listener, int width, int height);
    void setColours(juce::Colour thumbOff, juce::Colour thumbOn, juce::Colour track);
    void setThumbOffColour(juce::Colour colour);
    void setThumbOnColour(juce::Colour colour);
    void setTrackColour(juce::Colour colour);
    void setOutlineColour(juce::Colour colour);
    void setDrawShadow(bool shouldDraw);

    int switchWidth = 38;
    int switchHeight = 21;
    juce::Colour thumbOffColour{0xffc7bcab};
    juce::Colour thumbOnColour{0xff8f9f6e};
    juce::Colour trackColour{0xff181914};
    juce::Colour outlineColour{0xff050505};
    bool drawShadow = true;

protected:
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::Image makeBlankImage() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneSwitch)
};
} // namespace orvane
