/*
 * Holds every look setting of a vector-drawn knob as plain public fields with defaults, grouped as
 * ticks, end dots, body and bevel, value ring, cap, value text, pointer and centre dot. Nothing
 * here draws, validates or clamps a value, so out-of-range settings pass through unchanged to
 * whatever reads them.
 */
#pragma once

#include <JuceHeader.h>

namespace orvane
{
// How a vector-drawn knob looks. Lengths marked "x D" are fractions of the knob's drawing diameter; angles are radians
// clockwise from the positive x axis (screen y grows downwards). Colours are ARGB.
struct KnobStyle
{
    // The default accent, pointer and centre dot colours share one value, so this and the accent
    // constructor given that same colour differ only in the glow colour.
    KnobStyle() = default;

    // The defaults with the value ring, pointer and centre dot in the accent colour.
    explicit KnobStyle(juce::Colour accent)
        : accentColour(accent)
        , accentGlowColour(accent.brighter(0.8f).withAlpha(0.4f))
        , pointerColour(accent)
        , centreDotColour(accent)
    {
    }

    int size = 70; // pixels at image scale 1
    // 2.3561945 is 3π/4, down and to the left on screen; 7.0685835 is 9π/4, the direction of π/4
    // (down and to the right) one turn later, so the default sweep is 3π/2 clockwise through the
    // top.
    float startAngle = 2.3561945f;
    float endAngle = 7.0685835f;

    bool ticksVisible = true;
    int tickCount = 25;
    bool ticksInsideEndDots = true;
    float tickInset = 0.0f; // value-proportion units at both ends
    float tickOuterRadius = 0.49f;
    float tickLength = 0.048f;
    float tickThickness = 0.014f;
    float tickValueTint = 0.0f;
    juce::Colour tickColour{0xfff4f0e9};
    juce::Colour tickShadowColour{0x28000000};

    bool endDotsVisible = true;
    float endDotRadius = 0.028f;
    float endDotDistance = 0.47f;
    juce::Colour endDotColour{0xffb9aea0};
    juce::Colour endDotShadowColour{0x30000000};

    float bodyDiameter = 0.78f;
    float bevelInset = 0.055f;
    float bevelThickness = 0.028f;
    juce::Colour bodyShadowColour{0x66000000};
    juce::Colour bodyGradientStart{0xffd8cfc1};
    juce::Colour bodyGradientMiddle{0xffb0a496};
    juce::Colour bodyGradientEnd{0xff49433d};
    juce::Colour bevelColour{0x82000000};
    juce::Colour bevelHighlightColour{0x28ffffff};
    juce::Colour bodyOutlineColour{0xb0000000};
    juce::Colour bodyHighlightColour{0x36ffffff};

    bool valueRingVisible = true;
    bool valueArcStyle = false;
    bool bipolar = false;
    bool roundArcEnds = true;
    float valueRingInset = 0.19f;
    float valueRingThickness = 0.044f;
    juce::Colour trackColour{0xff151513};
    juce::Colour accentColour{0xff156694};
    juce::Colour accentShadowColour{0x99000000};
    juce::Colour accentGlowColour{0x60d6eeff};

    float capInset = 0.245f;
    juce::Colour capGradientStart{0xffb7ab9c};
    juce::Colour capGradientMiddle{0xff9d9183};
    juce::Colour capGradientEnd{0xff7c7267};
    juce::Colour capShadowColour{0x22000000};
    juce::Colour capRingColour{0x52000000};
    juce::Colour capOutlineColour{0x70000000};
    juce::Colour capHighlightColour{0x2bffffff};

    // Of the visibility switches, only the value text starts off; ticks, end dots, the value ring
    // and the centre dot start visible.
    bool valueTextVisible = false;
    float valueTextMargin = 0.2f;
    float valueTextHeight = 0.24f;
    juce::Colour valueTextColour{0xfff4f0e9};
    juce::Colour valueTextShadowColour{0xaa000000};

    float pointerStart = 0.12f;
    float pointerLength = 0.28f;
    float pointerThickness = 0.062f;
    float pointerTickGap = 0.022f;
    juce::Colour pointerColour{0xff156694};
    juce::Colour pointerShadowColour{0x99000000};
    juce::Colour pointerHighlightColour{0xff181816};

    bool centreDotVisible = true;
    float centreDotRadius = 0.072f;
    juce::Colour centreDotColour{0xff156694};
    juce::Colour centreDotGradientStart{0xff4c463f};
    juce::Colour centreDotGradientEnd{0xff242320};
    juce::Colour centreDotShadowColour{0x80000000};
    juce::Colour centreDotOutlineColour{0xaa000000};
};
} // namespace orvane
