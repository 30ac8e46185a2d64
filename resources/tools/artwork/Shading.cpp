/*
 * Shared drawing helpers for the artwork. They load optional TrueType faces into two
 * function-local static pointers that font() reads, with a fallback to the default font when a
 * pointer is null. The fill, shadow, rim, screw and glow helpers each draw straight into the
 * caller's Graphics. Because later drawing covers earlier drawing, callers draw shadows first and
 * outlines last. rim() saves and restores the Graphics state, so its clip and fill do not leak out
 * to the caller.
 */
#include "Shading.h"

namespace
{
// The pointer starts null and keeps whatever loadTypefaces last stored in it.
juce::Typeface::Ptr& regularFace()
{
    static juce::Typeface::Ptr face;
    return face;
}

juce::Typeface::Ptr& boldFace()
{
    static juce::Typeface::Ptr face;
    return face;
}

// This returns a null pointer when the file cannot be read, so font() falls back for that weight.
juce::Typeface::Ptr loadFace(const juce::File& file)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
        return {};
    return juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
}
} // namespace

// Calling this again replaces both faces. A face that fails to load leaves its pointer null
// instead of keeping an older face.
void Shading::loadTypefaces(const juce::File& regularTtf, const juce::File& boldTtf)
{
    regularFace() = loadFace(regularTtf);
    boldFace() = loadFace(boldTtf);
}

juce::Font Shading::font(float heightPx, bool bold)
{
    auto face = bold ? boldFace() : regularFace();
    // With no loaded face, this uses the default typeface with the bold or plain style flag.
    if (face == nullptr)
        return juce::Font(heightPx, bold ? juce::Font::bold : juce::Font::plain);
    return juce::Font(face).withHeight(heightPx);
}

void Shading::dropShadow(juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radiusPx,
                         juce::Point<int> offset)
{
    juce::DropShadow(colour, radiusPx, offset).drawForPath(g, shape);
}

void Shading::fillLinear(juce::Graphics& g, const juce::Path& shape, juce::Colour from, juce::Point<float> start,
                         juce::Colour to, juce::Point<float> end)
{
    g.setGradientFill(juce::ColourGradient(from, start, to, end, false));
    g.fillPath(shape);
}

// The path is clipped to its own shape and stroked at twice the width, so only the inner half
// shows: widthPx 1.5 gives a 3 px stroke with 1.5 px visible inside. The diagonal gradient from
// the top-left to the bottom-right of the bounds shades opposite edges differently.
void Shading::rim(juce::Graphics& g, const juce::Path& shape, float widthPx, juce::Colour top, juce::Colour bottom)
{
    const auto bounds = shape.getBounds();
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(shape);
    g.setGradientFill(juce::ColourGradient(top, bounds.getTopLeft(), bottom, bounds.getBottomRight(), false));
    g.strokePath(shape, juce::PathStrokeType(widthPx * 2.0f));
}

void Shading::insetRim(juce::Graphics& g, const juce::Path& shape, float widthPx, float strength)
{
    // strength scales both alphas: 0.6 gives black at 0.45 and white at 0.132.
    rim(g, shape, widthPx, juce::Colours::black.withAlpha(0.75f * strength),
        juce::Colours::white.withAlpha(0.22f * strength));
}

void Shading::raisedRim(juce::Graphics& g, const juce::Path& shape, float widthPx, float strength)
{
    rim(g, shape, widthPx, juce::Colours::white.withAlpha(0.35f * strength),
        juce::Colours::black.withAlpha(0.55f * strength));
}

void Shading::screw(juce::Graphics& g, juce::Point<float> centre, float radiusPx, float slotAngle)
{
    juce::Path head;
    head.addEllipse(centre.x - radiusPx, centre.y - radiusPx, radiusPx * 2.0f, radiusPx * 2.0f);
    // The blur radius is 0.6 of the head radius, rounded: a 7 px screw gets 4 px.
    dropShadow(g, head, juce::Colours::black.withAlpha(0.6f), juce::roundToInt(radiusPx * 0.6f), {0, 1});
    fillLinear(g, head, juce::Colour(0xffd9dcdf), centre.translated(-radiusPx, -radiusPx), juce::Colour(0xff6b7076),
               centre.translated(radiusPx, radiusPx));
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.strokePath(head, juce::PathStrokeType(1.0f));

    juce::Path slot;
    const auto halfLength = radiusPx * 0.78f;
    // slotAngle is in radians, with 0 giving a horizontal slot. The slot extends 0.78 r each way
    // from the centre and is 0.32 r thick.
    const auto direction = juce::Point<float>(std::cos(slotAngle), std::sin(slotAngle)) * halfLength;
    slot.addLineSegment({centre - direction, centre + direction}, radiusPx * 0.32f);
    g.setColour(juce::Colour(0xff2b2d30));
    g.fillPath(slot);
    g.setColour(juce::Colours::white.withAlpha(0.35f));
    // A white copy is shifted 0.18 r down, then the dark slot is filled again over it, so only a
    // thin highlight shows along the slot's lower edge.
    g.fillPath(slot, juce::AffineTransform::translation(0.0f, radiusPx * 0.18f));
    g.setColour(juce::Colour(0xff2b2d30));
    g.fillPath(slot);
}

void Shading::glow(juce::Graphics& g, juce::Point<float> centre, float radiusPx, juce::Colour colour)
{
    // This radial gradient is full colour at the centre, 45% alpha at 35% of the radius, and
    // transparent at the edge of the filled circle.
    juce::ColourGradient gradient(colour, centre, colour.withAlpha(0.0f), centre.translated(radiusPx, 0.0f), true);
    gradient.addColour(0.35, colour.withMultipliedAlpha(0.45f));
    g.setGradientFill(gradient);
    g.fillEllipse(centre.x - radiusPx, centre.y - radiusPx, radiusPx * 2.0f, radiusPx * 2.0f);
}

void Shading::text(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float heightPx, bool bold,
                   juce::Colour colour, juce::Justification justification, float horizontalScale)
{
    g.setFont(font(heightPx, bold).withHorizontalScale(horizontalScale));
    g.setColour(colour);
    g.drawText(text, area, justification, false);
}
