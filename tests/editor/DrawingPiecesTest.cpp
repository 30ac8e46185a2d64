// The editor's small drawings: waveform icons, separator lines, links.

#include "EditorTestSupport.h"

#include "editor/LinkDrawings.h"
#include "editor/SeparatorGrid.h"
#include "editor/WaveformIcon.h"

namespace kav41test
{
namespace
{
// Counts only pixels whose ARGB value equals the colour exactly, so edge pixels blended with the
// background are not counted.
int countPixels(const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt(x, y) == colour ? 1 : 0;
    return count;
}

// Counts every pixel with non-zero alpha. Because paintAt starts from a cleared image, this is the
// number of pixels the paint call touched.
int countPainted(const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    return count;
}

// Sets the size first so paint sees the requested bounds. The image is created cleared, so
// untouched pixels keep alpha 0. Only the component's own paint method runs; its children are not
// drawn.
juce::Image paintAt(juce::Component& component, int width, int height)
{
    component.setSize(width, height);
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    component.paint(g);
    return image;
}

// Shapes 0 to 2 must draw in both states, while shape 3 must draw nothing at all.
TEST(WaveformIconDrawing, ShapesDrawInTheirColourAndOthersDrawNothing)
{
    WaveformIcon icon;
    for (int shape : {0, 1, 2})
    {
        icon.shape = shape;
        icon.selected = false;
        // At 14 x 10 the image has 140 pixels, so more than 10 painted pixels means a visible
        // shape rather than a stray dot.
        EXPECT_GT(countPainted(paintAt(icon, 14, 10)), 10) << shape;
        icon.selected = true;
        const auto selected = paintAt(icon, 14, 10);
        EXPECT_GT(countPixels(selected, juce::Colour(WaveformIcon::kSelectedColour)), 0) << shape;
        // A selected icon may contain no pixel of exactly the idle colour. Blended edges are
        // allowed because countPixels needs an exact match.
        EXPECT_EQ(countPixels(selected, juce::Colour(WaveformIcon::kIdleColour)), 0) << shape;
    }

    icon.shape = 3;
    EXPECT_EQ(countPainted(paintAt(icon, 14, 10)), 0);
}

// The click must reach onClick whatever shape is set, and must do nothing when no action is set.
TEST(WaveformIconDrawing, ClickCallsItsActionEvenWithoutAShape)
{
    WaveformIcon icon;
    icon.setSize(14, 10);
    // No onClick is set yet, so the test only needs this call to return.
    icon.mouseDown(mouseEventAt(icon, {3.0f, 3.0f}, {3.0f, 3.0f})); // no action: nothing happens

    int clicks = 0;
    icon.onClick = [&clicks] { ++clicks; };
    // Shape 3 draws nothing but must still take the click.
    icon.shape = 3;
    icon.mouseDown(mouseEventAt(icon, {3.0f, 3.0f}, {3.0f, 3.0f}));
    EXPECT_EQ(clicks, 1);
}

// 1100 x 715 is the design size, and 1200 adds 100 px of width for comparison.
TEST(SeparatorGridDrawing, OnlyTheLongLowerLinesFollowTheWidth)
{
    SeparatorGrid grid;
    const auto full = paintAt(grid, 1100, 715);
    const auto wide = paintAt(grid, 1200, 715);

    // The lower rules end 53 px from the right edge.
    const juce::Colour line(0xffc7c7c7);
    // At width 1100 the rule ends at 1100 - 53 = 1047. That makes x = 1040 part of the rule and x
    // = 1050 clear.
    EXPECT_EQ(full.getPixelAt(1040, 326), line);
    EXPECT_EQ(full.getPixelAt(1050, 326).getAlpha(), 0);
    // At width 1200 the end moves to 1147, so x = 1140 now lies on the rule.
    EXPECT_EQ(wide.getPixelAt(1140, 326), line);
    // A pixel higher up, at y = 200, is the same at both widths. Only the lower rules stretch.
    EXPECT_EQ(wide.getPixelAt(1040, 200), full.getPixelAt(1040, 200));
    EXPECT_EQ(wide.getPixelAt(1100, 59).getAlpha(), 0) << "the upper frames stay where they are";

    // The orange frames behind the two section titles.
    EXPECT_EQ(full.getPixelAt(345, 67).getRed(), 0xff);
    EXPECT_EQ(full.getPixelAt(345, 67).getGreen(), 0x7b);
}

// Each link must paint a substantial part of its area. For ModLink, 80 x 166 is 13280 pixels and
// more than 1000 must be painted.
TEST(LinkDrawings, EachDrawsItsShape)
{
    ModLink modLink;
    StraightLink straight;
    Link2 elbow;
    EXPECT_GT(countPainted(paintAt(modLink, 80, 166)), 1000);
    EXPECT_GT(countPainted(paintAt(straight, 22, 9)), 20);
    EXPECT_GT(countPainted(paintAt(elbow, 51, 9)), 40);
}
} // namespace
} // namespace kav41test
