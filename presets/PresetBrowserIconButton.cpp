/*
 * Paints the preset browser's icon buttons from vector paths sized to the button, so one class
 * serves every icon through its iconId. paintButton fills a rounded highlight on hover or press,
 * sets the icon colour, then drawIcon picks the shape. Plus and minus are strokes of fixed length;
 * the other icons are built from fractions of an inset box and filled once at the end. The
 * dark-mode icon reads the button's toggle state to choose between sun and crescent.
 */
#include "presets/PresetBrowserIconButton.h"

namespace orvane
{
namespace
{
constexpr float kBackgroundCorner = 4.0f;
// Plus and minus strokes are 10 px long whatever the button size.
constexpr float kPlusHalfLength = 5.0f;
constexpr float kPlusThickness = 1.8f;
constexpr float kMinimumIconBox = 5.0f; // icons 2 to 7 need a box wider and taller than this
constexpr float kSunRayThickness = 1.3f;
constexpr float kMoonGrid = 90.0f; // the crescent is designed on a 90 x 90 grid

// The tray under the arrow of the assign, import and export icons, in the icon box b (fractions of its size).
void addTray(juce::Path& path, juce::Rectangle<float> b)
{
    // In a 20 x 20 box at the origin this is a 16 x 4 bar at (2, 13.6) with corners of 2.4.
    path.addRoundedRectangle(b.getX() + 0.1f * b.getWidth(), b.getY() + 0.68f * b.getHeight(), 0.8f * b.getWidth(),
                             0.2f * b.getHeight(), 0.12f * b.getWidth());
}

// An arrow pointing up, centred across the box: a shaft from 0.2 to 0.62 of the height under a
// head whose tip sits at 0.08; callers rotate it for other directions.
juce::Path makeArrow(juce::Rectangle<float> b)
{
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    juce::Path arrow;
    arrow.addRoundedRectangle(x + 0.42f * w, y + 0.2f * h, 0.16f * w, 0.42f * h, 0.072f * w);
    arrow.addTriangle(x + 0.5f * w, y + 0.08f * h, x + 0.74f * w, y + 0.3f * h, x + 0.26f * w, y + 0.3f * h);
    return arrow;
}

// The outline runs clockwise from the left edge, with a tab at the upper left; each quadratic uses
// the corner point as control to round it.
juce::Path makeFolder(juce::Rectangle<float> b)
{
    const auto p = [b](float fx, float fy) { return b.getRelativePoint(fx, fy); };
    juce::Path folder;
    folder.startNewSubPath(p(0.1f, 0.4f));
    folder.lineTo(p(0.1f, 0.29f));
    folder.quadraticTo(p(0.1f, 0.2f), p(0.19f, 0.2f));
    folder.lineTo(p(0.36f, 0.2f));
    folder.quadraticTo(p(0.42f, 0.2f), p(0.45f, 0.25f));
    folder.lineTo(p(0.51f, 0.34f));
    folder.lineTo(p(0.81f, 0.34f));
    folder.quadraticTo(p(0.9f, 0.34f), p(0.9f, 0.43f));
    folder.lineTo(p(0.9f, 0.77f));
    folder.quadraticTo(p(0.9f, 0.86f), p(0.81f, 0.86f));
    folder.lineTo(p(0.19f, 0.86f));
    folder.quadraticTo(p(0.1f, 0.86f), p(0.1f, 0.77f));
    folder.closeSubPath();
    return folder;
}

// A crescent whose hollow faces up and to the right: a disc with a smaller disc cut out towards the upper right.
juce::Path makeMoon()
{
    juce::Path disc, bite;
    disc.addEllipse(10.0f, 10.0f, 70.0f, 70.0f);
    bite.addEllipse(34.0f, -2.0f, 58.0f, 58.0f);
    // Even-odd filling makes the area covered by both ellipses a hole.
    disc.setUsingNonZeroWinding(false);
    disc.addPath(bite);
    return disc;
}
} // namespace

PresetBrowserIconButton::PresetBrowserIconButton(const juce::String& tooltip, int icon)
    : juce::Button(tooltip)
    , iconId(icon)
{
    // The same text serves as the button's name and its tooltip.
    setTooltip(tooltip);
}

void PresetBrowserIconButton::paintButton(juce::Graphics& g, bool highlighted, bool pressed)
{
    // Everything is drawn inside a 1 px margin.
    const auto r = getLocalBounds().toFloat().reduced(1.0f);

    if (pressed || highlighted)
    {
        // Pressed shows the highlight almost opaque, hover at 0.72.
        g.setColour(highlightColour.withAlpha(pressed ? 0.95f : 0.72f));
        g.fillRoundedRectangle(r, kBackgroundCorner);
    }

    g.setColour(pressed ? pressedIconColour : iconColour);
    drawIcon(g, r);
}

void PresetBrowserIconButton::drawIcon(juce::Graphics& g, juce::Rectangle<float> r) const
{
    const auto c = r.getCentre();

    // Plus and minus are drawn at any size, before the minimum-size check.
    if (iconId == plusIcon || iconId == minusIcon)
    {
        g.drawLine({c.translated(-kPlusHalfLength, 0.0f), c.translated(kPlusHalfLength, 0.0f)}, kPlusThickness);
        if (iconId == plusIcon)
            g.drawLine({c.translated(0.0f, -kPlusHalfLength), c.translated(0.0f, kPlusHalfLength)}, kPlusThickness);
        return;
    }

    if (r.getWidth() <= kMinimumIconBox || r.getHeight() <= kMinimumIconBox)
        return;

    // The filled icons get another half pixel of inset.
    const auto b = r.reduced(0.5f);
    juce::Path path;

    switch (iconId)
    {
        case assignIcon:
        case exportIcon:
            addTray(path, b);
            path.addPath(makeArrow(b));
            // The whole path, tray included, turns a quarter clockwise about the centre, so the
            // arrow points right and the tray stands at the left.
            if (iconId == assignIcon)
                path.applyTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi, b.getCentreX(),
                                                                    b.getCentreY()));
            break;

