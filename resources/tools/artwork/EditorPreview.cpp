/*
 * Paints a static mock-up of the editor window into an image from the generated artwork. render
 * fills the background and then paints, in order, the top bar, the separator grid, the main panel,
 * the page tabs, one of three pages and finally the captions, so each step paints over the ones
 * before it. All coordinates are in 1100 x 715 window units: render applies one scale transform,
 * and place and placeStrip draw every bitmap at half its pixel size, so a scale of 2 maps artwork
 * pixels one to one. Images and SVGs are fetched from the ArtworkWriter by file name, and any that
 * fail to load are skipped without drawing.
 */
#include "EditorPreview.h"

#include "ArtworkWriter.h"
#include "Shading.h"

namespace
{
// Window size in the units all the drawing code uses; render multiplies it by its scale to size
// the image, so scale 2 gives 2200 x 1430 pixels.
constexpr float kWidth = 1100.0f;
constexpr float kHeight = 715.0f;
const juce::Colour kCaption{0xffc1c1c1};
const juce::Colour kHighlight{0xffffac5c};
const juce::Colour kLight{0xffd2d2d2};

// A caption's text and the box, in window units, that label fits it into.
struct Caption
{
    const char* text;
    float x, y, w, h;
};

// Draws text fitted into r rounded to whole units, on at most two lines, so captions holding a
// newline break there. The minimum horizontal scale of 1 stops drawFittedText from squeezing the
// font any further, while hScale sets a fixed stretch or squeeze up front.
void label(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, float height, bool bold, float hScale,
           juce::Colour colour, juce::Justification j = juce::Justification::centred)
{
    g.setFont(Shading::font(height, bold).withHorizontalScale(hScale));
    g.setColour(colour);
    g.drawFittedText(text, r.toNearestInt(), j, 2, 1.0f);
}
} // namespace

EditorPreview::EditorPreview(const ArtworkWriter& a)
    : art(a)
{
}

// Turns a frame index into the 0..1 value placeStrip takes, frame / (frames - 1), and placeStrip
// maps it back: frame 2 of 5 gives 0.5, and floor(4 * 0.5) is frame 2 again. With the default
// single frame the value is 0 and the whole image is drawn.
void EditorPreview::place(juce::Graphics& g, const juce::String& fileName, float x, float y, int frame,
                          int frames) const
{
    placeStrip(g, fileName, x, y, frames > 1 ? (float)frame / (float)(frames - 1) : 0.0f, frames);
}

// Draws one frame of a filmstrip whose frames are stacked vertically, chosen by value in 0..1;
// frames defaults to 129.
void EditorPreview::placeStrip(juce::Graphics& g, const juce::String& fileName, float x, float y, float value,
                               int frames) const
{
    const auto image = art.getImage(fileName);
    if (!image.isValid())
        return;
    // Integer division: any rows left over when the height is not a multiple of frames are never
    // shown.
    const auto frameHeight = image.getHeight() / frames;
    // The small epsilon keeps a product that lands just below a whole number, such as 2/4 * 4,
    // from rounding down to the previous frame. jlimit clamps values outside 0..1 to the first or
    // last frame. With 129 frames, 0.5 gives floor(64.000001), frame 64.
    const auto frame = juce::jlimit(0, frames - 1, (int)std::floor((frames - 1) * value + 1.0e-6f));
    const auto sub = image.getClippedImage({0, frame * frameHeight, image.getWidth(), frameHeight});
    // Drawn at half its pixel size, rounded to whole units: a frame 120 pixels wide and 80 tall
    // becomes 60 x 40 window units. This is why scale 2 shows the artwork at full resolution.
    g.drawImage(sub,
                {x, y, (float)juce::roundToInt(image.getWidth() * 0.5f), (float)juce::roundToInt(frameHeight * 0.5f)},
                juce::RectanglePlacement::stretchToFit, false);
}

void EditorPreview::drawSvg(juce::Graphics& g, const juce::String& fileName, juce::Rectangle<float> area,
                            juce::Colour colour) const
{
    // SVG text that fails to parse yields null, and nothing is drawn.
    auto xml = juce::parseXML(art.getSvg(fileName));
    if (xml == nullptr)
        return;
    if (auto drawable = juce::Drawable::createFromSVG(*xml))
    {
        // Parts drawn in pure black take the requested colour and other colours stay as they are;
        // the result is centred in area and keeps its aspect ratio.
        drawable->replaceColour(juce::Colours::black, colour);
        drawable->drawWithin(g, area, juce::RectanglePlacement::centred, 1.0f);
    }
}

