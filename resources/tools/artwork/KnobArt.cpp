/*
 * Renders film strips for rotary knobs, a vertical fader and a pitch/mod wheel, one tall
 * transparent ARGB image per control with the frames stacked top to bottom. Each strip method
 * loops over its frames, limits the clip to that frame's band, moves the origin to its top and
 * maps the frame index to a proportion from 0 to 1; a strip of a single frame draws the middle
 * position. drawKnob paints a knob in layers from the shadow up to the pointer, and each later
 * layer covers the earlier ones, so the order of its steps decides what is visible. Angles are
 * measured clockwise from 12 o'clock.
 */
#include "KnobArt.h"

#include "Palette.h"
#include "Shading.h"

namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;

// Fader geometry, in pixels of the frame (twice the shown size).
constexpr float kFaderCapTravelTopPx = 54.0f;
constexpr float kFaderCapTravelBottomPx = 282.0f;
constexpr float kFaderCapWidthPx = 78.0f;
constexpr float kFaderCapHeightPx = 50.0f;
constexpr float kFaderSlotWidthPx = 8.0f;

// Wheel geometry.
constexpr float kWheelTurnDegrees = 100.0f;
constexpr float kWheelRibStepDegrees = 7.5f;

// Angle 0 points straight up and positive angles turn clockwise on screen, because y grows
// downward: an angle of π/2 gives centre + (radius, 0).
juce::Point<float> polar(juce::Point<float> centre, float radius, float angle)
{
    return {centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)};
}

juce::Path disc(juce::Point<float> centre, float radius)
{
    juce::Path p;
    p.addEllipse(centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
    return p;
}
} // namespace

