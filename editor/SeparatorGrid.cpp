/*
 * Draws the fixed grid of frames, rules, scale dots and knob marks behind the editor's controls,
 * at hard-coded pixel positions; only the right end of the two long lower rules follows the width.
 * Everything is gathered into three paths and one rectangle list and drawn in five calls, with the
 * orange title boxes last. The grid ignores the mouse and is buffered to an image.
 */
#include "editor/SeparatorGrid.h"

namespace
{
constexpr juce::uint32 kLineColour = 0xffc7c7c7;
constexpr juce::uint32 kAccentColour = 0xffff7b2c;
constexpr float kOutlineStroke = 2.15f;
constexpr float kThinStroke = 1.15f;
constexpr float kSquareSize = 4.0f;
constexpr float kMarkArcSize = 42.0f;
constexpr float kMarkArcRadians = 2.635f;
constexpr float kRightMargin = 53.0f; // the long lower lines end this far from the right edge

void line(juce::Path& path, float x1, float y1, float x2, float y2)
{
    // Each call starts a fresh subpath, so separate segments are never joined.
    path.startNewSubPath(x1, y1);
    path.lineTo(x2, y2);
}

// A knob's scale mark: a tick at 12 o'clock, two at the ends of its travel and the arc between them.
void knobMark(juce::Path& outline, float c, float topY, float arcX, float arcY)
{
    // Example, knobMark(99, 363, 78, 366): the top tick runs from y 363 to 381. The end ticks run
    // from (87, 408) to (97, 392) and from (111, 408) to (101, 392). The 42 px arc is centred on
    // (99, 387) and runs clockwise over 12 o'clock from about 151 degrees on the left to 151
    // degrees on the right.
    line(outline, c, topY, c, topY + 18.0f);
    line(outline, c - 12.0f, topY + 45.0f, c - 2.0f, topY + 29.0f);
    line(outline, c + 12.0f, topY + 45.0f, c + 2.0f, topY + 29.0f);
    outline.startNewSubPath(c, topY + 25.0f);
    outline.addArc(arcX, arcY, kMarkArcSize, kMarkArcSize, -kMarkArcRadians, kMarkArcRadians, false);
}
} // namespace

SeparatorGrid::SeparatorGrid()
{
    setInterceptsMouseClicks(false, false);
    setBufferedToImage(true);
}