// Builds the panel line work into three paths by stroke weight, plus a list of 4 x 4 squares. It
// then paints the squares, the 2.15-wide outline, the 1.15-wide thin lines and the orange accent
// frames in that order, so the accent ends up on top.
void EditorPreview::separatorGrid(juce::Graphics& g) const
{
    juce::Path outline, thin, accent;
    std::vector<juce::Rectangle<float>> squares;
    // These frames surround nearly the same boxes where captions writes the two orange section
    // titles.
    accent.addRoundedRectangle(290, 67, 110, 22, 4);
    accent.addRoundedRectangle(793, 67, 110, 22, 4);

    // Two panels, each with a rule across it at y 97 below its header row.
    outline.addRoundedRectangle(53, 59, 585, 228, 4);
    outline.startNewSubPath(61, 97);
    outline.lineTo(630, 97);
    outline.addRoundedRectangle(650, 59, 397, 228, 4);
    outline.startNewSubPath(658, 97);
    outline.lineTo(1039, 97);

    // The first value of each pair is the x where mainPanel places a slider. For each pair, three
    // rules run from a to b, and 4 x 4 squares centred on both ends (x - 2) mark four heights
    // between those rules. Only the first pair also gets three interior columns of squares.
    const float pairs[][2] = {{78, 298}, {552, 613}, {887, 948}, {961, 1022}};
    for (int i = 0; i < 4; ++i)
    {
        const auto a = pairs[i][0], b = pairs[i][1];
        for (auto y : {154.0f, 212.0f, 267.0f})
        {
            outline.startNewSubPath(a, y);
            outline.lineTo(b, y);
        }
        for (auto y : {171.33333f, 190.66667f, 228.33333f, 246.66667f})
        {
            squares.push_back({a - 2, y, 4, 4});
            squares.push_back({b - 2, y, 4, 4});
            if (i == 0)
                for (auto x : {132.0f, 186.0f, 240.0f})
                    squares.push_back({x, y, 4, 4});
        }
    }

    // The horizontal rules at y 326 and 513 are broken into segments with 10-unit gaps, and the
    // vertical dividers below sit in the middle of each gap, e.g. x 154 between 149 and 159. The
    // last segment ends 53 units from the right edge, matching the 53-unit left margin.
    const float spans[][2] = {{53, 149}, {159, 271}, {281, 598}, {608, 816}, {826, 932}, {942, kWidth - 53}};
    for (auto y : {326.0f, 513.0f})
        for (auto& s : spans)
        {
            outline.startNewSubPath(s[0], y);
            outline.lineTo(s[1], y);
        }
    for (auto x : {154.0f, 276.0f, 603.0f, 821.0f, 937.0f})
    {
        outline.startNewSubPath(x, 301);
        outline.lineTo(x, 517);
    }

    // The lower section repeats the rule-and-square pattern between a and b; third adds a middle
    // column of squares at a + 55.
    struct Triple
    {
        float a, b;
        bool third;
    };
    for (auto t : {Triple{184, 245, false}, Triple{306, 367, false}, Triple{381, 494, true}, Triple{637, 698, false}})
    {
        for (auto y : {379.0f, 437.0f, 492.0f})
        {
            outline.startNewSubPath(t.a, y);
            outline.lineTo(t.b, y);
        }
        for (auto y : {396.33334f, 415.66666f, 453.33334f, 471.66666f})
        {
            squares.push_back({t.a - 2, y, 4, 4});
            squares.push_back({t.b - 2, y, 4, 4});
            if (t.third)
                squares.push_back({t.a + 55, y, 4, 4});
        }
    }

    // Fixed ticks and six squares placed around the volume knob that mainPanel puts at (956, 342).
    outline.startNewSubPath(995, 344);
    outline.lineTo(995, 356);
    outline.startNewSubPath(976, 407);
    outline.lineTo(987, 391);
    outline.startNewSubPath(1013, 407);
    outline.lineTo(1002, 391);
    for (auto p : {juce::Point<float>(976, 352), {963, 367}, {962, 388}, {1010, 352}, {1023, 367}, {1024, 388}})
        squares.push_back({p.x, p.y, 4, 4});

    // Marks around a knob centred at x c: a vertical tick running 18 units down from top, two
    // slanted ticks below it, and a 42-unit arc whose box starts at (ax, ay). JUCE measures arc
    // angles clockwise from 12 o'clock, so plus and minus 2.635 radians spans about 302 degrees,
    // with the gap at the bottom. The arc does not start a new sub-path, so a short line joins it
    // from (c, top + 25).
    auto knobMarks = [&](float c, float top, float ax, float ay)
    {
        outline.startNewSubPath(c, top);
        outline.lineTo(c, top + 18);
        outline.startNewSubPath(c - 12, top + 45);
        outline.lineTo(c - 2, top + 29);
        outline.startNewSubPath(c + 12, top + 45);
        outline.lineTo(c + 2, top + 29);
        outline.startNewSubPath(c, top + 25);
        outline.addArc(ax, ay, 42, 42, -2.635f, 2.635f, false);
    };
    // Each call sits over a smaller_knob strip that mainPanel places at the same ax and within one
    // unit of ay.
    knobMarks(879, 452, 858, 455);
    knobMarks(764, 452, 743, 455);
    knobMarks(99, 363, 78, 366);
    knobMarks(99, 452, 78, 455);

    // Bracket lines. Each rounded corner is a quadratic curve whose control point is the sharp
    // corner, rounding it over 3 units.
    thin.startNewSubPath(108, 122);
    thin.lineTo(108, 112);
    thin.quadraticTo(108, 109, 111, 109);
    thin.lineTo(385, 109);
    thin.quadraticTo(388, 109, 388, 112);
    thin.lineTo(388, 117);
    thin.startNewSubPath(388, 129);
    thin.lineTo(388, 139);
    for (auto x : {162.0f, 214.0f, 267.0f})
    {
        thin.startNewSubPath(x, 122);
        thin.lineTo(x, 112);
        thin.quadraticTo(x, 109, x + 3, 109);
    }
    thin.startNewSubPath(358, 147);
    thin.lineTo(358, 142);
    thin.quadraticTo(358, 139, 361, 139);
    thin.lineTo(415, 139);
    thin.quadraticTo(418, 139, 418, 142);
    thin.lineTo(418, 147);
    thin.startNewSubPath(720, 129);
    thin.lineTo(720, 139);
    thin.startNewSubPath(690, 147);
    thin.lineTo(690, 142);
    thin.quadraticTo(690, 139, 693, 139);
    thin.lineTo(747, 139);
    thin.quadraticTo(750, 139, 750, 142);
    thin.lineTo(750, 147);

    const juce::Colour lines(0xffc7c7c7);
    g.setColour(lines);
    for (auto& s : squares)
        g.fillRect(s);
    g.strokePath(outline, juce::PathStrokeType(2.15f));
    g.strokePath(thin, juce::PathStrokeType(1.15f));
    g.setColour(juce::Colour(0xffff7b2c));
    g.strokePath(accent, juce::PathStrokeType(2.15f));
}