        case importIcon:
            addTray(path, b);
            // The half turn points the arrow down, tip at 0.92 of the height; lifting it by 0.3
            // puts the tip at 0.62, just above the tray's top at 0.68.
            path.addPath(makeArrow(b),
                         juce::AffineTransform::rotation(juce::MathConstants<float>::pi, b.getCentreX(), b.getCentreY())
                             .translated(0.0f, -0.3f * b.getHeight()));
            break;

        case binIcon:
        {
            const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
            // Body, lid and handle, drawn from the bottom up.
            path.addRoundedRectangle(x + 0.18f * w, y + 0.28f * h, 0.64f * w, 0.62f * h, 0.12f * w);
            path.addRoundedRectangle(x + 0.12f * w, y + 0.16f * h, 0.76f * w, 0.14f * h, 0.08f * w);
            path.addRoundedRectangle(x + 0.38f * w, y + 0.06f * h, 0.24f * w, 0.1f * h, 0.08f * w);
            break;
        }

        case folderIcon:
            path = makeFolder(b);
            break;

        case darkModeIcon:
        {
            // This icon uses its own 2.5 px inset of r rather than b.
            const auto box = r.reduced(2.5f);
            if (getToggleState())
            {
                // With a 16 px box the radius is 0.42 x 14 = 5.88: a disc 6.8 px across and eight
                // rays from 5.3 to 7.2 px out, one every 45 degrees.
                const auto radius = 0.42f * (juce::jmin(box.getWidth(), box.getHeight()) - 2.0f);
                g.fillEllipse(juce::Rectangle<float>(1.16f * radius, 1.16f * radius).withCentre(c));
                for (int k = 0; k < 8; ++k)
                {
                    const auto angle = float(k) * juce::MathConstants<float>::pi / 4.0f;
                    const juce::Point<float> direction(std::cos(angle), std::sin(angle));
                    g.drawLine({c + direction * (0.9f * radius), c + direction * (1.22f * radius)}, kSunRayThickness);
                }
                return;
            }

            // The 90-unit grid is centred on the origin, scaled to fit and moved to the centre; a
            // 12 px fit gives a scale of about 0.13, so the 70-unit disc becomes about 9.3 px.
            const auto fit = box.reduced(2.0f);
            const auto scale = juce::jmin(fit.getWidth(), fit.getHeight()) / kMoonGrid;
            path = makeMoon();
            path.applyTransform(juce::AffineTransform::translation(-kMoonGrid * 0.5f, -kMoonGrid * 0.5f)
                                    .scaled(scale)
                                    .translated(c.x, c.y));
            break;
        }

        default:
            // An unknown id draws nothing.
            return;
    }

    // One fill in the colour paintButton chose.
    g.fillPath(path);
}
} // namespace orvane