// Centre, radii and frame are all read in the coordinates of g, so a caller drawing into a strip
// must move the origin to the frame first. The shadow is clamped to frame, and frame is used for
// nothing else.
void KnobArt::drawKnob(juce::Graphics& g, const Look& look, float angle, juce::Rectangle<float> frame)
{
    const auto c = look.centre;
    const auto r = look.radius;

    // Drop shadow, blur included, inside the frame: a shadow cut by the frame's edge shows as a hard line beside
    // the control. Where the frame leaves too little room around the knob, blur and drop shrink together.
    // DropShadow's blur reaches blur + 1 pixels past the shape; one more row or column at the edge stays clear.
    const auto fits = [&](int drop, int blur)
    {
        const auto reach = (float)blur + 2.0f;
        // The shadow only moves down, so drop makes the bottom test harder and the top test
        // easier. Sideways, only the blur counts.
        return c.y + r + (float)drop + reach <= frame.getBottom() && c.y - r + (float)drop - reach >= frame.getY() &&
               c.x + r + reach <= frame.getRight() && c.x - r - reach >= frame.getX();
    };
    // Blur and drop scale with the outer radius: for r = 48 they round to 13 and 6.
    const auto fullBlur = juce::roundToInt(r * 0.28f);
    const auto fullDrop = juce::roundToInt(r * 0.12f);
    auto blur = fullBlur;
    auto drop = fullDrop;
    // Drop shrinks in proportion to blur. Worked case: r = 18 at centre (24, 24) in a 48 x 48
    // frame starts at blur 5, drop 2, which reaches row 51. Blur 4 gives drop round(1.6) = 2,
    // which reaches 50. Blur 3 gives drop round(1.2) = 1, which reaches exactly 48, so that pair
    // is used. The loop stops at blur 1 whether or not the shadow fits.
    while (!fits(drop, blur) && blur > 1)
    {
        --blur;
        drop = juce::roundToInt((float)(fullDrop * blur) / (float)fullBlur);
    }
    Shading::dropShadow(g, disc(c, r), juce::Colours::black.withAlpha(0.7f), blur, {0, drop});

    // Outer body (skirt or side wall): lit from above.
    auto outer = disc(c, r);
    // Brighter at the top edge and darker at the bottom edge, which gives the body its lighting
    // from above.
    Shading::fillLinear(g, outer, look.body.brighter(0.55f), c.translated(0, -r), look.body.darker(0.6f),
                        c.translated(0, r));
    g.setColour(juce::Colours::black.withAlpha(0.85f));
    g.strokePath(outer, juce::PathStrokeType(1.2f));

    if (look.skirt)
    {
        // Skirt slope: a soft ring of light at the top, shade at the bottom.
        juce::ColourGradient slope(juce::Colours::white.withAlpha(0.16f), c.translated(0, -r),
                                   juce::Colours::black.withAlpha(0.3f), c.translated(0, r), false);
        g.setGradientFill(slope);
        // Two ellipses filled with the even-odd rule form an annulus from just outside the cap
        // (1.04 × capRadius) to 0.97 × r, so the slope shading never tints the cap itself.
        juce::Path ring = disc(c, r * 0.97f);
        ring.addEllipse(c.x - look.capRadius * 1.04f, c.y - look.capRadius * 1.04f, look.capRadius * 2.08f,
                        look.capRadius * 2.08f);
        ring.setUsingNonZeroWinding(false);
        g.fillPath(ring);

        // Pointer on the skirt.
        juce::Path line;
        // The skirt pointer runs from just outside the cap to just inside the rim. It is drawn
        // before the cap column and the face, so whatever they cover of its inner end stays
        // hidden.
        line.addLineSegment({polar(c, look.capRadius * 1.02f, angle), polar(c, r * 0.93f, angle)}, look.pointerWidth);
        g.setColour(look.pointer);
        g.fillPath(line);
    }

    // Side wall of the cap column with ridges that turn with the knob.
    const auto wall = look.capRadius * 1.1f;
    // With no ridges the column is skipped entirely and the face sits straight on the body or
    // skirt.
    if (look.ridges > 0)
    {
        auto column = disc(c, wall);
        g.setColour(look.body.darker(0.3f));
        g.fillPath(column);
        for (int i = 0; i < look.ridges; ++i)
        {
            // Ridges are spaced evenly and offset by the knob angle, so they turn with the knob
            // from frame to frame.
            const auto a = angle + 2.0f * kPi * (float)i / (float)look.ridges;
            // lit runs from 0 at a = -0.6 rad to 1 at a = π - 0.6 rad, so a ridge gets brighter or
            // darker as it passes round the column.
            const auto lit = 0.5f + 0.5f * -std::cos(a + 0.6f);
            juce::Path ridge;
            ridge.addLineSegment({polar(c, look.capRadius * 0.97f, a), polar(c, wall, a)},
                                 juce::jmax(1.2f, wall * 2.0f * kPi / (float)look.ridges * 0.45f));
            g.setColour(look.body.brighter(0.25f + 0.9f * lit));
            g.fillPath(ridge);
        }
        // The column outline is stroked after the ridges so their outer ends stay crisp against
        // the body.
        g.setColour(juce::Colours::black.withAlpha(0.7f));
        g.strokePath(column, juce::PathStrokeType(1.0f));
    }

    // Top face.
    const auto cr = look.capRadius;
    auto face = disc(c, cr);
    // The metal face is lit diagonally from the upper left. The moulded face below uses a plain
    // vertical gradient.
    if (look.metalFace)
    {
        Shading::fillLinear(g, face, look.face.brighter(0.35f), c.translated(-cr * 0.7f, -cr * 0.8f),
                            look.face.darker(0.45f), c.translated(cr * 0.7f, cr * 0.9f));
        // Spun finish: faint concentric rings.
        for (float rr = cr * 0.12f; rr < cr; rr += juce::jmax(1.5f, cr / 14.0f))
        {
            // Rings are at least 1.5 px apart and start at 12% of the cap radius. For cr = 31 the
            // step is about 2.21, which gives 13 rings below the rim.
            g.setColour(juce::Colours::white.withAlpha(0.07f));
            g.drawEllipse(c.x - rr, c.y - rr, rr * 2.0f, rr * 2.0f, 0.7f);
        }
        // The final true makes this a radial gradient that fades from a bright spot up and left of
        // the centre.
        juce::ColourGradient sheen(juce::Colours::white.withAlpha(0.55f), c.translated(-cr * 0.35f, -cr * 0.45f),
                                   juce::Colours::white.withAlpha(0.0f), c.translated(cr * 0.35f, cr * 0.25f), true);
        g.setGradientFill(sheen);
        g.fillPath(face);
    }
    else
    {
        Shading::fillLinear(g, face, look.face.brighter(0.5f), c.translated(0, -cr), look.face.darker(0.4f),
                            c.translated(0, cr));
        juce::ColourGradient sheen(juce::Colours::white.withAlpha(0.18f), c.translated(-cr * 0.3f, -cr * 0.55f),
                                   juce::Colours::white.withAlpha(0.0f), c.translated(cr * 0.2f, cr * 0.3f), true);
        g.setGradientFill(sheen);
        g.fillPath(face);
    }
    // The outline goes on after every fill so the sheen cannot wash out the face's edge.
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.strokePath(face, juce::PathStrokeType(1.0f));
    {
        juce::Path rimLight;
        // The arc runs clockwise from -1.9 rad to 1.1 rad through 12 o'clock, so only the upper
        // rim catches light. It is stronger on metal faces.
        rimLight.addCentredArc(c.x, c.y, cr - 0.8f, cr - 0.8f, 0.0f, -1.9f, 1.1f, true);
        g.setColour(juce::Colours::white.withAlpha(look.metalFace ? 0.6f : 0.25f));
        g.strokePath(rimLight, juce::PathStrokeType(1.0f));
    }

    // A skirted knob already carries its pointer on the skirt, so the face pointer is drawn only
    // without one. Its ends are fractions of the cap radius.
    if (!look.skirt)
    {
        juce::Path line;
        line.addLineSegment({polar(c, cr * look.pointerInner, angle), polar(c, cr * look.pointerOuter, angle)},
                            look.pointerWidth);
        // Only moulded faces get a dark copy of the pointer shifted one pixel down, which makes it
        // look raised.
        if (!look.metalFace)
        {
            g.setColour(juce::Colours::black.withAlpha(0.6f));
            g.fillPath(line, juce::AffineTransform::translation(0.0f, 1.0f));
        }
        g.setColour(look.pointer);
        g.fillPath(line);
    }
}