// Draws the top bar: the logo and product name, the preset box with its buttons, and a right-hand
// box holding the bell, its badge and two more buttons.
void EditorPreview::topBar(juce::Graphics& g) const
{
    // Recessed box. The fill and the dark outline are 3 units shorter than r, while the
    // translucent lighter outline is only 2 shorter, so the lighter edge shows only as a one-unit
    // line along the bottom.
    auto box = [&](juce::Rectangle<float> r)
    {
        const auto w = r.getWidth(), h = r.getHeight();
        g.setColour(juce::Colour(0xff232323));
        g.fillRoundedRectangle(r.getX() + 1, r.getY() + 1, w - 2, h - 3, 3);
        g.setColour(juce::Colour(0xff333535).withAlpha(0.7f));
        g.drawRoundedRectangle(r.getX() + 1, r.getY() + 1, w - 2, h - 2, 3, 1);
        g.setColour(juce::Colour(0xff0a0a0b));
        g.drawRoundedRectangle(r.getX() + 1, r.getY() + 1, w - 2, h - 3, 3, 1);
    };
    // The logo SVG is recoloured from black to kLight.
    drawSvg(g, "vantreologo.svg", {7, 5, 35, 35}, kLight);
    label(g, "KAV-41", {39, 0, 150, 46}, 27, true, 1.0f, kLight, juce::Justification::centredLeft);
    box({388, 8, 322, 29});
    place(g, "prev_off_2x.png", 390, 9);
    place(g, "next_off_2x.png", 390, 23);
    // Preset name field between the stacked arrow buttons and the three action buttons, which sit
    // 32 units apart.
    g.setColour(juce::Colour(0xff2f3031));
    g.fillRoundedRectangle(411, 10, 202, 23, 3);
    label(g, "(Init)", {411, 9, 202, 25}, 14, false, 1.0f, kLight);
    place(g, "save_off_2x.png", 614, 9);
    place(g, "delete_off_2x.png", 646, 9);
    place(g, "random_on_2x.png", 678, 9);
    box({1000, 8, 92, 29});
    place(g, "bell_off_2x.png", 1005, 12);
    // Red badge behind the "1", drawn over the bell's upper right.
    g.setColour(juce::Colour(0xffe74f47));
    g.fillRoundedRectangle(1018, 10, 9, 14, 1);
    label(g, "1", {1019, 11, 7, 12}, 12, false, 1.0f, juce::Colours::white.darker(0.05f));
    place(g, "more_off_2x.png", 1035, 12);
    place(g, "bypass_on_2x.png", 1065, 12);
}

