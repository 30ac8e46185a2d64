/*
 * Builds icons as vector paths on a 24 x 24 design grid and renders bitmaps from them. Line work
 * is turned into filled outlines with stroked and merged with solid shapes, so each icon is a
 * single path that can be filled in one colour. topBarIcon centres any such shape in an image at a
 * chosen size, with a drop shadow and an optional glow. lockBadge assembles the padlock from its
 * separate shackle, body and keyhole paths. corner512 uses a 512-unit grid, and makerMark100 keeps
 * its coordinates within 0..100.
 */
#include "IconArt.h"

#include "Palette.h"
#include "Shading.h"

namespace
{
// Default stroke width for icon line work, in grid units.
constexpr float kStrokeWidth = 2.0f;

juce::Path roundedRect(float x, float y, float w, float h, float corner)
{
    juce::Path p;
    p.addRoundedRectangle(x, y, w, h, corner);
    return p;
}

juce::Path circle(float cx, float cy, float r)
{
    juce::Path p;
    p.addEllipse(cx - r, cy - r, r * 2.0f, r * 2.0f);
    return p;
}

void append(juce::Path& to, const juce::Path& from)
{
    to.addPath(from);
}
} // namespace

// Converts line work into a filled outline width units wide, with curved joins and rounded caps,
// so it can be filled alongside solid parts.
juce::Path IconArt::stroked(const juce::Path& source, float width)
{
    juce::Path out;
    juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath(out, source);
    return out;
}

juce::Path IconArt::arrowUp()
{
    juce::Path p;
    p.addTriangle(12.0f, 5.0f, 21.0f, 18.0f, 3.0f, 18.0f);
    // Corners rounded over 1.5 units so the tips are not sharp points.
    return p.createPathWithRoundedCorners(1.5f);
}

juce::Path IconArt::arrowDown()
{
    auto p = arrowUp();
    // verticalFlip(24) maps y to 24 - y, so the triangle spanning y 5..18 becomes one spanning
    // 6..19 that points down.
    p.applyTransform(juce::AffineTransform::verticalFlip(24.0f));
    return p;
}

// A body outline with one clipped corner, a shutter at the top stroked thinner, and a solid label
// block lower down.
juce::Path IconArt::floppy()
{
    juce::Path outline;
    outline.startNewSubPath(4.0f, 3.0f);
    outline.lineTo(17.0f, 3.0f);
    outline.lineTo(21.0f, 7.0f);
    outline.lineTo(21.0f, 21.0f);
    outline.lineTo(3.0f, 21.0f);
    outline.lineTo(3.0f, 3.0f);
    outline.closeSubPath();
    auto body = stroked(outline.createPathWithRoundedCorners(1.5f), kStrokeWidth);
    juce::Path shutter;
    shutter.addRectangle(7.0f, 3.0f, 9.0f, 5.5f);
    append(body, stroked(shutter, 1.6f));
    append(body, roundedRect(6.5f, 13.0f, 11.0f, 6.0f, 1.0f));
    return body;
}

juce::Path IconArt::bin()
{
    juce::Path lines;
    lines.startNewSubPath(3.5f, 6.0f);
    lines.lineTo(20.5f, 6.0f);
    lines.startNewSubPath(9.0f, 6.0f);
    lines.lineTo(9.0f, 3.5f);
    lines.lineTo(15.0f, 3.5f);
    lines.lineTo(15.0f, 6.0f);
    lines.startNewSubPath(5.5f, 6.0f);
    lines.lineTo(6.8f, 21.0f);
    lines.lineTo(17.2f, 21.0f);
    lines.lineTo(18.5f, 6.0f);
    lines.startNewSubPath(10.0f, 10.0f);
    lines.lineTo(10.0f, 17.0f);
    lines.startNewSubPath(14.0f, 10.0f);
    lines.lineTo(14.0f, 17.0f);
    // All the strokes of the lid, handle, tapered body and two slats are outlined in one stroked
    // call.
    return stroked(lines, kStrokeWidth);
}

