/*
 * Paints the large raster pieces of the instrument. background() builds the opaque window image in
 * layers, later ones painting over earlier ones: panel gradient, recessed fields, top bar, key bed
 * with felt, walnut cheeks, aluminium trims and screws. effectPlate() draws one effect unit onto a
 * transparent image from a Plate description: body, name lettering, knob scales and corner screws.
 * rackRecess() draws the dark well with two rails behind the rack. The fixed coordinates assume
 * the doubled window size; the shading helpers and palette colours are shared with the other
 * artwork files.
 */
#include "PanelArt.h"

#include "Palette.h"
#include "Shading.h"

namespace
{
// Background geometry in pixels (twice the 1100 x 715 window).
constexpr int kTopBarHeightPx = 92;
// The cheek width is used on both sides, so the trims between the cheeks span width - 144 px.
constexpr int kCheekWidthPx = 72;
// The felt band runs from 1060 to 1074, so it is 14 px tall and starts 8 px below the top of the
// key bed.
constexpr int kKeyBedTopPx = 1052;
constexpr int kFeltTopPx = 1060;
constexpr int kFeltBottomPx = 1074;
constexpr int kTrimHeightPx = 6;
// The lip trim starts 16 px above the bottom but is drawn 14 px tall; trim() adds a 2 px black
// line under it, which fills the last two rows exactly.
constexpr int kLipHeightPx = 16;

// Effect plate geometry: the part of the panel that the disabled layer covers.
constexpr float kPlateXPx = 28.0f;
// The plate spans x 28 to 456 and y 30 to 278; the drop shadow reaches up to 14 px past this, and
// 6 px further below because of its offset.
constexpr float kPlateYPx = 30.0f;
constexpr float kPlateWidthPx = 428.0f;
constexpr float kPlateHeightPx = 248.0f;
constexpr float kPlateCornerPx = 20.0f;

juce::Path rounded(juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle(r, corner);
    return p;
}
} // namespace

// The grain is seeded, so the same seed always gives the same cheek; background() passes 11 and 23
// so the two cheeks differ. Each row shifts x by a sum of eight slow sines of y, which makes the
// vertical bands wander as they run down the cheek.
void PanelArt::walnut(juce::Graphics& g, juce::Rectangle<int> area, int seed)
{
    juce::Random random(seed);
    // Grain runs along the cheek: slowly wandering bands of darker and lighter wood.
    const auto w = area.getWidth();
    std::vector<float> phase(8), frequency(8), amplitude(8);
    for (size_t i = 0; i < phase.size(); ++i)
    {
        // The ranges are: phase 0 to 6.28 rad, frequency 0.002 to 0.012 per pixel, amplitude 2 to
        // 8 px, so the total offset stays within about ±64 px.
        phase[i] = random.nextFloat() * 6.28f;
        frequency[i] = 0.002f + random.nextFloat() * 0.01f;
        amplitude[i] = 2.0f + random.nextFloat() * 6.0f;
    }
    for (int x = 0; x < w; ++x)
    {
        // Rows advance in steps of 2 and each is filled as a 1 x 2 rectangle, which halves the
        // work. The sines use absolute y, while x is relative to the area.
        for (int y = area.getY(); y < area.getBottom(); y += 2)
        {
            float offset = 0.0f;
            for (size_t i = 0; i < phase.size(); ++i)
                offset += amplitude[i] * std::sin(phase[i] + frequency[i] * (float)y);
            const auto u = (float)x + offset;
            // band and fine both lie in 0..1, so shade lies in 0.25..0.92 and the jlimit never
            // clips. For example band 1 and fine 0 give 0.8.
            const auto band = 0.5f + 0.5f * std::sin(u * 0.55f + 0.8f * std::sin(u * 0.13f));
            const auto fine = 0.5f + 0.5f * std::sin(u * 2.1f);
            const auto shade = juce::jlimit(0.0f, 1.0f, 0.25f + 0.55f * band + 0.12f * fine);
            auto colour = palette::walnutDark.interpolatedWith(palette::walnutLight, shade);
            g.setColour(colour);
            g.fillRect(area.getX() + x, y, 1, 2);
        }
    }
    // Rounded, oiled edges.
    juce::ColourGradient edge(juce::Colours::black.withAlpha(0.55f), (float)area.getX(), 0.0f,
                              juce::Colours::black.withAlpha(0.55f), (float)area.getRight(), 0.0f, false);
    // The gradient runs from 55% black at the left edge to 55% black at the right edge. It is
    // clear at 15% and 85% of the width, with a faint white sheen at 40%. This darkens both sides
    // of the cheek like a rounded edge.
    edge.addColour(0.15, juce::Colours::transparentBlack);
    edge.addColour(0.4, juce::Colours::white.withAlpha(0.06f));
    edge.addColour(0.85, juce::Colours::transparentBlack);
    g.setGradientFill(edge);
    // This fills the whole area over the finished grain, so the shading lies on top of it.
    g.fillRect(area);
}