// Places the main panel's controls. The placeStrip calls use the default 129-frame strips, each
// with a fixed value so it shows a sample setting, while place draws single-frame on and off
// images whole.
void EditorPreview::mainPanel(juce::Graphics& g) const
{
    const char* slider = "slider.png";
    placeStrip(g, slider, 78, 127, 1.0f);
    placeStrip(g, slider, 131, 127, 0.75f);
    placeStrip(g, slider, 184, 127, 0.5f);
    placeStrip(g, slider, 237, 127, 0.0f);
    place(g, "yellow_on.png", 328, 165);
    place(g, "yellow_off.png", 388, 165);
    place(g, "beige_on.png", 461, 165);
    placeStrip(g, slider, 552, 127, 0.8f);
    placeStrip(g, "tiny_knob_2.png", 572, 67, 0.5f);
    place(g, "blue_on.png", 661, 165);
    place(g, "blue_off.png", 721, 165);
    place(g, "beige_off.png", 794, 165);
    placeStrip(g, slider, 887, 127, 0.1f);
    placeStrip(g, slider, 961, 127, 0.7f);
    placeStrip(g, "tiny_knob_2.png", 981, 67, 0.3f);
    placeStrip(g, "smaller_knob.png", 78, 367, 0.6f);
    placeStrip(g, "smaller_knob.png", 78, 456, 0.25f);
    placeStrip(g, slider, 184, 352, 0.55f);
    placeStrip(g, slider, 306, 352, 0.2f);
    placeStrip(g, slider, 380, 352, 0.6f);
    placeStrip(g, slider, 433, 352, 0.4f);
    // This strip has 3 frames, so 1.0 selects frame 2 here, and the 0.5 given to the later switch
    // selects frame 1.
    placeStrip(g, "3way_switch_1.png", 531, 394, 1.0f, 3);
    placeStrip(g, slider, 637, 352, 0.3f);
    placeStrip(g, "3way_switch_1.png", 732, 348, 0.5f, 3);
    placeStrip(g, "smaller_knob.png", 743, 456, 0.0f);
    place(g, "2way_on1.png", 862, 360);
    placeStrip(g, "smaller_knob.png", 858, 456, 0.45f);
    placeStrip(g, "volume_knob.png", 956, 342, 0.7f);
    place(g, "2way_off1.png", 973, 446);

    // Vibrato waveform icons.
    for (int i = 0; i < 3; ++i)
    {
        // The icons stack upward 22 units apart from y 455: index 0 at 455, 1 at 433 and 2 at 411.
        // Each path is built in a local box 13 wide (w) and 9 tall (h) and moved into place by the
        // stroke's transform.
        const juce::Rectangle<float> r(564.0f, 455.0f - 22.0f * (float)i, 14.0f, 10.0f);
        const auto w = r.getWidth() - 1, h = r.getHeight() - 1;
        juce::Path p;
        // Shapes: stepped levels for index 0, a square half-cycle for 1 and a triangle for 2.
        if (i == 0)
        {
            p.startNewSubPath(1, h);
            p.lineTo(w / 4, h);
            p.lineTo(w / 4, 0.3f * h);
            p.lineTo(w / 2, 0.3f * h);
            p.lineTo(w / 2, 0.7f * h);
            p.lineTo(3 * w / 4, 0.7f * h);
            p.lineTo(3 * w / 4, 1);
            p.lineTo(w, 1);
            p.lineTo(w, h);
        }
        else if (i == 1)
        {
            p.startNewSubPath(1, h / 2);
            p.lineTo(1, h);
            p.lineTo(w / 2, h);
            p.lineTo(w / 2, 1);
            p.lineTo(w, 1);
            p.lineTo(w, h / 2);
        }
        else
        {
            p.startNewSubPath(1, h);
            p.lineTo(w / 2, 1);
            p.lineTo(w, h);
        }
        // The triangle, index 2, is the one shown highlighted as selected.
        g.setColour(i == 2 ? kHighlight : kCaption);
        g.strokePath(p, juce::PathStrokeType(1.25f), juce::AffineTransform::translation(r.getX(), r.getY()));
    }
}