juce::Path IconArt::dice()
{
    auto p = stroked(roundedRect(3.5f, 3.5f, 17.0f, 17.0f, 3.5f), kStrokeWidth);
    // Five pips of radius 1.6 in the die's five-spot pattern.
    for (auto xy : {juce::Point<float>(8.0f, 8.0f), juce::Point<float>(16.0f, 8.0f), juce::Point<float>(12.0f, 12.0f),
                    juce::Point<float>(8.0f, 16.0f), juce::Point<float>(16.0f, 16.0f)})
        append(p, circle(xy.x, xy.y, 1.6f));
    return p;
}

juce::Path IconArt::bell()
{
    juce::Path shell;
    shell.startNewSubPath(4.0f, 17.5f);
    shell.quadraticTo(6.0f, 15.5f, 6.0f, 11.0f);
    shell.cubicTo(6.0f, 7.0f, 8.5f, 4.5f, 12.0f, 4.5f);
    shell.cubicTo(15.5f, 4.5f, 18.0f, 7.0f, 18.0f, 11.0f);
    shell.quadraticTo(18.0f, 15.5f, 20.0f, 17.5f);
    shell.closeSubPath();
    auto p = stroked(shell, kStrokeWidth);
    juce::Path clapper;
    // JUCE arc angles run clockwise from 12 o'clock, so halfPi to 1.5 pi is the lower half circle
    // through 6 o'clock, hanging below the shell around y 19.
    clapper.addCentredArc(12.0f, 19.0f, 2.6f, 2.6f, 0.0f, juce::MathConstants<float>::halfPi,
                          juce::MathConstants<float>::pi * 1.5f, true);
    append(p, stroked(clapper, kStrokeWidth));
    // A small solid knob above the shell's top.
    append(p, circle(12.0f, 3.2f, 1.3f));
    return p;
}

juce::Path IconArt::dots()
{
    juce::Path p;
    for (auto x : {5.0f, 12.0f, 19.0f})
        append(p, circle(x, 12.0f, 2.3f));
    return p;
}

juce::Path IconArt::power()
{
    juce::Path arc;
    // The arc leaves a 1.4-radian gap centred on 12 o'clock, where the stem comes down from y 3 to
    // 12. Both are stroked 0.4 wider than the default.
    arc.addCentredArc(12.0f, 13.0f, 8.0f, 8.0f, 0.0f, 0.7f, 2.0f * juce::MathConstants<float>::pi - 0.7f, true);
    auto p = stroked(arc, kStrokeWidth + 0.4f);
    juce::Path stem;
    stem.startNewSubPath(12.0f, 3.0f);
    stem.lineTo(12.0f, 12.0f);
    append(p, stroked(stem, kStrokeWidth + 0.4f));
    return p;
}

juce::Path IconArt::padlockKeyhole()
{
    // Head and stem as one outline: separate overlapping shapes would cancel where they meet once the body cuts the
    // keyhole out by the even-odd rule.
    constexpr float cx = 12.0f;
    constexpr float cy = 14.9f;
    constexpr float headRadius = 1.6f;
    constexpr float stemHalfWidth = 0.8f;
    constexpr float bottom = 19.0f;
    constexpr float corner = 0.6f;
    constexpr float pi = juce::MathConstants<float>::pi;
    // With 0.8 / 1.6 = 0.5, join is about 0.524 radians, or 30 degrees.
    const auto join = std::asin(stemHalfWidth / headRadius); // where the stem's sides meet the head, from 6 o'clock
    juce::Path hole;
    // Running clockwise from join - pi to pi - join, the arc goes over the top and leaves a
    // 60-degree gap at the bottom. Its ends fall at x cx minus or plus 1.6 sin(join), which is
    // 0.8, exactly on the stem's sides.
    hole.addCentredArc(cx, cy, headRadius, headRadius, 0.0f, join - pi, pi - join, true);
    // The stem runs down to y 19 with corners rounded over 0.6 units, and closing the path returns
    // up the left side to the arc's start.
    hole.lineTo(cx + stemHalfWidth, bottom - corner);
    hole.quadraticTo(cx + stemHalfWidth, bottom, cx + stemHalfWidth - corner, bottom);
    hole.lineTo(cx - stemHalfWidth + corner, bottom);
    hole.quadraticTo(cx - stemHalfWidth, bottom, cx - stemHalfWidth, bottom - corner);
    hole.closeSubPath();
    return hole;
}