// The strip is frames × frameHeight tall and starts fully transparent, so everything outside the
// knob and its shadow stays clear.
juce::Image KnobArt::rotaryStrip(int width, int frameHeight, int frames, const Look& look)
{
    juce::Image strip(juce::Image::ARGB, width, frameHeight * frames, true);
    juce::Graphics g(strip);
    const auto sweep = juce::degreesToRadians(kSweepDegrees);
    for (int i = 0; i < frames; ++i)
    {
        // The saved state is restored at the end of each pass. Without it the clip regions would
        // narrow to nothing and the origins would add up from frame to frame.
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(0, i * frameHeight, width, frameHeight);
        g.setOrigin(0, i * frameHeight);
        // Frame 0 gets proportion 0 and the last frame gets 1. A single frame gets 0.5, which is
        // the 12 o'clock position.
        const auto proportion = frames > 1 ? (float)i / (float)(frames - 1) : 0.5f;
        // The angle goes from -sweep to +sweep. With 129 frames, frame 64 is exactly 0 and
        // neighbouring frames differ by 300 / 128 ≈ 2.34 degrees. The frame rectangle starts at
        // the shifted origin.
        drawKnob(g, look, -sweep + 2.0f * sweep * proportion, {(float)width, (float)frameHeight});
    }
    return strip;
}