// Writes the text captions over the panel in separate sets, each with its own size and weight:
// section titles, control names, small option labels, mode names and slider scales.
void EditorPreview::captions(juce::Graphics& g) const
{
    const Caption titles[] = {{"ORGAN", 290, 67, 110, 22},     {"STRINGS", 794, 67, 110, 22},
                              {"EXTRA", 68, 303, 62, 16},      {"TONE", 174, 303, 83, 16},
                              {"VIBRATO", 277, 303, 326, 16},  {"ENVELOPE", 628, 303, 181, 16},
                              {"ENSEMBLE", 824, 303, 110, 16}, {"VOLUME", 946, 303, 97, 16}};
    for (auto& c : titles)
    {
        const juce::String text(c.text);
        // Titles are bold and stretched to 1.1; the two whose boxes separatorGrid frames in orange
        // are written in that orange too.
        label(g, text, {c.x, c.y, c.w, c.h}, 15, true, 1.1f,
              text == "ORGAN" || text == "STRINGS" ? juce::Colour(0xffff7b2c) : kCaption);
    }

    const Caption controls[] = {
        {"8'", 68, 123, 83, 16},           {"4'", 121, 123, 83, 16},       {"2'", 174, 123, 83, 16},
        {"1'", 227, 123, 83, 16},          {"I", 318, 149, 79, 16},        {"II", 378, 149, 79, 16},
        {"ENSEMBLE", 451, 149, 79, 16},    {"VOLUME", 542, 123, 83, 16},   {"8'", 652, 149, 79, 16},
        {"4'", 712, 149, 79, 16},          {"ENSEMBLE", 784, 149, 79, 16}, {"ATTACK", 877, 123, 83, 16},
        {"VOLUME", 951, 123, 83, 16},      {"VELOCITY", 68, 343, 62, 16},  {"BIAS", 68, 432, 62, 16},
        {"DELAY\nTIME", 296, 332, 83, 32}, {"RATE", 370, 348, 83, 16},     {"DEPTH", 423, 348, 83, 16},
        {"WAVE", 521, 378, 49, 20},        {"RELEASE", 627, 348, 83, 16},  {"MODE", 722, 336, 49, 20},
        {"ATTACK", 713, 432, 102, 16},     {"MODE", 852, 344, 50, 20},     {"RATE", 848, 432, 62, 16},
        {"TRANSPOSE", 950, 430, 90, 20},
    };
    // Control names are bold and squeezed to 0.95.
    for (auto& c : controls)
        label(g, c.text, {c.x, c.y, c.w, c.h}, 13.5f, true, 0.95f, kCaption);

    const Caption small[] = {{"ORGAN", 328, 115, 119, 16}, {"PAN", 595, 69, 30, 16},  {"STRINGS", 661, 115, 119, 16},
                             {"PAN", 1004, 69, 30, 16},    {"0", 961, 404, 24, 24},   {"5", 983, 325, 24, 24},
                             {"10", 1007, 404, 24, 24},    {"I", 885, 368, 28, 24},   {"II", 885, 390, 28, 24},
                             {"OFF", 1000, 454, 28, 24},   {"-12", 1000, 476, 28, 24}};
    // Small labels in regular weight; "I" and "-12" are highlighted as the options shown chosen,
    // as is KEEP among the mode names below.
    for (auto& c : small)
        label(g, c.text, {c.x, c.y, c.w, c.h}, 11.5f, false, 1.0f,
              juce::String(c.text) == "I" || juce::String(c.text) == "-12" ? kHighlight : kCaption);
    const char* modes[] = {"STANDARD", "KEEP", "KILL"};
    for (int i = 0; i < 3; ++i)
        label(g, modes[i], {759.0f, 358.0f + 22.0f * (float)i, 60, 24}, 11.5f, false, 1.0f,
              i == 1 ? kHighlight : kCaption, juce::Justification::centredLeft);

    // Slider scales: "0", "5", "10" from the bottom up, left (side 0) or right (side 1) of a slider.
    auto scale = [&](float sliderX, float sliderY, int side)
    {
        // bottom lies 166 below the slider's top. For a slider at y 127, bottom is 293 and the
        // labels land at y 255 ("0", lifted one unit), 199 and 142. The x is 19 left of the slider
        // or 56 right of it, with the right-hand "10" moved one unit left.
        const auto bottom = sliderY + 166.0f;
        for (int i = 0; i < 3; ++i)
        {
            auto x = sliderX + (side == 0 ? -19.0f : 56.0f) - (side == 1 && i == 2 ? 1.0f : 0.0f);
            auto y = bottom - 37.0f - 57.0f * (float)i - (i == 0 ? 1.0f : 0.0f);
            label(g, i == 0 ? "0" : i == 1 ? "5" : "10", {x, y, 24, 24}, 11.5f, false, 1.0f, kCaption);
        }
    };
    scale(78, 127, 0);
    scale(237, 127, 1);
    scale(552, 127, 0);
    scale(552, 127, 1);
    scale(887, 127, 0);
    scale(887, 127, 1);
    scale(961, 127, 1);
    scale(184, 352, 0);
    scale(184, 352, 1);
    scale(306, 352, 0);
    scale(306, 352, 1);
    scale(433, 352, 1);
    scale(637, 352, 0);
    scale(637, 352, 1);
}