juce::Path IconArt::padlockBody()
{
    juce::Path body;
    body.addRoundedRectangle(4.0f, 10.5f, 16.0f, 11.5f, 2.2f);
    body.addPath(padlockKeyhole());
    // Even-odd filling makes the keyhole a hole in the body whichever way its outline runs.
    body.setUsingNonZeroWinding(false);
    return body;
}

juce::Path IconArt::padlockShackle(bool open)
{
    juce::Path shackle;
    shackle.startNewSubPath(7.5f, 10.5f);
    shackle.lineTo(7.5f, 7.0f);
    shackle.cubicTo(7.5f, 4.0f, 9.5f, 2.0f, 12.0f, 2.0f);
    shackle.cubicTo(14.5f, 2.0f, 16.5f, 4.0f, 16.5f, 7.0f);
    // When open, the right leg stops at 7.5 instead of 10.5, so once shifted it clears the body.
    shackle.lineTo(16.5f, open ? 7.5f : 10.5f);
    // An open shackle swings up and to the right, free of the body on one side.
    if (open)
        shackle.applyTransform(juce::AffineTransform::translation(6.5f, -0.5f));
    juce::Path out;
    // Butt caps end the legs flat; when closed they end at y 10.5, the body's top edge.
    juce::PathStrokeType(2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::butt)
        .createStrokedPath(out, shackle);
    return out;
}

juce::Path IconArt::chevron(bool left)
{
    juce::Path p;
    p.startNewSubPath(15.0f, 4.0f);
    p.lineTo(7.0f, 12.0f);
    p.lineTo(15.0f, 20.0f);
    auto s = juce::Path();
    // Mitered joins keep the point sharp while the two ends are rounded.
    juce::PathStrokeType(3.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded).createStrokedPath(s, p);
    if (!left)
        s.applyTransform(juce::AffineTransform(-1.0f, 0.0f, 24.0f, 0.0f, 1.0f, 0.0f));
    return s;
}

juce::Path IconArt::download()
{
    juce::Path lines;
    lines.startNewSubPath(12.0f, 3.0f);
    lines.lineTo(12.0f, 15.0f);
    lines.startNewSubPath(6.5f, 10.0f);
    lines.lineTo(12.0f, 15.5f);
    lines.lineTo(17.5f, 10.0f);
    lines.startNewSubPath(3.5f, 15.0f);
    lines.lineTo(3.5f, 20.5f);
    lines.lineTo(20.5f, 20.5f);
    lines.lineTo(20.5f, 15.0f);
    // Drawn with a heavier 2.4 stroke.
    return stroked(lines, 2.4f);
}

juce::Path IconArt::face()
{
    juce::Path ring;
    ring.addEllipse(2.5f, 2.5f, 19.0f, 19.0f);
    auto p = stroked(ring, kStrokeWidth);
    append(p, circle(8.8f, 9.8f, 1.6f));
    append(p, circle(15.2f, 9.8f, 1.6f));
    juce::Path mouth;
    mouth.startNewSubPath(8.0f, 15.5f);
    mouth.lineTo(16.0f, 15.5f);
    append(p, stroked(mouth, kStrokeWidth));
    return p;
}

juce::Path IconArt::newspaper()
{
    juce::Path lines;
    lines.startNewSubPath(6.0f, 4.0f);
    lines.lineTo(21.0f, 4.0f);
    lines.lineTo(21.0f, 18.0f);
    lines.quadraticTo(21.0f, 20.5f, 18.5f, 20.5f);
    lines.lineTo(5.0f, 20.5f);
    lines.quadraticTo(3.0f, 20.5f, 3.0f, 18.5f);
    lines.lineTo(3.0f, 9.0f);
    lines.lineTo(6.0f, 9.0f);
    lines.lineTo(6.0f, 18.5f);
    lines.startNewSubPath(6.0f, 4.0f);
    lines.lineTo(6.0f, 9.0f);
    for (auto y : {13.0f, 16.5f})
    {
        lines.startNewSubPath(9.5f, y);
        lines.lineTo(17.5f, y);
    }
    // The page and the text lines get a 1.8 stroke, and the headline is a filled block.
    auto p = stroked(lines, 1.8f);
    append(p, roundedRect(9.0f, 6.8f, 9.0f, 3.6f, 0.6f));
    return p;
}