juce::Image PanelArt::background(int width, int height)
{
    // The RGB image has no alpha. The three horizontal bands, top bar 0..92, panel 92..1052 and
    // key bed 1052..height, together cover every row when height is at least 1052.
    juce::Image image(juce::Image::RGB, width, height, true);
    juce::Graphics g(image);

    // Control panel: charcoal, slightly lighter towards the top where the light falls.
    g.setGradientFill(juce::ColourGradient(palette::panel.brighter(0.08f), 0.0f, (float)kTopBarHeightPx,
                                           palette::panel.darker(0.15f), 0.0f, (float)kKeyBedTopPx, false));
    // The gradient runs from the bottom of the top bar to the top of the key bed, so it covers
    // exactly the panel band.
    g.fillRect(0, kTopBarHeightPx, width, kKeyBedTopPx - kTopBarHeightPx);

    // Recessed fields behind the control groups.
    auto field = [&](juce::Rectangle<float> r)
    {
        // Each field is a rounded, darker fill with an inset rim at 60% strength, so it looks sunk
        // into the panel.
        auto p = rounded(r, 8.0f);
        g.setColour(juce::Colour(0xff262628));
        g.fillPath(p);
        Shading::insetRim(g, p, 1.5f, 0.6f);
    };
    // The two upper fields end at x 1276 and 2094, with a 24 px gap between them; the lower field
    // also ends at 2094. The upper fields end at y 574, and the lower one runs from 602 to 1036,
    // the y of the lower screws.
    field({106.0f, 118.0f, 1170.0f, 456.0f});
    field({1300.0f, 118.0f, 794.0f, 456.0f});
    field({106.0f, 602.0f, 1988.0f, 434.0f});

    // Top bar.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff1d1d1e), 0.0f, 0.0f, palette::topBar, 0.0f,
                                           (float)kTopBarHeightPx, false));
    g.fillRect(0, 0, width, kTopBarHeightPx);
    g.setColour(juce::Colours::black);
    // This is a 2 px black line at y 90..92 along the bottom edge of the top bar.
    g.fillRect(0, kTopBarHeightPx - 2, width, 2);
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.fillRect(0, kTopBarHeightPx, width, 2);

    // Key bed with its strip of red felt above the keys.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff121213), 0.0f, (float)kKeyBedTopPx, palette::keyBed, 0.0f,
                                           (float)height, false));
    g.fillRect(0, kKeyBedTopPx, width, height - kKeyBedTopPx);
    g.setColour(juce::Colours::white.withAlpha(0.12f));
    // A 2 px highlight sits on the panel side at 1050..1052, with a 3 px black line just inside
    // the key bed below it.
    g.fillRect(0, kKeyBedTopPx - 2, width, 2);
    g.setColour(juce::Colours::black);
    g.fillRect(0, kKeyBedTopPx, width, 3);
    g.setGradientFill(juce::ColourGradient(palette::felt.brighter(0.2f), 0.0f, (float)kFeltTopPx,
                                           palette::felt.darker(0.6f), 0.0f, (float)kFeltBottomPx, false));
    // The felt runs from x 316 to 2122.
    g.fillRect(316, kFeltTopPx, 1806, kFeltBottomPx - kFeltTopPx);

    // Walnut end cheeks.
    walnut(g, {0, kTopBarHeightPx, kCheekWidthPx, height - kTopBarHeightPx}, 11);
    walnut(g, {width - kCheekWidthPx, kTopBarHeightPx, kCheekWidthPx, height - kTopBarHeightPx}, 23);
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    // These are 3 px shadows on the panel side of each cheek: x 72..75 on the left and
    // width-75..width-72 on the right.
    g.fillRect(kCheekWidthPx, kTopBarHeightPx, 3, height - kTopBarHeightPx);
    g.fillRect(width - kCheekWidthPx - 3, kTopBarHeightPx, 3, height - kTopBarHeightPx);

    // Brushed aluminium trims: one under the top bar across the panel, one as the lip in front of the keys.
    auto trim = [&](juce::Rectangle<int> r)
    {
        // This vertical brushed-metal gradient gets a slightly darker stop at 45% of the trim
        // height.
        juce::ColourGradient metal(palette::aluminiumLight, 0.0f, (float)r.getY(), palette::aluminiumDark.darker(0.3f),
                                   0.0f, (float)r.getBottom(), false);
        metal.addColour(0.45, palette::aluminiumLight.darker(0.15f));
        g.setGradientFill(metal);
        g.fillRect(r);
        g.setColour(juce::Colours::black.withAlpha(0.7f));
        // The 2 px shadow line sits directly below the trim, outside its rectangle.
        g.fillRect(r.getX(), r.getBottom(), r.getWidth(), 2);
    };
    // The top trim covers y 92..98 between the cheeks, over the panel's top edge.
    trim({kCheekWidthPx, kTopBarHeightPx, width - 2 * kCheekWidthPx, kTrimHeightPx});
    trim({kCheekWidthPx, height - kLipHeightPx, width - 2 * kCheekWidthPx, kLipHeightPx - 2});

    // Panel screws.
    for (auto p : {juce::Point<float>(88.0f, 108.0f), juce::Point<float>((float)width - 88.0f, 108.0f),
                   juce::Point<float>(88.0f, 1036.0f), juce::Point<float>((float)width - 88.0f, 1036.0f)})
        Shading::screw(g, p, 7.0f, 0.6f + p.x * 0.001f);

    return image;
}

