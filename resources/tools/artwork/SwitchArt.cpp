#include "SwitchArt.h"

#include "Palette.h"
#include "Shading.h"

namespace
{
juce::Path rounded(juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle(r, corner);
    return p;
}

juce::Path disc(juce::Point<float> c, float radius)
{
    juce::Path p;
    p.addEllipse(c.x - radius, c.y - radius, radius * 2.0f, radius * 2.0f);
    return p;
}

// A dark bezel with a bevelled rim, the housing of every switch.
void bezel(juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    // The shadow comes first and the black outline last, so the outline stays crisp above the
    // raised rim.
    auto outer = rounded(r, corner);
    Shading::dropShadow(g, outer, juce::Colours::black.withAlpha(0.6f), 6, {0, 3});
    Shading::fillLinear(g, outer, juce::Colour(0xff2e2e31), r.getTopLeft(), juce::Colour(0xff0e0e0f),
                        r.getBottomLeft());
    Shading::raisedRim(g, outer, 1.5f, 0.9f);
    g.setColour(juce::Colours::black);
    g.strokePath(outer, juce::PathStrokeType(1.0f));
}
} // namespace

// The black ring is 2 px wider than the lens and has an inset rim. A lens of radius 6 gets an 8 px
// ring and, when on, a 15.6 px glow.
void SwitchArt::lamp(juce::Graphics& g, juce::Point<float> c, float radius, juce::Colour colour, bool on)
{
    auto ring = disc(c, radius + 2.0f);
    g.setColour(juce::Colour(0xff080808));
    g.fillPath(ring);
    Shading::insetRim(g, ring, 1.2f, 1.0f);
    auto lens = disc(c, radius);
    if (on)
    {
        // The glow is drawn before the lens, so the lens covers its centre and only the halo
        // spreads past the ring.
        Shading::glow(g, c, radius * 2.6f, colour.withAlpha(0.55f));
        juce::ColourGradient body(colour.brighter(0.9f), c.translated(-radius * 0.2f, -radius * 0.3f),
                                  colour.darker(0.3f), c.translated(radius, radius), true);
        g.setGradientFill(body);
    }
    else
    {
        // The off lens is the same hue, darkened and desaturated, so an unlit lamp still shows its
        // colour.
        juce::ColourGradient body(colour.darker(2.2f).withMultipliedSaturation(0.6f).brighter(0.2f),
                                  c.translated(-radius * 0.2f, -radius * 0.3f),
                                  colour.darker(3.5f).withMultipliedSaturation(0.5f), c.translated(radius, radius),
                                  true);
        g.setGradientFill(body);
    }
    g.fillPath(lens);
    g.setColour(juce::Colours::white.withAlpha(on ? 0.7f : 0.3f));
    // The highlight is a small ellipse above and left of centre; it is brighter when the lamp is
    // lit.
    g.fillEllipse(c.x - radius * 0.45f, c.y - radius * 0.6f, radius * 0.5f, radius * 0.35f);
}