// Draws the keyboard area: white and black keys when withKeys is set, then the wheel panel either
// way.
void EditorPreview::keyboardPage(juce::Graphics& g, bool withKeys) const
{
    // Stand-in for the on-screen keyboard, which the look-and-feel draws.
    const juce::Rectangle<float> kb(160, 537, withKeys ? 899.0f : 0.0f, 168);
    // With withKeys false, kb has zero width, so neither key loop runs and only the wheel panel is
    // drawn. Keys are 42 wide from x 160, so 899 units hold 21 whole keys and a last key clipped
    // to 17.
    const auto keyWidth = 42.0f;
    for (float x = kb.getX(); x < kb.getRight(); x += keyWidth)
    {
        const auto w = juce::jmin(keyWidth, kb.getRight() - x);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xfff4f1ea), 0, kb.getY(), juce::Colour(0xffd9d4c8), 0,
                                               kb.getBottom(), false));
        // Each key leaves its rightmost unit for the dark separator drawn next.
        g.fillRect(x, kb.getY(), w - 1, kb.getHeight());
        g.setColour(juce::Colour(0xff5d5d5d));
        g.fillRect(x + w - 1, kb.getY(), 1.0f, kb.getHeight());
    }
    // hasBlack repeats every 7 white keys: a group of two black keys, then a group of three. Each
    // black key is 0.64 of a key wide and starts at 0.68 of the key, so it spans 28.56 to 55.44
    // and is centred on the border at 42 with the next key.
    const bool hasBlack[] = {true, true, false, true, true, true, false};
    int degree = 0;
    // Stopping one key short of the right end keeps a black key from hanging past the last whole
    // white key.
    for (float x = kb.getX(); withKeys && x < kb.getRight() - keyWidth; x += keyWidth, degree = (degree + 1) % 7)
        if (hasBlack[degree])
        {
            g.setColour(juce::Colour(0xff101010));
            g.fillRoundedRectangle(x + keyWidth * 0.68f, kb.getY(), keyWidth * 0.64f, kb.getHeight() * 0.6f, 2);
        }

    // Wheels and their knobs on the mod-link outline.
    juce::Path link;
    // Outline of the wheel panel: above y 119 it is a column from x C to the right edge R, and
    // below that it widens to the full 80-unit width. Every corner is rounded over 6 units with
    // quadratic curves. It is built at the origin and then moved to (77, 538).
    const float W = 80, H = 166, C = 40, R = W - 1.5f;
    link.startNewSubPath(C, 113);
    link.lineTo(C, 7);
    link.quadraticTo(C, 1, C + 6, 1);
    link.lineTo(R - 6, 1);
    link.quadraticTo(R, 1, R, 7);
    link.lineTo(R, H - 7);
    link.quadraticTo(R, H - 1, R - 6, H - 1);
    link.lineTo(8, H - 1);
    link.quadraticTo(2, H - 1, 2, H - 7);
    link.lineTo(2, 125);
    link.quadraticTo(2, 119, 8, 119);
    link.lineTo(C - 6, 119);
    link.quadraticTo(C, 119, C, 113);
    link.closeSubPath();
    link.applyTransform(juce::AffineTransform::translation(77, 538));
    // Stroked before it is filled, so the fill covers the inner half of the stroke and only the
    // outer half shows as a light rim.
    g.setColour(juce::Colour(0xff292b29).brighter(0.4f).withAlpha(0.6f));
    g.strokePath(link, juce::PathStrokeType(1.25f));
    g.setColour(juce::Colour(0xff292b29).darker(0.4f));
    g.fillPath(link);
    placeStrip(g, "wheel.png", 85, 538, 0.5f);
    placeStrip(g, "wheel.png", 121, 538, 0.2f);
    placeStrip(g, "tiny_knob.png", 87, 660, 0.5f);
    placeStrip(g, "tiny_knob.png", 123, 660, 0.8f);
    label(g, "tone", {67, 686, 65, 16}, 12.5f, false, 1.0f, kCaption);
    label(g, "vibrato", {103, 686, 65, 16}, 12.5f, false, 1.0f, kCaption);
}

