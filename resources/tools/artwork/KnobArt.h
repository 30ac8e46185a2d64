#pragma once

#include <JuceHeader.h>

// Film strips of the rotating controls: knobs, the vertical fader and the pitch/mod wheel.
class KnobArt
{
public:
    struct Look
    {
        juce::Point<float> centre;
        float radius = 20.0f;    // outer radius of the knob (of its skirt when it has one)
        float capRadius = 15.0f; // radius of the top face
        bool skirt = false;      // a flared skirt below the cap carries the pointer
        juce::Colour body{0xff141415};
        juce::Colour face{0xff202022};
        bool metalFace = false; // spun aluminium top instead of a moulded one
        int ridges = 0;         // grip ridges around the side; they turn with the knob
        juce::Colour pointer{0xfff2efe6};
        float pointerInner = 0.25f; // pointer on the face, as fractions of capRadius
        float pointerOuter = 0.92f;
        float pointerWidth = 3.0f;
    };

    // Frame i shows the knob turned to -150 + 300 * i / (frames - 1) degrees from 12 o'clock.
    static juce::Image rotaryStrip(int width, int frameHeight, int frames, const Look& look);
    // Draws the knob and its drop shadow; the shadow, blur included, stays inside frame.
    static void drawKnob(juce::Graphics& g, const Look& look, float angleRadians, juce::Rectangle<float> frame);

    // Vertical fader: frame 0 has the cap at the bottom of its travel.
    static juce::Image faderStrip(int width, int frameHeight, int frames);
    // Pitch/mod wheel seen from the front: frame 0 rolled fully towards the player.
    static juce::Image wheelStrip(int width, int frameHeight, int frames);

    static constexpr float kSweepDegrees = 150.0f;
};