juce::Image SwitchArt::rockerTab(int width, int height, juce::Colour colour, bool on)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    // All insets follow from the image size. For 60 x 100, the bezel is 54 x 94 at 3, the cavity
    // 36 x 76 at 12, and the tab 28 x 68 at 16, with midY at 50.
    const auto bounds = juce::Rectangle<float>((float)width, (float)height).reduced(3.0f);
    bezel(g, bounds, 10.0f);

    const auto cavity = bounds.reduced(9.0f);
    auto cavityPath = rounded(cavity, 6.0f);
    g.setColour(juce::Colour(0xff050505));
    g.fillPath(cavityPath);

    const auto tab = cavity.reduced(4.0f);
    auto tabPath = rounded(tab, 5.0f);
    // The off face keeps 75% of the saturation at 55% brightness.
    const auto face = on ? colour : colour.withMultipliedSaturation(0.75f).withMultipliedBrightness(0.55f);
    const auto midY = tab.getCentreY();

    // The protruding half faces the light; the pressed half falls into shade towards the pivot.
    const auto pressedTop = on;
    // When on, the lower half is raised and the upper half pressed; when off, the reverse. Every
    // later choice of highlight position follows this rule.
    const auto raisedHalf = pressedTop ? tab.withTop(midY) : tab.withBottom(midY);
    const auto pressedHalf = pressedTop ? tab.withBottom(midY) : tab.withTop(midY);
    {
        juce::Graphics::ScopedSaveState state(g);
        // Clipping to the rounded tab lets the plain rectangle fills take its rounded corners.
        g.reduceClipRegion(tabPath);
        g.setGradientFill(juce::ColourGradient(face.brighter(0.35f), raisedHalf.getX(), raisedHalf.getY(),
                                               face.darker(0.05f), raisedHalf.getX(), raisedHalf.getBottom(), false));
        g.fillRect(raisedHalf);
        g.setGradientFill(juce::ColourGradient(face.darker(0.45f), pressedHalf.getX(), pressedHalf.getY(),
                                               face.darker(0.75f), pressedHalf.getX(), pressedHalf.getBottom(), false));
        g.fillRect(pressedHalf);

        // The ridge where the two halves meet.
        g.setColour(juce::Colours::black.withAlpha(0.35f));
        g.fillRect(tab.getX(), midY - 1.5f, tab.getWidth(), 3.0f);
        g.setColour(juce::Colours::white.withAlpha(0.3f));
        // The white line sits just outside the 3 px ridge, on the raised side: below it when on
        // (midY + 1.5) and above it when off (midY - 2.5).
        g.fillRect(tab.getX(), pressedTop ? midY + 1.5f : midY - 2.5f, tab.getWidth(), 1.0f);

        if (on)
        {
            // Lamp behind the translucent tab.
            Shading::glow(g, tab.getCentre(), tab.getHeight() * 0.55f, juce::Colours::white.withAlpha(0.35f));
        }
        // Outer end of the raised half catches a highlight line.
        g.setColour(juce::Colours::white.withAlpha(on ? 0.7f : 0.35f));
        // The edge highlight sits near the outer end of the raised half: at the bottom when on, at
        // the top when off.
        const auto edgeY = pressedTop ? tab.getBottom() - 5.0f : tab.getY() + 3.0f;
        g.fillRect(tab.getX() + 5.0f, edgeY, tab.getWidth() - 10.0f, 2.0f);
    }
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    // The outline is stroked after the clip is restored, so the whole stroke shows.
    g.strokePath(tabPath, juce::PathStrokeType(1.2f));

    if (on)
    {
        juce::Graphics::ScopedSaveState state(g);
        // The band is a rounded rectangle 4 px larger than the cavity minus the cavity itself.
        // With even-odd filling, only the 4 px ring between them gets the coloured halo.
        juce::Path bleed = rounded(cavity.expanded(4.0f), 8.0f);
        bleed.addRoundedRectangle(cavity, 6.0f);
        bleed.setUsingNonZeroWinding(false);
        g.setColour(colour.withAlpha(0.25f));
        g.fillPath(bleed);
    }
    return image;
}