juce::Image PanelArt::effectPlate(int width, int height, const Plate& plate)
{
    // The image is transparent ARGB, so only the plate and its shadow cover whatever lies beneath
    // it.
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    const juce::Rectangle<float> r(kPlateXPx, kPlateYPx, kPlateWidthPx, kPlateHeightPx);
    auto body = rounded(r, kPlateCornerPx);
    // The shadow is drawn first so the body covers all of it except the blurred edge.
    Shading::dropShadow(g, body, juce::Colours::black.withAlpha(0.75f), 14, {0, 6});
    Shading::fillLinear(g, body, plate.colour.brighter(0.18f), r.getTopLeft(), plate.colour.darker(0.25f),
                        r.getBottomLeft());
    // The black outline goes on after the rim, so the rim never paints over the edge line.
    Shading::raisedRim(g, body, 2.5f, 1.0f);
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.strokePath(body, juce::PathStrokeType(1.5f));

    // Name plate lettering at the top right.
    const juce::Rectangle<float> title(r.getX() + 130.0f, r.getY() + 12.0f, r.getWidth() - 160.0f, 34.0f);
    Shading::text(g, plate.name, title, 34.0f, true, plate.ink, juce::Justification::centredRight, 1.05f);
    Shading::text(g, plate.subtitle, title.translated(0.0f, 30.0f).withHeight(18.0f), 15.0f, false,
                  plate.ink.withMultipliedAlpha(0.8f), juce::Justification::centredRight);

    // Scales around the knobs: eleven dots on the knob's travel.
    for (const auto& knob : plate.knobs)
    {
        for (int i = 0; i <= 10; ++i)
        {
            // The angles run from -150 to +150 degrees in 30 degree steps. x uses sin and y uses
            // -cos, so i = 5 gives 0 degrees, straight up above the knob, and the ends sit low on
            // either side.
            const auto a = juce::degreesToRadians(-150.0f + 30.0f * (float)i);
            const auto rr = knob.radius + 7.0f;
            const juce::Point<float> p(knob.centre.x + rr * std::sin(a), knob.centre.y - rr * std::cos(a));
            // The two end dots and the centre dot are drawn larger (2.6 against 1.8 px radius) to
            // mark the limits and the middle of the travel.
            const auto dot = (i == 0 || i == 10 || i == 5) ? 2.6f : 1.8f;
            g.setColour(plate.ink.withMultipliedAlpha(0.85f));
            g.fillEllipse(p.x - dot, p.y - dot, dot * 2.0f, dot * 2.0f);
        }
    }

    // The screws sit 14 px in from each plate corner. The slot angle grows by 0.01 per pixel of x:
    // the left screws at x 42 get 0.82 rad, and the right ones at x 442 get 4.82 rad.
    for (auto p : {r.getTopLeft().translated(14.0f, 14.0f), r.getTopRight().translated(-14.0f, 14.0f),
                   r.getBottomLeft().translated(14.0f, -14.0f), r.getBottomRight().translated(-14.0f, -14.0f)})
        Shading::screw(g, p, 5.5f, 0.4f + p.x * 0.01f);
    return image;
}

juce::Image PanelArt::rackRecess(int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    // The recess is inset 2 px on each side, so its inset rim lies fully inside the image.
    const auto r = juce::Rectangle<float>((float)width, (float)height).reduced(2.0f);
    auto body = rounded(r, 16.0f);
    Shading::fillLinear(g, body, juce::Colour(0xff0e0e0f), r.getTopLeft(), juce::Colour(0xff1b1b1d), r.getBottomLeft());
    Shading::insetRim(g, body, 4.0f, 1.0f);
    // Two rails the effect units hang on.
    for (auto y : {40.0f, (float)height - 40.0f})
    {
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        // Each rail is a 3 px dark groove with a 1 px highlight under it. It starts 24 px inside
        // the recess on each side, 40 px from the top and from the bottom.
        g.fillRect(r.getX() + 24.0f, y, r.getWidth() - 48.0f, 3.0f);
        g.setColour(juce::Colours::white.withAlpha(0.07f));
        g.fillRect(r.getX() + 24.0f, y + 3.0f, r.getWidth() - 48.0f, 1.0f);
    }
    return image;
}
