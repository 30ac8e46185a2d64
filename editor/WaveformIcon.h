#pragma once

#include <JuceHeader.h>

#include <functional>

// A small clickable drawing of one vibrato waveform: 0 random steps, 1 square, 2 triangle; any other shape draws
// nothing but still reports its clicks. Orange while selected.
class WaveformIcon : public juce::Component
{
public:
    static constexpr juce::uint32 kSelectedColour = 0xffffac5c;
    static constexpr juce::uint32 kIdleColour = 0xffc1c1c1;
    static constexpr float kStrokeWidth = 1.25f;

    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;

    std::function<void()> onClick;
    int shape = 0;
    bool selected = false;
};