// position 0 draws only a centre ball. A positive position points the lever up (negative y) and a
// negative one points it down. Sizes scale with width w, and the length with height: for 40 x 80
// the washer radius is 16, the nut 12.4, the shaft 29.6 long and the tip ball radius 6.8.
void SwitchArt::drawLever(juce::Graphics& g, juce::Rectangle<float> area, int position)
{
    const auto c = area.getCentre();
    const auto w = area.getWidth();

    // Washer and hex nut. The washer's shadow stays clear of the sides of the frame.
    auto washer = disc(c, w * 0.4f);
    Shading::dropShadow(g, washer, juce::Colours::black.withAlpha(0.7f), 3, {0, 2});
    Shading::fillLinear(g, washer, palette::chromeLight, c.translated(0, -w * 0.4f), palette::chromeDark,
                        c.translated(0, w * 0.4f));
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.strokePath(washer, juce::PathStrokeType(1.0f));
    juce::Path nut;
    // This is a hexagon of radius 0.31 w, rotated by pi/6.
    nut.addPolygon(c, 6, w * 0.31f, juce::MathConstants<float>::pi / 6.0f);
    Shading::fillLinear(g, nut, juce::Colour(0xffd0d3d8), c.translated(-w * 0.3f, -w * 0.3f), juce::Colour(0xff52575e),
                        c.translated(w * 0.3f, w * 0.3f));
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.strokePath(nut, juce::PathStrokeType(1.0f));
    auto hole = disc(c, w * 0.16f);
    g.setColour(juce::Colour(0xff0a0a0a));
    g.fillPath(hole);

    auto ball = [&](juce::Point<float> p, float radius)
    {
        auto tip = disc(p, radius);
        juce::ColourGradient shine(palette::chromeLight, p.translated(-radius * 0.35f, -radius * 0.4f),
                                   palette::chromeDark.darker(0.4f), p.translated(radius, radius), true);
        g.setGradientFill(shine);
        g.fillPath(tip);
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        g.strokePath(tip, juce::PathStrokeType(1.0f));
        g.setColour(juce::Colours::white.withAlpha(0.85f));
        g.fillEllipse(p.x - radius * 0.45f, p.y - radius * 0.55f, radius * 0.45f, radius * 0.32f);
    };

    if (position == 0)
    {
        // The centre ball (0.2 w) is slightly larger than the tip ball of a thrown lever (0.17 w).
        ball(c, w * 0.2f);
        return;
    }

    const auto direction = position > 0 ? -1.0f : 1.0f;
    const auto length = area.getHeight() * 0.37f;
    const auto tip = c.translated(0.0f, direction * length);
    // The shaft widens from 0.18 w at the pivot to 0.26 w at the tip.
    const auto baseHalf = w * 0.09f;
    const auto tipHalf = w * 0.13f;
    juce::Path shaft;
    shaft.startNewSubPath(c.x - baseHalf, c.y);
    shaft.lineTo(tip.x - tipHalf, tip.y);
    shaft.lineTo(tip.x + tipHalf, tip.y);
    shaft.lineTo(c.x + baseHalf, c.y);
    shaft.closeSubPath();
    Shading::dropShadow(g, shaft, juce::Colours::black.withAlpha(0.7f), 4, {2, 4});
    // This horizontal gradient across the tip width has a bright band at 35%, so the shaft looks
    // round. c.x equals tip.x because the tip moves only vertically.
    juce::ColourGradient chrome(palette::chromeDark, c.x - tipHalf, 0.0f, palette::chromeDark.darker(0.5f),
                                c.x + tipHalf, 0.0f, false);
    chrome.addColour(0.35, palette::chromeLight);
    chrome.addColour(0.55, juce::Colour(0xffa9aeb5));
    g.setGradientFill(chrome);
    g.fillPath(shaft);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.strokePath(shaft, juce::PathStrokeType(0.8f));
    // The tip ball is drawn last, so it covers the end of the shaft.
    ball(tip, w * 0.17f);
}

juce::Image SwitchArt::lever(int width, int height, bool up)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    drawLever(g, {0.0f, 0.0f, (float)width, (float)height}, up ? 1 : -1);
    return image;
}

juce::Image SwitchArt::threeWayLever(int width, int frameHeight)
{
    // The three frames are stacked from the top: frame 0 is position -1 (down), frame 1 the
    // centre, frame 2 up. Each frame is frameHeight tall.
    juce::Image image(juce::Image::ARGB, width, frameHeight * 3, true);
    juce::Graphics g(image);
    for (int frame = 0; frame < 3; ++frame)
        drawLever(g, {0.0f, (float)(frame * frameHeight), (float)width, (float)frameHeight}, frame - 1);
    return image;
}