juce::Path IconArt::chat()
{
    juce::Path bubble;
    bubble.addRoundedRectangle(2.5f, 4.0f, 19.0f, 13.0f, 4.0f);
    juce::Path tail;
    tail.addTriangle(7.0f, 16.0f, 12.0f, 16.0f, 6.0f, 21.0f);
    auto p = stroked(bubble, kStrokeWidth);
    // The tail is a filled triangle that overlaps the bubble's stroked bottom edge.
    append(p, tail);
    for (auto x : {8.0f, 12.0f, 16.0f})
        append(p, circle(x, 10.5f, 1.5f));
    return p;
}

juce::Path IconArt::camera()
{
    juce::Path outline;
    outline.startNewSubPath(3.0f, 8.0f);
    outline.lineTo(7.0f, 8.0f);
    outline.lineTo(9.0f, 5.0f);
    outline.lineTo(15.0f, 5.0f);
    outline.lineTo(17.0f, 8.0f);
    outline.lineTo(21.0f, 8.0f);
    outline.lineTo(21.0f, 19.5f);
    outline.lineTo(3.0f, 19.5f);
    outline.closeSubPath();
    auto p = stroked(outline.createPathWithRoundedCorners(1.5f), kStrokeWidth);
    juce::Path lens;
    lens.addEllipse(8.5f, 9.5f, 7.0f, 7.0f);
    append(p, stroked(lens, kStrokeWidth));
    return p;
}

juce::Path IconArt::cloud()
{
    juce::Path p;
    // Three overlapping filled circles form the puffs, and a rounded rectangle fills the base
    // between them.
    p.addEllipse(3.0f, 10.0f, 9.0f, 9.0f);
    p.addEllipse(7.0f, 5.0f, 11.0f, 11.0f);
    p.addEllipse(13.0f, 9.0f, 9.0f, 9.0f);
    p.addRoundedRectangle(7.5f, 13.0f, 10.0f, 6.0f, 1.0f);
    return p;
}

juce::Path IconArt::people()
{
    // Front figure: a head and closed shoulders. It is followed by a smaller head to the right and
    // a closed sliver for the rear figure's shoulder.
    juce::Path p = circle(9.0f, 7.5f, 3.5f);
    juce::Path shoulders;
    shoulders.startNewSubPath(2.5f, 20.0f);
    shoulders.cubicTo(2.5f, 15.5f, 5.0f, 13.0f, 9.0f, 13.0f);
    shoulders.cubicTo(13.0f, 13.0f, 15.5f, 15.5f, 15.5f, 20.0f);
    shoulders.closeSubPath();
    append(p, shoulders);
    append(p, circle(16.5f, 8.5f, 2.8f));
    juce::Path second;
    second.startNewSubPath(16.6f, 13.2f);
    second.cubicTo(19.5f, 13.4f, 21.5f, 15.6f, 21.5f, 19.5f);
    second.lineTo(17.2f, 19.5f);
    second.cubicTo(17.2f, 16.8f, 16.9f, 14.8f, 15.3f, 13.5f);
    second.closeSubPath();
    append(p, second);
    return p;
}

juce::Path IconArt::screen()
{
    auto p = stroked(roundedRect(2.5f, 4.5f, 19.0f, 13.0f, 2.5f), kStrokeWidth);
    juce::Path play;
    // The play triangle is filled inside the stroked frame.
    play.addTriangle(10.0f, 8.0f, 15.5f, 11.0f, 10.0f, 14.0f);
    append(p, play);
    juce::Path stand;
    stand.startNewSubPath(8.0f, 20.5f);
    stand.lineTo(16.0f, 20.5f);
    append(p, stroked(stand, kStrokeWidth));
    return p;
}

