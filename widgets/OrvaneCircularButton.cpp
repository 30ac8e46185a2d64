/*
 * Draws a round push button in code instead of from artwork. The base class receives blank square
 * images sized to the diameter, so its sizing, parameter binding, menu and mouse handling still
 * work. paintButton renders a rim, a gradient body lit with the on colour when toggled, edge
 * highlights, and a stroked or filled glyph chosen by iconStyle. Every measurement is a fraction
 * of s: the diameter scaled by the ratio of the current bounds to the artwork size. Shrinking the
 * button through imageScale therefore shrinks the drawing in step.
 */
#include "widgets/OrvaneCircularButton.h"

namespace orvane
{
namespace
{
// The lit colour whenever no on colour has been set, or after resetOnColour.
const juce::Colour kDefaultOnColour{0xfff6b36d};
constexpr float kGlyphShadowOffset = 0.45f;
// Equals tanh(2.65); dividing by it makes the curve glyph reach exactly ±1 at its two ends.
constexpr float kTanh265 = 0.990066f;

// Example: 20 becomes 21, while 21 stays 21.
int oddPixelSize(int diameter)
{
    return diameter % 2 == 0 ? diameter + 1 : diameter;
}

void strokeGlyph(juce::Graphics& g, const juce::Path& path, float thickness, juce::Colour colour, juce::Colour shadow)
{
    // The shadow copy is drawn first, 0.45 px lower, and the glyph on top of it.
    const juce::PathStrokeType stroke(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour(shadow);
    g.strokePath(path, stroke, juce::AffineTransform::translation(0.0f, kGlyphShadowOffset));
    g.setColour(colour);
    g.strokePath(path, stroke);
}

void fillGlyph(juce::Graphics& g, const juce::Path& path, juce::Colour colour, juce::Colour shadow)
{
    g.setColour(shadow);
    g.fillPath(path, juce::AffineTransform::translation(0.0f, kGlyphShadowOffset));
    g.setColour(colour);
    g.fillPath(path);
}
} // namespace

OrvaneCircularButton::OrvaneCircularButton()
{
    setClickingTogglesState(true);
    imageWidth = imageHeight = diameter;
}

int OrvaneCircularButton::applyDiameter(int requested)
{
    // The stored diameter never falls below kMinDiameter; the artwork size is then the odd-rounded
    // value.
    diameter = juce::jmax(kMinDiameter, requested);
    const int size = oddPixelSize(diameter);
    imageWidth = imageHeight = size;
    return size;
}

void OrvaneCircularButton::setDiameter(int requested, bool resizeNow)
{
    const int size = applyDiameter(requested);

    // Only a resizing call repairs the stored scale. Otherwise jlimit clamps it for this call
    // alone: a stored 4 draws at 3 and stays 4.
    if (resizeNow && (imageScale < 1 || imageScale > 3))
        imageScale = 1;

    const int scale = juce::jlimit(1, 3, imageScale);
    // Example: size 31 at scale 2 gives a 15×15 button.
    setBounds(getX(), getY(), size / scale, size / scale);
    repaint();
}

void OrvaneCircularButton::setIconStyle(int style)
{
    // Skips the repaint when the style is unchanged.
    if (style == iconStyle)
        return;

    iconStyle = style;
    repaint();
}

void OrvaneCircularButton::setOnColour(juce::Colour colour)
{
    onColour = colour;
    useOnColour = true;
    repaint();
}

void OrvaneCircularButton::resetOnColour()
{
    useOnColour = false;
    repaint();
}

void OrvaneCircularButton::initWithParameter(juce::AudioProcessorParameter* newParameter, int x, int y, int style,
                                             int requestedDiameter)
{
    setIconStyle(style);
    const int size = applyDiameter(requestedDiameter);
    repaint();
    // A transparent image that only gives the base class its size.
    const juce::Image blank(juce::Image::ARGB, size, size, true);
    OrvaneButton::initWithParameter(newParameter, blank, blank, x, y);
    setClickingTogglesState(true);
}

void OrvaneCircularButton::initWithImages(int x, int y, int style, juce::Button::Listener* listener,
                                          int requestedDiameter)
{
    setIconStyle(style);
    const int size = applyDiameter(requestedDiameter);
    repaint();
    const juce::Image blank(juce::Image::ARGB, size, size, true);
    OrvaneButton::initWithImages(blank, blank, x, y, listener);
    // The base set up an action button; this turns it into a toggle.
    setClickingTogglesState(true);
    // The base sized the button to the full blank image; this divides that size by imageScale.
    applyScaledBounds(x, y);
}

void OrvaneCircularButton::paintButton(juce::Graphics& g, bool, bool)
{
    // A disabled button draws everything at 45% opacity.
    const float alpha = isEnabled() ? 1.0f : 0.45f;
    const bool on = getToggleState();
    const auto width = static_cast<float>(getWidth()), height = static_cast<float>(getHeight());
    const int artworkSize = juce::jmax(imageWidth, imageHeight);
    // Example: artwork 31 shown in 15×15 bounds gives k ≈ 0.484, so s = 30 × 0.484 ≈ 14.5. A zero
    // artwork size falls back to k = 1.
    const float k = artworkSize == 0 ? 1.0f : juce::jmin(width, height) / static_cast<float>(artworkSize);
    float s = static_cast<float>(diameter - 1) * k;

    if (s <= 1.0f)
        s = 1.0f;

    const float cx = width / 2.0f, cy = height / 2.0f;
    const float d0 = 0.97f * s;
    // The base circle is 97% of s, centred, and raised by 3% of s plus half a pixel.
    const juce::Rectangle<float> base(cx - d0 / 2.0f, cy - d0 / 2.0f - 0.03f * s - 0.5f, d0, d0);
    const auto rim = base.reduced(0.01f * s);
    // The gap between rim (inset 1%) and body (inset 8%) leaves the dark ring visible.
    const auto body = base.reduced(0.08f * s);
    const float d1 = body.getWidth();
    const auto glyphBox = body.reduced(0.04f * s, 0.045f * s);

    const auto rimColour = juce::Colour(on ? 0xff14110fu : 0xff171717u).withMultipliedAlpha(alpha);
    juce::Colour top{0xffb8b4ae}, middle{0xffa19c96}, bottom{0xff87837e};

    if (on)
    {
        const auto lit = useOnColour ? onColour : kDefaultOnColour;
        top = lit.brighter(0.3f);
        middle = lit;
        bottom = lit.darker(0.24f);
    }

    // The soft drop shadow appears only when off, shifted 5% of s down.
    if (!on)
    {
        g.setColour(juce::Colour(0xff202121).withAlpha(0.45f));
        g.fillEllipse(base.translated(0.0f, 0.05f * s));
    }

    g.setColour(rimColour);
    g.fillEllipse(rim);

    // A vertical gradient from the body's top to its bottom, with the middle colour at 55%.
    juce::ColourGradient gradient(top, body.getX() + d1 / 2.0f, body.getY(), bottom, body.getX() + d1 / 2.0f,
                                  body.getY() + d1, false);
    gradient.addColour(0.55, middle);
    g.setGradientFill(gradient);
    g.fillEllipse(body);

    g.setColour(juce::Colours::white.withAlpha((on ? 0.05f : 0.035f) * alpha));
    // A faint highlight across the upper body, then inner and outer edge lines whose widths never
    // go below 0.75 and 0.85 px.
    g.fillEllipse(body.getX() + 0.27f * d1, body.getY() + 0.15f * d1, 0.46f * d1, 0.11f * d1);
    g.setColour(juce::Colours::white.withAlpha((on ? 0.05f : 0.07f) * alpha));
    g.drawEllipse(body.reduced(0.012f * s), juce::jmax(0.75f, 0.011f * s));
    g.setColour(juce::Colours::black.withAlpha((on ? 0.14f : 0.18f) * alpha));
    g.drawEllipse(body, juce::jmax(0.85f, 0.015f * s));

    drawGlyph(g, glyphBox, s, on, alpha);
}

void OrvaneCircularButton::drawGlyph(juce::Graphics& g, juce::Rectangle<float> box, float s, bool on, float alpha) const
{
    // The glyph is drawn darker when on so it stays readable on the lit body.
    const auto colour = juce::Colour(on ? 0xff1c1610u : 0xff232323u).withMultipliedAlpha(alpha);
    const auto shadow = juce::Colours::black.withAlpha(0.11f * alpha);
    const float thickness = juce::jmax(1.15f, 0.054f * s);
    const float gx = box.getX(), gy = box.getY(), gw = box.getWidth(), gh = box.getHeight();
    const float gcx = gx + gw / 2.0f, gcy = gy + gh / 2.0f;
    juce::Path path;

    switch (iconStyle)
    {
        case powerIcon:
        {
            const float radius = juce::jmax(0.0f, 0.41f * juce::jmin(gw, gh) - 0.5f);
            // JUCE measures angles clockwise from twelve o'clock. The arc leaves a gap of the same
            // size either side of 0, where the stem drawn next sits.
            path.addCentredArc(gcx, gcy + 0.02f * gh, radius, radius, 0.0f, 0.691150f, 5.592035f, true);
            path.startNewSubPath(gcx, gy + 0.05f * gh + 1.0f);
            path.lineTo(gcx, gy + 0.31f * gh + 1.0f);
            strokeGlyph(g, path, thickness, colour, shadow);
            break;
        }
        case noteIcon:
        {
            path.addEllipse(gx + 0.34f * gw - 0.135f * gw, gy + 0.74f * gh - 0.17f * gh, 0.27f * gw, 0.34f * gh);
            // Only the head ellipse is rotated, about its own centre, because the stem and flag
            // are added afterwards.
            path.applyTransform(juce::AffineTransform::rotation(0.82f, gx + 0.34f * gw, gy + 0.74f * gh));
            path.addRoundedRectangle(gx + 0.462f * gw, gy + 0.05f * gh, 0.058f * gw, 0.71f * gh, 0.36f * 0.058f * gw);
            path.startNewSubPath(gx + 0.5f * gw, gy + 0.07f * gh);
            path.cubicTo(gx + 0.69f * gw, gy + 0.10f * gh, gx + 0.83f * gw, gy + 0.17f * gh, gx + 0.74f * gw,
                         gy + 0.41f * gh);
            path.cubicTo(gx + 0.69f * gw, gy + 0.33f * gh, gx + 0.59f * gw, gy + 0.27f * gh, gx + 0.5f * gw,
                         gy + 0.24f * gh);
            path.closeSubPath();
            const auto bounds = path.getBounds();
            // Recentres the finished note horizontally on the glyph box, plus 0.55 px; its
            // vertical position is unchanged.
            path.applyTransform(juce::AffineTransform::translation(gcx + 0.55f - bounds.getCentreX(), 0.0f));
            fillGlyph(g, path, colour, shadow);
            break;
        }
        case curveIcon:
        {
            constexpr int points = 21;

            for (int i = 0; i < points; ++i)
            {
                // Example: t runs from 0 to 1 in steps of 0.05. At t = 0 the point sits 0.27 gh
                // below the centre and at t = 1 the same distance above, giving a rising S curve.
                const float t = static_cast<float>(i) / 20.0f;
                const juce::Point<float> point(gx + 0.16f * gw + 0.68f * gw * t,
                                               gcy - 0.27f * gh * std::tanh(2.65f * (2.0f * t - 1.0f)) / kTanh265);

                if (i == 0)
                    path.startNewSubPath(point);
                else
                    path.lineTo(point);
            }

            strokeGlyph(g, path, thickness, colour, shadow);
            break;
        }
        case infoIcon:
        {
            path.addEllipse(gcx - 0.09f * gw, gy + 0.04f * gh, 0.18f * gw, 0.18f * gw);
            path.addRoundedRectangle(gcx - 0.09f * gw, gy + 0.36f * gh, 0.18f * gw, 0.5f * gh, 0.38f * 0.18f * gw);
            fillGlyph(g, path, colour, shadow);
            break;
        }
        case playStopIcon:
        {
            // On shows a rounded square; off shows a triangle.
            if (on)
            {
                const float side = 0.52f * juce::jmin(gw, gh);
                path.addRoundedRectangle(gcx - side / 2.0f, gcy - side / 2.0f, side, side, 0.12f * side);
            }
            else
            {
                const float c = gcx - 0.02f * gw, length = 0.54f * gw;
                // The vertices at c − L/3 and c + 2L/3 put the triangle's centroid on c.
                path.addTriangle(c - length / 3.0f, gcy - 0.35f * gh, c + 2.0f * length / 3.0f, gcy, c - length / 3.0f,
                                 gcy + 0.35f * gh);
            }

            fillGlyph(g, path, colour, shadow);
            break;
        }
        // An unknown style draws the button without a glyph.
        default:
            break;
    }
}
} // namespace orvane