juce::Image SwitchArt::stomp(int width, int height, bool on)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    const auto cy = (float)height * 0.5f;
    // The lamp sits 13 px from the left edge, and the footswitch is centred 22 px from the right.
    lamp(g, {13.0f, cy}, 6.0f, palette::ledRed, on);

    const juce::Point<float> c((float)width - 22.0f, cy);
    // This disc is used only to cast the shadow; the hex nut drawn over it hides the rest.
    auto ring = disc(c, 19.0f);
    Shading::dropShadow(g, ring, juce::Colours::black.withAlpha(0.7f), 4, {0, 2});
    juce::Path nut;
    nut.addPolygon(c, 6, 20.5f, 0.0f);
    Shading::fillLinear(g, nut, palette::chromeLight, c.translated(-16, -16), palette::chromeDark,
                        c.translated(16, 16));
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.strokePath(nut, juce::PathStrokeType(1.0f));
    // When on, the cap is 1 px smaller and 1 px lower, with a darker shadow end, so it reads as
    // pressed.
    const auto capRadius = on ? 12.0f : 13.0f;
    auto cap = disc(c.translated(0.0f, on ? 1.0f : 0.0f), capRadius);
    juce::ColourGradient shine(palette::chromeLight, c.translated(-4, -6), palette::chromeDark.darker(on ? 0.6f : 0.2f),
                               c.translated(capRadius, capRadius), true);
    g.setGradientFill(shine);
    g.fillPath(cap);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.strokePath(cap, juce::PathStrokeType(1.0f));
    return image;
}

juce::Image SwitchArt::sync(int width, int height, bool on)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    const auto c = juce::Point<float>((float)width, (float)height) * 0.5f;
    auto body = disc(c, (float)width * 0.42f);
    Shading::dropShadow(g, body, juce::Colours::black.withAlpha(0.7f), 4, {0, 2});
    // The gradient spans a fixed ±16 px around the centre, whatever the image size.
    Shading::fillLinear(g, body, juce::Colour(0xff3a3a3d), c.translated(0, -16), juce::Colour(0xff0c0c0d),
                        c.translated(0, 16));
    Shading::raisedRim(g, body, 1.2f, 1.0f);
    lamp(g, c, (float)width * 0.2f, palette::amber, on);
    return image;
}

juce::Image SwitchArt::fxRocker(int width, int height, bool on)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    const auto bounds = juce::Rectangle<float>((float)width, (float)height).reduced(3.0f);
    bezel(g, bounds, 8.0f);
    lamp(g, {bounds.getCentreX(), bounds.getY() + 14.0f}, 7.0f, palette::orange, on);

    // The cavity sits below the lamp, trimmed 24 px from the top of the 6 px inset bounds.
    const auto cavity = bounds.reduced(6.0f).withTrimmedTop(24.0f);
    g.setColour(juce::Colour(0xff050505));
    g.fillRoundedRectangle(cavity, 5.0f);
    const auto tab = cavity.reduced(3.0f);
    auto tabPath = rounded(tab, 4.0f);
    const auto midY = tab.getCentreY();
    const auto raised = on ? tab.withTop(midY) : tab.withBottom(midY);
    const auto pressed = on ? tab.withBottom(midY) : tab.withTop(midY);
    {
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(tabPath);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff4a4a4e), raised.getX(), raised.getY(),
                                               juce::Colour(0xff232325), raised.getX(), raised.getBottom(), false));
        g.fillRect(raised);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff141415), pressed.getX(), pressed.getY(),
                                               juce::Colour(0xff0b0b0b), pressed.getX(), pressed.getBottom(), false));
        g.fillRect(pressed);
        g.setColour(juce::Colours::white.withAlpha(0.3f));
        // The highlight follows the same raised-half rule as rockerTab: near the bottom when on,
        // near the top when off.
        g.fillRect(tab.getX() + 4.0f, on ? tab.getBottom() - 5.0f : tab.getY() + 3.0f, tab.getWidth() - 8.0f, 2.0f);
    }
    g.setColour(juce::Colours::black);
    g.strokePath(tabPath, juce::PathStrokeType(1.0f));
    return image;
}