// On a 512 grid: an L shape stroked 96 wide, whose rounded caps and outer edges reach 48 beyond
// the centre line, so the shape spans 48 to 488 on each axis.
juce::Path IconArt::corner512()
{
    juce::Path l;
    l.startNewSubPath(440.0f, 96.0f);
    l.lineTo(440.0f, 440.0f);
    l.lineTo(96.0f, 440.0f);
    juce::Path out;
    juce::PathStrokeType(96.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath(out, l);
    return out;
}

juce::Path IconArt::makerMark100()
{
    // A bold V whose right arm rises into half a sine period, over a short bar: the maker's signature. Kept narrow so
    // that it sits beside the product name.
    juce::Path v;
    v.startNewSubPath(10.0f, 10.0f);
    v.lineTo(29.0f, 76.0f);
    v.lineTo(40.0f, 42.0f);
    v.cubicTo(43.0f, 32.0f, 47.0f, 24.0f, 53.0f, 24.0f);
    v.cubicTo(57.0f, 24.0f, 59.5f, 27.0f, 60.5f, 31.0f);
    // The 12-unit stroke extends 6 units either side of the centre line; the bar below is a
    // separate filled rounded rectangle.
    auto p = stroked(v, 12.0f);
    p.addRoundedRectangle(8.0f, 86.0f, 44.0f, 8.0f, 4.0f);
    return p;
}

// Centres the shape's bounds on the image centre and scales by shapeHeightPx / 24, so the 24-unit
// grid maps to shapeHeightPx pixels, not the shape's own bounds: with 18, any grid icon scales by
// 0.75. The glow, the shadow and then the icon are painted in that order.
juce::Image IconArt::topBarIcon(int width, int height, const juce::Path& shape, float shapeHeightPx, bool on)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    const auto bounds = shape.getBounds();
    const auto scale = shapeHeightPx / 24.0f;
    const auto transform = juce::AffineTransform::translation(-bounds.getCentreX(), -bounds.getCentreY())
                               .scaled(scale)
                               .translated((float)width * 0.5f, (float)height * 0.5f);
    const auto colour = on ? palette::amber : palette::iconGrey;
    if (on)
    {
        g.setColour(palette::orange.withAlpha(0.35f));
        // When on, four copies shifted one pixel left, right, up and down in translucent orange
        // give a one-pixel glow. The offsets are applied after scaling, so they are in pixels at
        // any size.
        for (auto offset :
             {juce::Point<float>(-1, 0), juce::Point<float>(1, 0), juce::Point<float>(0, -1), juce::Point<float>(0, 1)})
            g.fillPath(shape, transform.translated(offset));
    }
    // Drop shadow one pixel below the icon, in 60% black.
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillPath(shape, transform.translated(0.0f, 1.0f));
    g.setColour(colour);
    g.fillPath(shape, transform);
    return image;
}

// Renders the closed padlock as a size x size image, scaling the 24-unit grid by size / 24.
juce::Image IconArt::lockBadge(int size)
{
    juce::Image image(juce::Image::ARGB, size, size, true);
    juce::Graphics g(image);
    const auto scale = (float)size / 24.0f;
    const auto transform = juce::AffineTransform::scale(scale);
    auto shape = padlockShackle(false);
    auto body = padlockBody();
    body.setUsingNonZeroWinding(true);
    shape.addPath(body);
    juce::Path outline;
    // The transform is applied before stroking, so the width of 1.5 x scale is in pixels. The dark
    // fill of this outline is then covered on its inner half by the gradient fill, leaving a rim
    // of 0.75 x scale outside the shape, 0.75 pixels at size 24.
    juce::PathStrokeType(3.0f * scale / 2.0f, juce::PathStrokeType::curved)
        .createStrokedPath(outline, shape, transform);
    g.setColour(juce::Colour(0xff1a1208));
    g.fillPath(outline);
    // Vertical gradient from brightened amber at the top to darkened orange at the bottom.
    g.setGradientFill(juce::ColourGradient(palette::amber.brighter(0.3f), 0.0f, 0.0f, palette::orange.darker(0.2f),
                                           0.0f, (float)size, false));
    g.fillPath(shape, transform);
    g.setColour(juce::Colour(0xff1a1208));
    // The keyhole is painted dark on top, so it shows whatever the merged fill did inside it.
    g.fillPath(padlockKeyhole(), transform);
    return image;
}