// Draws the tuning panel over the keyboard area in coordinates local to (179, 540);
// ScopedSaveState undoes the translation when the method returns.
void EditorPreview::tuningPage(juce::Graphics& g) const
{
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(juce::AffineTransform::translation(179, 540));
    const float w = 856, h = 164;
    g.setColour(juce::Colour(0xff292b29).darker(0.4f));
    g.fillRoundedRectangle(2, 2, w - 4, h - 4, 9);
    const auto outline = juce::Colour(0xff292b29).brighter(0.4f).withAlpha(0.6f);
    g.setColour(outline);
    g.drawRoundedRectangle(2, 2, w - 4, h - 4, 9, 1);
    // Divider between the global settings on the left and the twelve note knobs.
    g.drawLine(318, 2, 318, h - 2, 1);

    // Twelve note knobs sit 37 units apart, with a 74-unit step between E and F. Entries marked
    // true in black are raised to y 11 and the rest sit at y 81, in a keyboard-like layout. Values
    // of 0.5 + 0.08 sin(i) spread the sample settings between about 0.42 and 0.58.
    const float xs[] = {337, 374, 411, 448, 485, 559, 596, 633, 670, 707, 744, 781};
    const bool black[] = {false, true, false, true, false, false, true, false, true, false, true, false};
    const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    for (int i = 0; i < 12; ++i)
    {
        const auto y = black[i] ? 11.0f : 81.0f;
        placeStrip(g, "knob_bare.png", xs[i], y, 0.5f + 0.08f * std::sin((float)i));
        label(g, names[i], {xs[i] - 10, y + 34, 52, 16}, 14, true, 0.95f, kLight);
    }
    place(g, "switchtuning_on.png", 33, 24);
    label(g, "GLOBAL\nSETTINGS", {-7, 62, 116, 36}, 14, true, 0.95f, kLight);
    placeStrip(g, "knob_small_tuning.png", 93, 8, 0.5f);
    label(g, "TUNE", {83, 66, 78, 16}, 14, true, 0.95f, kLight);
    placeStrip(g, "knob_small_tuning.png", 173, 8, 0.3f);
    label(g, "DRIFT", {163, 66, 78, 16}, 14, true, 0.95f, kLight);
    placeStrip(g, "knob_small_tuning2.png", 253, 8, 0.6f);
    label(g, "RATE", {243, 57, 74, 16}, 14, true, 0.95f, kLight);
    place(g, "button_off.png", 68, 103);
    label(g, "RESET", {53, 139, 70, 16}, 14, true, 0.95f, kLight);
    place(g, "button_off.png", 133, 103);
    label(g, "RANDOM", {118, 139, 70, 16}, 14, true, 0.95f, kLight);
    placeStrip(g, "knob_small_tuning2.png", 210, 92, 0.1f);
    label(g, "AMOUNT", {200, 141, 74, 16}, 14, true, 0.95f, kLight);

    // Connector lines, each ending in a 4 x 4 square, drawn in linkColour.
    const auto linkColour = juce::Colour(0xff727a81).brighter(0.16f);
    g.setColour(linkColour);
    juce::Path link2;
    link2.startNewSubPath(231 + 4, 72 + 9 - 3);
    link2.lineTo(231 + 51 - 2, 72 + 9 - 3);
    link2.lineTo(231 + 51 - 2, 72 + 2);
    g.strokePath(link2, juce::PathStrokeType(1.25f));
    g.fillRect(231 + 2.0f, 72 + 9 - 5.0f, 4.0f, 4.0f);
    g.drawLine(181 + 20, 147, 181 + 4, 147, 1.25f);
    g.fillRect(183.0f, 145.0f, 4.0f, 4.0f);
}