juce::Image SwitchArt::viewTab(int width, int height, bool on)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    const auto r = juce::Rectangle<float>((float)width, (float)height).reduced(3.0f, 2.0f);
    auto body = rounded(r, 6.0f);
    // On draws a sunken tab with a lit amber strip; off draws a raised tab with a shadow and a
    // dark strip.
    if (on)
    {
        Shading::fillLinear(g, body, juce::Colour(0xff141415), r.getTopLeft(), juce::Colour(0xff202022),
                            r.getBottomLeft());
        Shading::insetRim(g, body, 2.0f, 1.0f);
        // The LED strip is 4 px wide, 9 px from the right, and inset 16 px at the top and bottom.
        // For a height of 80 the body is 76 tall and the strip 44.
        const juce::Rectangle<float> led(r.getRight() - 9.0f, r.getY() + 16.0f, 4.0f, r.getHeight() - 32.0f);
        Shading::glow(g, led.getCentre(), r.getHeight() * 0.45f, palette::orange.withAlpha(0.25f));
        g.setColour(palette::amber);
        g.fillRoundedRectangle(led, 2.0f);
        g.setColour(juce::Colours::white.withAlpha(0.6f));
        g.fillRoundedRectangle(led.reduced(1.0f, 4.0f).withWidth(1.5f), 0.75f);
    }
    else
    {
        Shading::dropShadow(g, body, juce::Colours::black.withAlpha(0.6f), 4, {0, 2});
        Shading::fillLinear(g, body, juce::Colour(0xff414144), r.getTopLeft(), juce::Colour(0xff28282a),
                            r.getBottomLeft());
        Shading::raisedRim(g, body, 1.5f, 1.0f);
        const juce::Rectangle<float> led(r.getRight() - 9.0f, r.getY() + 16.0f, 4.0f, r.getHeight() - 32.0f);
        g.setColour(juce::Colour(0xff19120d));
        g.fillRoundedRectangle(led, 2.0f);
    }
    g.setColour(juce::Colours::black);
    g.strokePath(body, juce::PathStrokeType(1.0f));
    return image;
}

juce::Image SwitchArt::latchButton(int width, int height, bool on)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    const auto bounds = juce::Rectangle<float>((float)width, (float)height).reduced(3.0f);
    bezel(g, bounds, 9.0f);
    // When latched on, the cap is inset 1 px more, moved 1 px down, darker and given an inset rim;
    // the lamp inside it, 0.16 of the cap width, lights orange.
    const auto cap = bounds.reduced(on ? 8.0f : 7.0f).translated(0.0f, on ? 1.0f : 0.0f);
    auto capPath = rounded(cap, 6.0f);
    Shading::fillLinear(g, capPath, juce::Colour(on ? 0xff2a2a2c : 0xff48484c), cap.getTopLeft(),
                        juce::Colour(on ? 0xff141415 : 0xff1e1e20), cap.getBottomLeft());
    if (on)
        Shading::insetRim(g, capPath, 1.5f, 0.8f);
    else
        Shading::raisedRim(g, capPath, 1.5f, 1.0f);
    lamp(g, cap.getCentre(), cap.getWidth() * 0.16f, palette::orange, on);
    g.setColour(juce::Colours::black);
    g.strokePath(capPath, juce::PathStrokeType(1.0f));
    return image;
}

juce::Image SwitchArt::pushButton(int width, int height, bool on)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    const auto bounds = juce::Rectangle<float>((float)width, (float)height).reduced(3.0f);
    bezel(g, bounds, 9.0f);
    // When on, the ivory cap is inset 1 px more, moved 1.5 px down, darker and given an inset rim,
    // so it reads as held down.
    const auto cap = bounds.reduced(on ? 7.0f : 6.0f).translated(0.0f, on ? 1.5f : 0.0f);
    auto capPath = rounded(cap, 6.0f);
    Shading::fillLinear(g, capPath, on ? palette::ivory.darker(0.35f) : palette::ivory, cap.getTopLeft(),
                        on ? palette::ivory.darker(0.7f) : palette::ivory.darker(0.3f), cap.getBottomLeft());
    if (on)
        Shading::insetRim(g, capPath, 1.5f, 0.7f);
    else
        Shading::raisedRim(g, capPath, 1.5f, 0.9f);
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.strokePath(capPath, juce::PathStrokeType(1.0f));
    return image;
}