juce::Image KnobArt::faderStrip(int width, int frameHeight, int frames)
{
    juce::Image strip(juce::Image::ARGB, width, frameHeight * frames, true);
    juce::Graphics g(strip);
    const auto cx = (float)width * 0.5f;

    for (int i = 0; i < frames; ++i)
    {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(0, i * frameHeight, width, frameHeight);
        g.setOrigin(0, i * frameHeight);

        // Slot in the panel.
        juce::Path slot;
        // The slot starts at row 30 and ends 22 px above the frame's bottom. Only its length
        // follows frameHeight; the cap travel constants are fixed rows.
        slot.addRoundedRectangle(cx - kFaderSlotWidthPx * 0.5f, 30.0f, kFaderSlotWidthPx, frameHeight - 52.0f,
                                 kFaderSlotWidthPx * 0.5f);
        g.setColour(juce::Colour(0xff050505));
        g.fillPath(slot);
        Shading::insetRim(g, slot, 1.5f, 1.0f);

        // Cap: a moulded handle with a raised grip bar and an ivory index line, lit from above.
        const auto proportion = frames > 1 ? (float)i / (float)(frames - 1) : 0.5f;
        // jmap runs from the bottom row to the top row: frame 0 centres the cap at row 282 and the
        // last frame at row 54. The 50 px cap therefore spans rows 257–307 at the bottom and 29–79
        // at the top.
        const auto cy = juce::jmap(proportion, kFaderCapTravelBottomPx, kFaderCapTravelTopPx);
        const juce::Rectangle<float> cap(cx - kFaderCapWidthPx * 0.5f, cy - kFaderCapHeightPx * 0.5f, kFaderCapWidthPx,
                                         kFaderCapHeightPx);
        juce::Path body;
        body.addRoundedRectangle(cap, 7.0f);
        Shading::dropShadow(g, body, juce::Colours::black.withAlpha(0.8f), 9, {0, 6});
        Shading::fillLinear(g, body, juce::Colour(0xff3b3b3e), cap.getTopLeft(), juce::Colour(0xff0d0d0e),
                            cap.getBottomLeft());

        // Upper and lower grip slopes.
        const auto top = cap.reduced(4.0f, 3.0f).withHeight(kFaderCapHeightPx * 0.42f);
        juce::Path upper;
        upper.addRoundedRectangle(top, 5.0f);
        Shading::fillLinear(g, upper, juce::Colour(0xff55555a), top.getTopLeft(), juce::Colour(0xff1e1e20),
                            top.getBottomLeft());
        // The upper slope takes 42% of the cap height from the top and the lower one 36% from the
        // bottom, leaving a dark band between them for the index line.
        const auto bottom = cap.reduced(4.0f, 3.0f).removeFromBottom(kFaderCapHeightPx * 0.36f);
        juce::Path lower;
        lower.addRoundedRectangle(bottom, 5.0f);
        Shading::fillLinear(g, lower, juce::Colour(0xff101012), bottom.getTopLeft(), juce::Colour(0xff2c2c2f),
                            bottom.getBottomLeft());

        // Index line.
        g.setColour(juce::Colours::black.withAlpha(0.8f));
        // The black bar is 5 px tall and the ivory bar on top of it only 3 px, so a 2 px dark edge
        // stays visible under the ivory line.
        g.fillRect(cap.getX() + 5.0f, cy - 2.0f, kFaderCapWidthPx - 10.0f, 5.0f);
        g.setColour(palette::ivory);
        g.fillRect(cap.getX() + 5.0f, cy - 2.0f, kFaderCapWidthPx - 10.0f, 3.0f);

        g.setColour(juce::Colours::white.withAlpha(0.28f));
        // A one-pixel highlight just under the cap's top edge, inset 6 px from each side.
        g.drawHorizontalLine(juce::roundToInt(cap.getY() + 1.0f), cap.getX() + 6.0f, cap.getRight() - 6.0f);
        g.setColour(juce::Colours::black);
        g.strokePath(body, juce::PathStrokeType(1.2f));
    }
    return strip;
}