// Draws the effects rack as four modules side by side, each in its own clipped and translated
// slot, then the FX switch and its captions at the left.
void EditorPreview::effectsPage(juce::Graphics& g) const
{
    place(g, "indent.png", 116, 533);
    struct Module
    {
        const char* plate;
        juce::Colour ink;
    };
    // Default order: echo, drive, phaser, spring.
    const float rackX = 122, rackY = 541;
    for (int slot = 0; slot < 4; ++slot)
    {
        juce::Graphics::ScopedSaveState state(g);
        // Slots are 230 units apart from x 116 (122 - 6), the same x as the indent image, so slot
        // 3 starts at 806. The clip keeps a module's artwork from spilling into its neighbour, and
        // the saved state restores clip and transform before the next slot.
        const auto x = rackX + slot * 230.0f - 6.0f, y = rackY + 5.0f;
        g.reduceClipRegion(juce::Rectangle<float>(x, y, 230, 152).toNearestInt());
        g.addTransform(juce::AffineTransform::translation(x, y));
        if (slot == 0)
        {
            place(g, "echo.png", 0, 0);
            place(g, "stomp_on.png", 32, 24);
            placeStrip(g, "echo_knob.png", 28, 47, 0.4f);
            placeStrip(g, "echo_knob.png", 91, 47, 0.6f);
            placeStrip(g, "echo_knob.png", 154, 47, 0.3f);
            place(g, "sync_off.png", 19, 48);
            const juce::Colour ink(0xff9c9ea4);
            label(g, "RATE", {18, 103, 79, 20}, 12.5f, true, 1.0f, ink);
            label(g, "FEEDBACK", {81, 103, 79, 20}, 12.5f, true, 1.0f, ink);
            label(g, "MIX", {144, 103, 79, 20}, 12.5f, true, 1.0f, ink);
        }
        else if (slot == 1)
        {
            place(g, "overdrive.png", 0, 0);
            place(g, "stomp_on.png", 32, 24);
            placeStrip(g, "overdrive_knob.png", 27, 52, 0.7f);
            placeStrip(g, "tone_knob.png", 95, 53, 0.5f);
            placeStrip(g, "overdrive_knob.png", 156, 52, 0.35f);
            const juce::Colour ink(0xff373636);
            label(g, "DRIVE", {17, 111, 80, 20}, 12.5f, true, 1.0f, ink);
            label(g, "MIX", {146, 111, 80, 20}, 12.5f, true, 1.0f, ink);
            label(g, "TONE", {85, 100, 73, 20}, 12.5f, true, 1.0f, ink);
        }
        else if (slot == 2)
        {
            place(g, "phaser.png", 0, 0);
            place(g, "stomp_off.png", 32, 24);
            placeStrip(g, "phase_knob.png", 28, 47, 0.5f);
            placeStrip(g, "phase_knob.png", 91, 47, 0.2f);
            placeStrip(g, "phase_knob.png", 154, 47, 0.9f);
            const juce::Colour ink(0xff9da9b8);
            label(g, "RATE", {18, 103, 80, 20}, 12.5f, true, 1.0f, ink);
            label(g, "FEEDBACK", {81, 103, 80, 20}, 12.5f, true, 1.0f, ink);
            label(g, "MIX", {144, 103, 80, 20}, 12.5f, true, 1.0f, ink);
            // This module shows its stomp switch off, and a translucent grey panel laid over its
            // face dims it.
            g.setColour(juce::Colour(0xff555555).withAlpha(0.35f));
            g.fillRoundedRectangle(14, 15, 214, 124, 10);
        }
        else
        {
            place(g, "spring.png", 0, 0);
            place(g, "stomp_on.png", 32, 24);
            placeStrip(g, "spring_knob.png", 38, 52, 0.3f);
            placeStrip(g, "spring_knob.png", 98, 52, 0.5f);
            placeStrip(g, "spring_knob.png", 158, 52, 0.45f);
            const juce::Colour ink(0xff373636);
            label(g, "PREDELAY", {28, 103, 65, 20}, 12.5f, true, 1.0f, ink);
            label(g, "TONE", {88, 103, 65, 20}, 12.5f, true, 1.0f, ink);
            label(g, "MIX", {148, 103, 65, 20}, 12.5f, true, 1.0f, ink);
        }
    }
    place(g, "fx_on.png", 83, 591);
    label(g, "ON", {73, 573, 47, 20}, 12.5f, false, 1.0f, kHighlight);
    label(g, "FX", {53, 645, 87, 40}, 14, true, 1.0f, juce::Colour(0xffa9afb2));
}

// Renders page 0 (keyboard), page 1 (tuning) or, for any other value, the effects page, at scale
// times the window size. The image is cleared before drawing.
juce::Image EditorPreview::render(int page, float scale) const
{
    juce::Image image(juce::Image::RGB, juce::roundToInt(kWidth * scale), juce::roundToInt(kHeight * scale), true);
    juce::Graphics g(image);
    // High-quality resampling because placeStrip shrinks every bitmap to half size before the
    // scale transform is applied.
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // From here on, every coordinate is in window units.
    g.addTransform(juce::AffineTransform::scale(scale));
    g.fillAll(juce::Colour(0xff2c2c2d));
    place(g, "background.png", 0, 0);
    topBar(g);
    separatorGrid(g);
    mainPanel(g);

    // Three page tabs 56 units apart from y 538; the selected tab uses the on image and a
    // highlighted caption.
    const char* tabs[] = {"KEYS", "TUNE", "FX"};
    for (int i = 0; i < 3; ++i)
    {
        const auto y = 538.0f + 56.0f * (float)i;
        place(g, i == page ? "keys_on.png" : "keys_off.png", 43, y);
        juce::Graphics::ScopedSaveState state(g);
        const juce::Rectangle<float> r(19, y + 12, 80, 30);
        // The caption turns a quarter turn anticlockwise about its box's centre so that it reads
        // upward; the saved state drops this rotation before the next tab.
        g.addTransform(
            juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, r.getCentreX(), r.getCentreY()));
        label(g, tabs[i], r, 14, false, 1.0f, i == page ? kHighlight : kCaption);
    }

    if (page == 0)
        keyboardPage(g, true);
    else if (page == 1)
    {
        // The keyboard area is drawn first with no keys, which leaves only the wheel panel beside
        // the tuning panel.
        keyboardPage(g, false);
        tuningPage(g);
    }
    else
        effectsPage(g);
    // Captions go last so the control and scale labels sit over whichever page was drawn.
    captions(g);
    return image;
}