void SeparatorGrid::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    juce::Path accent, outline, thin;
    juce::RectangleList<float> squares;

    const auto square = [&squares](float x, float y) { squares.addWithoutMerging({x, y, kSquareSize, kSquareSize}); };

    // The orange title boxes are stroked after the grey, so they sit on top.
    accent.addRoundedRectangle(290.0f, 67.0f, 110.0f, 22.0f, 4.0f);
    accent.addRoundedRectangle(793.0f, 67.0f, 110.0f, 22.0f, 4.0f);

    // Upper area: the two section frames with their title rules.
    outline.addRoundedRectangle(53.0f, 59.0f, 585.0f, 228.0f, 4.0f);
    line(outline, 61.0f, 97.0f, 630.0f, 97.0f);
    outline.addRoundedRectangle(650.0f, 59.0f, 397.0f, 228.0f, 4.0f);
    line(outline, 658.0f, 97.0f, 1039.0f, 97.0f);

    // Upper groups: rules and scale dots beside the sliders.
    static constexpr float upperDotRows[] = {171.33333f, 190.66667f, 228.33333f, 246.66667f};
    // Each pair holds a left and a right rule end. The 4 px dots at y 171.33 and the other dot
    // rows are centred on those x values.
    static constexpr float upperPairs[][2] = {{78.0f, 298.0f}, {552.0f, 613.0f}, {887.0f, 948.0f}, {961.0f, 1022.0f}};

    for (const auto& pair : upperPairs)
    {
        const float a = pair[0], b = pair[1];
        for (const float y : {154.0f, 212.0f, 267.0f})
            line(outline, a, y, b, y);
        for (const float y : upperDotRows)
        {
            square(a - 2.0f, y);
            square(b - 2.0f, y);
        }
    }

    // Three more dot columns sit inside the first pair, between 78 and 298.
    for (const float x : {132.0f, 186.0f, 240.0f})
        for (const float y : upperDotRows)
            square(x, y);

    // Lower area: two long rules broken between the groups, and the group dividers.
    static constexpr float ruleSegments[][2] = {{53.0f, 149.0f},  {159.0f, 271.0f}, {281.0f, 598.0f},
                                                {608.0f, 816.0f}, {826.0f, 932.0f}, {942.0f, -1.0f}};
    for (const float y : {326.0f, 513.0f})
        for (const auto& segment : ruleSegments)
            line(outline, segment[0], y, segment[1] < 0.0f ? w - kRightMargin : segment[1], y);

    // The dividers run from y 301 to 517, so they cross both rules, at 326 and 513.
    for (const float x : {154.0f, 276.0f, 603.0f, 821.0f, 937.0f})
        line(outline, x, 301.0f, x, 517.0f);

    // Lower groups.
    struct LowerGroup
    {
        float a, b;
        bool middleDots;
    };
    static constexpr LowerGroup lowerGroups[] = {
        {184.0f, 245.0f, false}, {306.0f, 367.0f, false}, {381.0f, 494.0f, true}, {637.0f, 698.0f, false}};
    static constexpr float lowerDotRows[] = {396.33334f, 415.66666f, 453.33334f, 471.66666f};

    for (const auto& group : lowerGroups)
    {
        for (const float y : {379.0f, 437.0f, 492.0f})
            line(outline, group.a, y, group.b, y);
        for (const float y : lowerDotRows)
        {
            square(group.a - 2.0f, y);
            square(group.b - 2.0f, y);
            // The third column sits near the group's middle: 381 + 55 = 436, so the square spans
            // 436 to 440 around the centre 437.5.
            if (group.middleDots)
                square(group.a + 55.0f, y);
        }
    }

    // Small details: the volume knob's marks and the knob marks of the lower row.
    line(outline, 995.0f, 344.0f, 995.0f, 356.0f);
    line(outline, 976.0f, 407.0f, 987.0f, 391.0f);
    line(outline, 1013.0f, 407.0f, 1002.0f, 391.0f);
    for (const auto& p : {juce::Point<float>(976.0f, 352.0f),
                          {963.0f, 367.0f},
                          {962.0f, 388.0f},
                          {1010.0f, 352.0f},
                          {1023.0f, 367.0f},
                          {1024.0f, 388.0f}})
        square(p.x, p.y);

    knobMark(outline, 879.0f, 452.0f, 858.0f, 455.0f);
    knobMark(outline, 764.0f, 452.0f, 743.0f, 455.0f);
    knobMark(outline, 99.0f, 363.0f, 78.0f, 366.0f);
    knobMark(outline, 99.0f, 452.0f, 78.0f, 455.0f);

    // Thin path: the brackets above the organ footages and the two switch groups.
    thin.startNewSubPath(108.0f, 122.0f);
    thin.lineTo(108.0f, 112.0f);
    thin.quadraticTo(108.0f, 109.0f, 111.0f, 109.0f);
    thin.lineTo(385.0f, 109.0f);
    thin.quadraticTo(388.0f, 109.0f, 388.0f, 112.0f);
    thin.lineTo(388.0f, 117.0f);
    line(thin, 388.0f, 129.0f, 388.0f, 139.0f);
    for (const float x : {162.0f, 214.0f, 267.0f})
    {
        // Each hook at 162, 214 and 267 curves 3 px right into the bracket's top line.
        thin.startNewSubPath(x, 122.0f);
        thin.lineTo(x, 112.0f);
        thin.quadraticTo(x, 109.0f, x + 3.0f, 109.0f);
    }
    // Each point holds a bracket's left and right x, not a position.
    for (const auto& bracket : {juce::Point<float>(358.0f, 418.0f), {690.0f, 750.0f}})
    {
        thin.startNewSubPath(bracket.x, 147.0f);
        thin.lineTo(bracket.x, 142.0f);
        thin.quadraticTo(bracket.x, 139.0f, bracket.x + 3.0f, 139.0f);
        thin.lineTo(bracket.y - 3.0f, 139.0f);
        thin.quadraticTo(bracket.y, 139.0f, bracket.y, 142.0f);
        thin.lineTo(bracket.y, 147.0f);
    }
    // This is the same stub for the second switch group: 720 is the middle of 690 and 750.
    line(thin, 720.0f, 129.0f, 720.0f, 139.0f);

    g.setColour(juce::Colour(kLineColour));
    g.fillRectList(squares);
    g.strokePath(outline, juce::PathStrokeType(kOutlineStroke));
    g.strokePath(thin, juce::PathStrokeType(kThinStroke));
    g.setColour(juce::Colour(kAccentColour));
    g.strokePath(accent, juce::PathStrokeType(kOutlineStroke));
}