juce::Image KnobArt::wheelStrip(int width, int frameHeight, int frames)
{
    juce::Image strip(juce::Image::ARGB, width, frameHeight * frames, true);
    juce::Graphics g(strip);

    // For a 58 x 240 frame the well is (2, 2, 54, 236) and the wheel (10, 12, 38, 216), so cy =
    // 120 and radius = 108.
    const juce::Rectangle<float> well(2.0f, 2.0f, (float)width - 4.0f, (float)frameHeight - 4.0f);
    const auto wheel = well.reduced(8.0f, 10.0f);
    const auto cy = wheel.getCentreY();
    const auto radius = wheel.getHeight() * 0.5f;

    for (int i = 0; i < frames; ++i)
    {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(0, i * frameHeight, width, frameHeight);
        g.setOrigin(0, i * frameHeight);

        juce::Path wellPath;
        wellPath.addRoundedRectangle(well, 9.0f);
        g.setColour(juce::Colour(0xff060606));
        g.fillPath(wellPath);
        Shading::insetRim(g, wellPath, 2.0f, 1.0f);

        // Rubber cylinder, shaded row by row: surfaces facing up catch the light.
        for (int y = (int)wheel.getY(); y < (int)wheel.getBottom(); ++y)
        {
            // s is the sine of the surface angle at this row's centre. lit is 0.73 at the middle
            // row (s = 0), 0.43 at the top (s = 1) and is clamped to 0 at the bottom (s = -1), so
            // the upper half of the cylinder is brighter.
            const auto s = juce::jlimit(-1.0f, 1.0f, (cy - ((float)y + 0.5f)) / radius);
            const auto theta = std::asin(s);
            const auto facing = std::cos(theta);
            const auto lit = juce::jlimit(0.0f, 1.0f, 0.18f + 0.55f * facing + 0.25f * s);
            g.setColour(juce::Colour(0xff0b0b0c).interpolatedWith(juce::Colour(0xff4a4a4e), lit));
            g.fillRect(wheel.getX(), (float)y, wheel.getWidth(), 1.0f);
        }

        const auto proportion = frames > 1 ? (float)i / (float)(frames - 1) : 0.5f;
        // The turn runs from -50 degrees at frame 0 to +50 degrees at the last frame, and is 0 at
        // proportion 0.5.
        const auto turn = juce::degreesToRadians((proportion - 0.5f) * kWheelTurnDegrees);
        const auto step = juce::degreesToRadians(kWheelRibStepDegrees);
        // k from -40 to 40 at 7.5-degree steps covers ±300 degrees, more than the ±84 degrees kept
        // after adding any turn up to ±50, so ribs never run out at either end.
        for (int k = -40; k <= 40; ++k)
        {
            const auto theta = turn + step * (float)k;
            if (std::abs(theta) > juce::degreesToRadians(84.0f))
                continue;
            // Each rib is projected onto the front view: its row moves by sin(theta) and its
            // thickness shrinks with cos(theta), so ribs bunch up and thin out towards the top and
            // bottom.
            const auto y = cy - radius * std::sin(theta);
            const auto thickness = 2.4f * std::cos(theta);
            g.setColour(juce::Colours::black.withAlpha(0.85f));
            g.fillRect(wheel.getX(), y - thickness * 0.5f, wheel.getWidth(), thickness);
            g.setColour(juce::Colours::white.withAlpha(0.10f * std::cos(theta)));
            g.fillRect(wheel.getX(), y - thickness * 0.5f - 1.0f, wheel.getWidth(), 1.0f);
        }

        // Centre marker.
        const auto markerY = cy - radius * std::sin(turn);
        // In the 58 x 240 case, frame 0 (turn -50 degrees) puts the marker at row about 202.7,
        // below the centre, with a height of about 3.9 px.
        const auto markerHeight = 6.0f * std::cos(turn);
        g.setColour(palette::ivory);
        g.fillRect(wheel.getX() + 1.0f, markerY - markerHeight * 0.5f, wheel.getWidth() - 2.0f, markerHeight);

        // Cylinder ends fade into the well.
        juce::ColourGradient shade(juce::Colours::black.withAlpha(0.85f), 0.0f, wheel.getY(),
                                   juce::Colours::black.withAlpha(0.0f), 0.0f, wheel.getY() + radius * 0.45f, false);
        g.setGradientFill(shade);
        // Both end shadows cover 45% of the radius. They are painted after the ribs and the marker
        // so they also darken them.
        g.fillRect(wheel.withHeight(radius * 0.45f));
        juce::ColourGradient shadeBottom(juce::Colours::black.withAlpha(0.0f), 0.0f, wheel.getBottom() - radius * 0.45f,
                                         juce::Colours::black.withAlpha(0.9f), 0.0f, wheel.getBottom(), false);
        g.setGradientFill(shadeBottom);
        g.fillRect(wheel.withTop(wheel.getBottom() - radius * 0.45f));

        // Side walls of the wheel.
        juce::ColourGradient sides(juce::Colours::black.withAlpha(0.6f), wheel.getX(), 0.0f,
                                   juce::Colours::black.withAlpha(0.6f), wheel.getRight(), 0.0f, false);
        // The two transparent stops keep the middle 64% of the width clear; only the outer 18% on
        // each side darkens towards 0.6 alpha.
        sides.addColour(0.18, juce::Colours::transparentBlack);
        sides.addColour(0.82, juce::Colours::transparentBlack);
        g.setGradientFill(sides);
        g.fillRect(wheel);
    }
    return strip;
}
