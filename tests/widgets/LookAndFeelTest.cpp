/*
 * Tests OrvaneLookAndFeel by checking its colour table, its fixed sizes, the fonts it picks and
 * the pixels its draw methods produce. Drawing is checked by running each draw call into a
 * transparent ARGB image and measuring that image with small helpers: render makes the image,
 * inkBounds finds the box of visible pixels, and maxAlpha, strongestPixel and darkestPixel scan a
 * clipped area. expectRgbNear and expectColourNear compare colour channels within a tolerance.
 * Google Test builds a new fixture, and so a new look-and-feel, for each test, so setColour calls
 * in one test do not reach another. Pixel checks allow one to a few pixels of slack because
 * anti-aliasing and glyph rendering blur exact edges.
 */
#include "widgets/OrvaneLookAndFeel.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <functional>

namespace
{
using orvane::OrvaneLookAndFeel;

// Runs draw on a Graphics that targets a new image of the given size and returns that image. The
// caller's lambda decides what is painted, and the image size does not have to match the
// component's size.
juce::Image render(int width, int height, const std::function<void(juce::Graphics&)>& draw)
{
    // The final true clears the image to transparent black, so any pixel with alpha above zero
    // afterwards was painted by draw.
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    draw(g);
    return image;
}

// Bounds of the pixels whose alpha exceeds the threshold (empty when there are none).
juce::Rectangle<int> inkBounds(const juce::Image& image, int alphaThreshold = 40)
{
    // The minimums start at the far edges and the maximums at -1, so the first pixel that passes
    // sets all four; if maxX is still -1 afterwards, no pixel passed.
    int minX = image.getWidth(), minY = image.getHeight(), maxX = -1, maxY = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > alphaThreshold)
            {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }

    // The extents are inclusive: ink in columns 3 to 5 gives a width of 5 - 3 + 1 = 3. An empty
    // Rectangle stands for no ink, and isBlank relies on that.
    return maxX < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

// Returns the highest alpha found in area, or 0 when area does not overlap the image.
int maxAlpha(const juce::Image& image, juce::Rectangle<int> area)
{
    int result = 0;
    // Clipping to the image keeps getPixelAt in range when a test passes a rectangle that extends
    // past the image edge.
    area = area.getIntersection(image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            result = std::max(result, static_cast<int>(image.getPixelAt(x, y).getAlpha()));

    return result;
}

// The colour of the most opaque pixel in an area.
juce::Colour strongestPixel(const juce::Image& image, juce::Rectangle<int> area)
{
    // The search starts from a fully transparent colour and uses a strict greater-than, so the
    // first pixel with the top alpha in row order wins. An area with no visible pixel returns
    // transparent black.
    juce::Colour best(0x00000000);
    area = area.getIntersection(image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt(x, y);

    return best;
}

// A threshold of 0 counts any pixel with alpha of 1 or more as ink, so even faint anti-aliased
// spill makes an image non-blank.
bool isBlank(const juce::Image& image)
{
    return inkBounds(image, 0).isEmpty();
}

// Compares only red, green and blue, so a glyph's colour can be checked while its edge alpha
// varies with coverage; what is appended to each failure message.
void expectRgbNear(juce::Colour actual, juce::uint32 expectedRgb, int tolerance, const std::string& what = {})
{
    const juce::Colour expected(expectedRgb);
    EXPECT_NEAR(actual.getRed(), expected.getRed(), tolerance) << what;
    EXPECT_NEAR(actual.getGreen(), expected.getGreen(), tolerance) << what;
    EXPECT_NEAR(actual.getBlue(), expected.getBlue(), tolerance) << what;
}

// The darkest pixel of an image, by brightness.
juce::Colour darkestPixel(const juce::Image& image, juce::Rectangle<int> area)
{
    // Starting from white, any darker pixel replaces the result, and an area with nothing darker
    // returns white. The tests call this only on areas an opaque fill has covered, where every
    // pixel has a real colour.
    juce::Colour darkest = juce::Colours::white;
    area = area.getIntersection(image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y).getBrightness() < darkest.getBrightness())
                darkest = image.getPixelAt(x, y);

    return darkest;
}

// Checks all four channels, with alpha included, against an 0xAARRGGBB value within the given
// tolerance.
void expectColourNear(juce::Colour actual, juce::uint32 expectedArgb, int tolerance, const std::string& what)
{
    const juce::Colour expected(expectedArgb);
    EXPECT_NEAR(actual.getAlpha(), expected.getAlpha(), tolerance) << what;
    EXPECT_NEAR(actual.getRed(), expected.getRed(), tolerance) << what;
    EXPECT_NEAR(actual.getGreen(), expected.getGreen(), tolerance) << what;
    EXPECT_NEAR(actual.getBlue(), expected.getBlue(), tolerance) << what;
}

// Fixture that holds the look-and-feel under test; each test starts from its default scheme.
class LookAndFeelTest : public ::testing::Test
{
protected:
    // Shared by every check in a test, so a setColour call early in a test affects the draws that
    // follow it.
    OrvaneLookAndFeel lnf;
};

//======================================================================================================================
TEST_F(LookAndFeelTest, ColourSchemeMatchesTheTable)
{
    // One row of the expected scheme: a colour id, its exact ARGB value and a label for failure
    // messages.
    struct Case
    {
        int id;
        juce::uint32 argb;
        const char* name;
    };

    // The match is exact, so changing a scheme colour means changing the matching row here.
    // Several rows expect alpha 0, so those ids resolve to fully transparent.
    const Case cases[] = {
        {juce::PopupMenu::backgroundColourId, 0x00000000, "menu background"},
        {juce::PopupMenu::textColourId, 0xff202020, "menu text"},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xffd2d2d2, "menu highlight"},
        {juce::PopupMenu::highlightedTextColourId, 0xff151515, "menu highlighted text"},
        {juce::PopupMenu::headerTextColourId, 0xff202020, "menu header"},
        {juce::Label::textColourId, 0xff202020, "label text"},
        {juce::Label::textWhenEditingColourId, 0xff202020, "label editing text"},
        {juce::ComboBox::textColourId, 0xffd2d2d2, "combo text"},
        {juce::ComboBox::arrowColourId, 0xffd2d2d2, "combo arrow"},
        {juce::BubbleComponent::backgroundColourId, 0xf2d2d2d2, "bubble background"},
        {juce::BubbleComponent::outlineColourId, 0x73969696, "bubble outline"},
        {juce::TooltipWindow::backgroundColourId, 0xffd2d2d2, "tooltip background"},
        {juce::TooltipWindow::textColourId, 0xff202020, "tooltip text"},
        {juce::TextButton::buttonColourId, 0x80d2d2d2, "button"},
        {juce::TextButton::buttonOnColourId, 0xff3b3b3b, "button on"},
        {juce::TextButton::textColourOffId, 0xff000000, "button text off"},
        {juce::TextButton::textColourOnId, 0xff202020, "button text on"},
        {juce::ToggleButton::textColourId, 0xff202020, "toggle text"},
        {juce::ToggleButton::tickColourId, 0xff202020, "toggle tick"},
        {juce::TextEditor::backgroundColourId, 0x00000000, "editor background"},
        {juce::TextEditor::textColourId, 0xff202020, "editor text"},
        {juce::TextEditor::outlineColourId, 0x00000000, "editor outline"},
        {juce::TextEditor::focusedOutlineColourId, 0x00000000, "editor focused outline"},
        {juce::TextEditor::highlightColourId, 0xffa1a1a1, "editor highlight"},
        {juce::TextEditor::highlightedTextColourId, 0xff181818, "editor highlighted text"},
        {juce::CaretComponent::caretColourId, 0xff535353, "caret"},
        {juce::ScrollBar::thumbColourId, 0xffa1a1a1, "scroll thumb"},
        {juce::ListBox::backgroundColourId, 0x00000000, "list background"},
        {juce::ListBox::textColourId, 0xff202020, "list text"},
        {juce::Slider::thumbColourId, 0xff788593, "slider thumb"},
        {juce::Slider::trackColourId, 0xff35495e, "slider track"},
        {juce::Slider::backgroundColourId, 0xff18191a, "slider background"},
    };

    // The name is streamed into the failure message so a wrong entry can be identified among the
    // thirty-two.
    for (const auto& c : cases)
        EXPECT_EQ(lnf.findColour(c.id).getARGB(), c.argb) << c.name;

    // Ids the scheme leaves alone keep the base dark scheme's value.
    EXPECT_EQ(lnf.findColour(juce::TooltipWindow::outlineColourId),
              juce::LookAndFeel_V4().findColour(juce::TooltipWindow::outlineColourId));
}

// The expected minimum thumb size is twice the bar's thickness in both cases: a bar 10 wide gives
// 20 and a bar 7 high gives 14.
TEST_F(LookAndFeelTest, ConstantOverrides)
{
    // true makes a vertical bar, so its thickness is the width of 10.
    juce::ScrollBar vertical(true);
    vertical.setSize(10, 300);
    EXPECT_EQ(lnf.getMinimumScrollbarThumbSize(vertical), 20);

    juce::ScrollBar horizontal(false);
    horizontal.setSize(200, 7);
    EXPECT_EQ(lnf.getMinimumScrollbarThumbSize(horizontal), 14);

    EXPECT_EQ(lnf.getDefaultMenuBarHeight(), 24);
    EXPECT_EQ(lnf.getPopupMenuBorderSize(), 2);
}

// These overrides must paint nothing at all; isBlank uses threshold 0, so even one faint pixel
// fails the check.
TEST_F(LookAndFeelTest, EmptyOverridesDrawNothing)
{
    juce::ComboBox box;
    box.setSize(100, 24);

    // The box is given the same 100 by 24 size as the image, so anything the method paints would
    // land inside the image.
    EXPECT_TRUE(
        isBlank(render(100, 24, [&](juce::Graphics& g) { lnf.drawComboBox(g, 100, 24, true, 80, 0, 20, 24, box); })));
    EXPECT_TRUE(isBlank(render(100, 24, [&](juce::Graphics& g) { lnf.drawPopupMenuUpDownArrow(g, 100, 24, true); })));
    EXPECT_TRUE(isBlank(
        render(100, 24, [&](juce::Graphics& g) { lnf.drawResizableFrame(g, 100, 24, juce::BorderSize<int>(4)); })));
}

//======================================================================================================================
TEST_F(LookAndFeelTest, TypefaceForFontPicksAnEmbeddedFaceByStyle)
{
    // Both faces are fetched without an instance, and the checks below compare pointers, so the
    // test pins object identity and not just equal faces.
    const auto regular = OrvaneLookAndFeel::getRegularTypeface();
    const auto bold = OrvaneLookAndFeel::getBoldTypeface();
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    // The regular and bold faces must be different objects, or the style cases below could not
    // tell them apart.
    EXPECT_NE(regular, bold);

    struct Case
    {
        juce::Font font;
        bool expectBold;
        const char* name;
    };

    // Only bold without italic or underline maps to the bold face; the family name, default or
    // "Arial", does not change the choice.
    const Case cases[] = {
        {juce::Font(14.0f), false, "default plain"},
        {juce::Font(14.0f, juce::Font::bold), true, "default bold"},
        {juce::Font("Arial", 14.0f, juce::Font::bold), true, "other name, bold"},
        {juce::Font("Arial", 14.0f, juce::Font::bold | juce::Font::italic), false, "bold italic"},
        {juce::Font("Arial", 14.0f, juce::Font::bold | juce::Font::underlined), false, "bold underlined"},
        {juce::Font("Arial", 14.0f, juce::Font::italic), false, "italic"},
    };

    // The expected pointer comes from the static getters, so the faces returned for fonts are the
    // same objects.
    for (const auto& c : cases)
        EXPECT_EQ(lnf.getTypefaceForFont(c.font), c.expectBold ? bold : regular) << c.name;

    // The knob's tag goes to the ordinary system lookup, whatever its style.
    for (int style : {juce::Font::plain, juce::Font::bold})
    {
        // Both plain and bold are tried so the check holds whatever the style of the knob font.
        const auto knobFace = lnf.getTypefaceForFont(juce::Font("OrvaneKnob", 12.0f, style));
        EXPECT_NE(knobFace, regular);
        EXPECT_NE(knobFace, bold);
    }

    // One object per process, whichever instance asks.
    OrvaneLookAndFeel other;
    EXPECT_EQ(other.getTypefaceForFont(juce::Font(10.0f)), regular);
}

// getCjkFontNameFor returns a family name chosen by the first character that falls in a Japanese,
// Korean or Chinese range, and an empty string when there is none. The cases sit at range edges
// and mix scripts to show that order decides.
TEST_F(LookAndFeelTest, CjkFontNameIsDecidedByTheFirstCjkCodePoint)
{
    struct Case
    {
        const char* utf8;
        const char* expected;
    };

    // The inputs are raw UTF-8 byte escapes, and the trailing comments name the code point each
    // one encodes.
    const Case cases[] = {
        {"Preset \xe3\x81\x82", "Hiragino Sans"},            // Latin, then hiragana
        {"\xe3\x82\xa2", "Hiragino Sans"},                   // katakana U+30A2
        {"\xe3\x87\xb0", "Hiragino Sans"},                   // katakana extension U+31F0
        {"\xed\x95\x9c\xe6\xbc\xa2", "Apple SD Gothic Neo"}, // Hangul syllable before a Han ideograph
        {"\xe1\x84\x80", "Apple SD Gothic Neo"},             // Hangul Jamo U+1100
        {"\xe3\x84\xb1", "Apple SD Gothic Neo"},             // compatibility Jamo U+3131
        {"\xe6\xbc\xa2\xe3\x81\x82", "PingFang SC"},         // Han ideograph, kana after it
        {"\xe3\x90\x80", "PingFang SC"},                     // extension A U+3400
        {"\xef\xa4\x80", "PingFang SC"},                     // compatibility ideograph U+F900
        {"\xf0\xa0\x80\x80", "PingFang SC"},                 // extension B U+20000
        {"\xf0\xb2\x8e\xaf", "PingFang SC"},                 // U+323AF, last of the range
        {"\xf0\xb2\x8e\xb0", ""},                            // U+323B0, just past it
        {"\xe3\x80\x82", ""},                                // CJK punctuation U+3002 is no script
        {"", ""},
        {"Plain ASCII 123", ""},
        {"caf\xc3\xa9", ""},
    };

    // fromUTF8 turns the bytes into code points before the call; the raw bytes are streamed into
    // the failure message.
    for (const auto& c : cases)
        EXPECT_EQ(OrvaneLookAndFeel::getCjkFontNameFor(juce::String::fromUTF8(c.utf8)), juce::String(c.expected))
            << c.utf8;
}

// Label fonts depend on the component name and the text. "pluginName" gets bold at 27, text with
// CJK characters keeps the label's own font metrics, "ignoreFont" returns the label's font as it
// is, and any other name gets an embedded face.
TEST_F(LookAndFeelTest, LabelFontRules)
{
    const auto regular = OrvaneLookAndFeel::getRegularTypeface();
    const auto bold = OrvaneLookAndFeel::getBoldTypeface();

    {
        // The label is constructed with name "pluginName"; that name, not the text, selects the
        // 27-pixel bold font with 0.01 kerning.
        juce::Label label("pluginName", "KAV-41");
        const auto font = lnf.getLabelFont(label);
        EXPECT_EQ(font.getTypefacePtr(), bold);
        EXPECT_FLOAT_EQ(font.getHeight(), 27.0f);
        EXPECT_FLOAT_EQ(font.getExtraKerningFactor(), 0.01f);
    }

    {
        // A CJK text wins over the name rules: the label's own height, scale and kerning are kept.
        juce::Label label("pluginName", juce::String::fromUTF8("KAV \xe6\xbc\xa2"));
        // Each checked property differs from what the name rule would give (27, scale 1, kerning
        // 0.01), so the result shows which rule ran.
        label.setFont(juce::Font(15.0f).withHorizontalScale(0.9f).withExtraKerningFactor(0.05f));
        const auto font = lnf.getLabelFont(label);
        EXPECT_FLOAT_EQ(font.getHeight(), 15.0f);
        EXPECT_FLOAT_EQ(font.getHorizontalScale(), 0.9f);
        EXPECT_FLOAT_EQ(font.getExtraKerningFactor(), 0.05f);
    }

    {
        // An italic Courier font that the embedded faces would not produce, so any replacement
        // shows in the checks below.
        const juce::Font own("Courier", 13.0f, juce::Font::italic);
        juce::Label label("ignoreFont", "Text");
        label.setFont(own);
        // The whole Font must compare equal, and the family name check confirms the face was not
        // swapped for an embedded one.
        EXPECT_EQ(lnf.getLabelFont(label), own);
        EXPECT_EQ(lnf.getLabelFont(label).getTypefaceName(), "Courier");
    }

    {
        // Ordinary labels: an embedded face at the same height in points; italic and kerning are not carried.
        juce::Label label("caption", "Volume");
        // Bold Arial at 20 with 0.2 kerning: the result must be the bold embedded face at the same
        // height in points, with the kerning dropped to 0.
        const juce::Font own = juce::Font("Arial", 20.0f, juce::Font::bold).withExtraKerningFactor(0.2f);
        label.setFont(own);
        const auto font = lnf.getLabelFont(label);
        EXPECT_EQ(font.getTypefacePtr(), bold);
        EXPECT_NEAR(font.getHeightInPoints(), own.getHeightInPoints(), 1.0e-3);
        EXPECT_FLOAT_EQ(font.getExtraKerningFactor(), 0.0f);

        // Bold with italic falls back to the regular face, the same rule getTypefaceForFont
        // follows.
        label.setFont(juce::Font(12.0f, juce::Font::bold | juce::Font::italic));
        EXPECT_EQ(lnf.getLabelFont(label).getTypefacePtr(), regular);
    }
}

//======================================================================================================================
TEST_F(LookAndFeelTest, ButtonBackgroundColours)
{
    // Button state flags and the fill and outline colours expected at two sample pixels.
    struct Case
    {
        bool enabled, highlighted, down;
        juce::uint32 fill, outline;
        const char* name;
    };

    // Background 0xff808080; the outline colour is set to 0xff646464 so that "down" (darker by 0.2) shows.
    const Case cases[] = {
        {true, false, false, 0xe6808080, 0xff646464, "normal"},
        {true, true, false, 0xe66f6f6f, 0xff646464, "highlighted"},
        {true, false, true, 0xe6808080, 0xff535353, "down"},
        {false, false, false, 0x80808080, 0xff646464, "disabled"},
    };

    // The outline is expected in this colour, so drawButtonBackground takes its outline from
    // textColourOffId. When down it darkens by 0.2: 0x64 (100) times 1 / 1.2 gives 83, which is
    // 0x53.
    lnf.setColour(juce::TextButton::textColourOffId, juce::Colour(0xff646464));

    for (const auto& c : cases)
    {
        // A fresh button for each case, so the enabled state does not carry from one row to the
        // next. Enabled fills are expected with alpha 0xe6 and the disabled fill with 0x80.
        juce::TextButton button("b");
        button.setSize(60, 24);
        button.setEnabled(c.enabled);

        const auto image =
            render(60, 24,
                   [&](juce::Graphics& g)
                   { lnf.drawButtonBackground(g, button, juce::Colour(0xff808080), c.highlighted, c.down); });

        // (30, 12) is the centre of the 60 by 24 button, far from the outline and the rounded
        // corners.
        expectColourNear(image.getPixelAt(30, 12), c.fill, 2, std::string(c.name) + " fill");
        // The 1-pixel outline straddles x = 0.5 and so covers column 0 entirely.
        expectColourNear(image.getPixelAt(0, 12), c.outline, 2, std::string(c.name) + " outline");
    }
}

// Checks corner rounding, square corners on connected edges, and that very thin or empty buttons
// paint nothing.
TEST_F(LookAndFeelTest, ButtonBackgroundCornersAndDegenerateSizes)
{
    juce::TextButton button("b");
    button.setSize(60, 24);

    const auto roundCorners = render(
        60, 24, [&](juce::Graphics& g) { lnf.drawButtonBackground(g, button, juce::Colours::grey, false, false); });
    // The rounded corner leaves the extreme corner pixels nearly clear (alpha under 40).
    EXPECT_LT(roundCorners.getPixelAt(0, 0).getAlpha(), 40);
    EXPECT_LT(roundCorners.getPixelAt(59, 23).getAlpha(), 40);

    // Connected on the left: the left corners are square, the right ones stay round.
    button.setConnectedEdges(juce::Button::ConnectedOnLeft);
    const auto leftSquare = render(
        60, 24, [&](juce::Graphics& g) { lnf.drawButtonBackground(g, button, juce::Colours::grey, false, false); });
    // With the left edge connected, the top-left pixel is almost opaque, while the top-right
    // corner stays round and clear.
    EXPECT_GT(leftSquare.getPixelAt(0, 0).getAlpha(), 200);
    EXPECT_GT(leftSquare.getPixelAt(0, 23).getAlpha(), 40);
    EXPECT_LT(leftSquare.getPixelAt(59, 0).getAlpha(), 40);

    // These sizes must paint nothing. The image stays 60 by 24 while the button shrinks, so
    // drawing based on the button's size is what is tested, and any stray paint would still show.
    for (const auto& size : {juce::Point<int>(1, 24), juce::Point<int>(60, 1), juce::Point<int>(0, 0)})
    {
        button.setSize(size.x, size.y);
        EXPECT_TRUE(isBlank(render(
            60, 24, [&](juce::Graphics& g) { lnf.drawButtonBackground(g, button, juce::Colours::grey, true, true); })))
            << size.toString();
    }
}

TEST_F(LookAndFeelTest, ButtonTextUsesTheOnColourWhateverTheToggleState)
{
    juce::TextButton tall;
    // A height of 80 still gives a 16-pixel regular font, so the text size does not follow the
    // button height.
    const juce::Font font = lnf.getTextButtonFont(tall, 80);
    EXPECT_EQ(font.getTypefacePtr(), OrvaneLookAndFeel::getRegularTypeface());
    EXPECT_FLOAT_EQ(font.getHeight(), 16.0f);

    for (bool enabled : {true, false})
    {
        // A fresh button for each pass. The toggle state is off, yet the red on colour is
        // expected, so textColourOffId (blue) must never appear.
        juce::TextButton button("HHHH");
        button.setSize(120, 30);
        button.setToggleState(false, juce::dontSendNotification);
        button.setEnabled(enabled);
        button.setColour(juce::TextButton::textColourOnId, juce::Colour(0xffff0000));
        button.setColour(juce::TextButton::textColourOffId, juce::Colour(0xff0000ff));

        const auto image = render(120, 30, [&](juce::Graphics& g) { lnf.drawButtonText(g, button, false, false); });
        // The most opaque pixel lies in a glyph stem, where the colour is least affected by
        // anti-aliasing.
        const auto ink = strongestPixel(image, image.getBounds());
        EXPECT_GT(ink.getRed(), 200);
        EXPECT_LT(ink.getBlue(), 50);
        // A disabled button draws its text at about half alpha, 255 down to 128.
        EXPECT_NEAR(ink.getAlpha(), enabled ? 255 : 128, 3);

        // Centred horizontally, inside the indents (min(16, 30/8 + 2) = 5 left and right).
        const auto bounds = inkBounds(image);
        ASSERT_FALSE(bounds.isEmpty());
        // 60 is the centre of the 120-wide image, with 3 pixels of slack for glyph side bearings.
        EXPECT_NEAR(bounds.getCentreX(), 60, 3);
        EXPECT_GE(bounds.getX(), 5);
    }
}

TEST_F(LookAndFeelTest, ToggleButtonLayout)
{
    // Per button height: the expected tick box width and the x where the text begins.
    struct Case
    {
        int height;
        float tickWidth;
        int textX;
    };

    // Height 40: font size 14, tick 15.4 at y = 12.3, text from 20; height 12: font size 9, tick 9.9, text from 14.
    const Case cases[] = {{40, 15.4f, 20}, {12, 9.9f, 14}};

    for (const auto& c : cases)
    {
        for (bool ticked : {false, true})
        {
            juce::ToggleButton button("MMMMM");
            // The button uses lnf for its own lookups while it draws; the call at the end of the
            // loop clears it before the button is destroyed.
            button.setLookAndFeel(&lnf);
            button.setSize(200, c.height);
            button.setToggleState(ticked, juce::dontSendNotification);

            const auto image =
                render(200, c.height, [&](juce::Graphics& g) { lnf.drawToggleButton(g, button, false, false); });

            // The ring diameter is 0.7 of the tick width: 15.4 gives 10.78 and 9.9 gives 6.93.
            const float diameter = 0.7f * c.tickWidth;
            const float boxX = 2.0f;
            // For height 40: (40 - 15.4) / 2 = 12.3, minus 0.5 gives 11.8, plus (15.4 - 10.78) / 2
            // = 2.31 gives 14.11, plus 1 gives about 15.11 for the ring's top.
            const float boxY =
                (static_cast<float>(c.height) - c.tickWidth) * 0.5f - 0.5f + (c.tickWidth - diameter) * 0.5f + 1.0f;
            const auto circle = juce::Rectangle<float>(boxX, boxY, diameter, diameter);

            // Tick box: a ring (in the toggle text colour) at its place, nothing between it and the text.
            const auto tickInk = inkBounds(image.getClippedImage({0, 0, c.textX - 1, c.height}));
            // The 1-pixel ring reaches half a pixel beyond the circle's box.
            EXPECT_NEAR(tickInk.getX(), circle.getX() - 0.5f, 1.0) << c.height;
            // The ring's top edge is checked like its left edge, half a pixel above the circle's
            // box, within 1 pixel.
            EXPECT_NEAR(tickInk.getY(), circle.getY() - 0.5f, 1.0) << c.height;
            // The right edge gets 1.5 pixels of slack because the half-pixel spill and rounding
            // both push it outward.
            EXPECT_NEAR(tickInk.getRight(), circle.getRight(), 1.5) << c.height;
            // The ring must end before the text column so the two never overlap.
            EXPECT_LE(tickInk.getRight(), c.textX - 1) << c.height;

            // The centre of the ring is filled only when ticked (the dot needs a diameter above 6).
            const auto centre = circle.getCentre().toInt();
            // Only the height-40 case (diameter 10.78) checks the centre; at height 12 the
            // diameter is 6.93, too small for a reliable centre test.
            if (diameter > 8.0f)
            {
                EXPECT_EQ(image.getPixelAt(centre.x, centre.y).getAlpha() > 128, ticked) << c.height;
            }

            // Everything from textX to the right edge is treated as text.
            const auto textInk = inkBounds(image.getClippedImage({c.textX, 0, 200 - c.textX, c.height}));
            EXPECT_FALSE(textInk.isEmpty()) << c.height;
            // The text colour must match the scheme's toggle text colour, 0xff202020.
            expectRgbNear(strongestPixel(image, {c.textX, 0, 200 - c.textX, c.height}), 0xff202020, 3);
            // Clears the look-and-feel before the button goes out of scope, because lnf belongs to
            // the fixture.
            button.setLookAndFeel(nullptr);
        }
    }
}

// A disabled toggle's text is drawn at half alpha, and the text height stays the same whatever the
// button height.
TEST_F(LookAndFeelTest, DisabledToggleTextIsHalfOpaqueAndFontHeightIsFixed)
{
    juce::ToggleButton button("MMMMM");
    button.setSize(200, 40);
    button.setEnabled(false);

    const auto image = render(200, 40, [&](juce::Graphics& g) { lnf.drawToggleButton(g, button, false, false); });
    // The area from x = 20 rightwards holds only text, so its peak alpha shows the disabled text
    // opacity of about 128.
    EXPECT_NEAR(maxAlpha(image, {20, 0, 180, 40}), 128, 3);

    // Text height 16 whatever the button height: the glyphs of a 24 and of a 60 pixel button are as tall.
    auto textHeightFor = [&](int height)
    {
        // "HHH" has flat tops and bottoms and no descenders, so its ink height equals the cap
        // height.
        juce::ToggleButton b("HHH");
        b.setSize(200, height);
        const auto img = render(200, height, [&](juce::Graphics& g) { lnf.drawToggleButton(g, b, false, false); });
        // The clip starts at x = 30 so the tick box is left out of the measured height.
        return inkBounds(img.getClippedImage({30, 0, 170, height})).getHeight();
    };
    EXPECT_EQ(textHeightFor(24), textHeightFor(60));
}

TEST_F(LookAndFeelTest, TickBoxGeometry)
{
    juce::ToggleButton owner;
    owner.setColour(juce::ToggleButton::textColourId, juce::Colours::red); // the box ignores the component's colour

    // Draws a w by w tick box at (10, 10) into a 40 by 40 image, enabled and not highlighted or
    // down.
    auto draw = [&](float w, bool ticked)
    {
        return render(40, 40,
                      [&](juce::Graphics& g)
                      { lnf.drawTickBox(g, owner, 10.0f, 10.0f, w, w, ticked, true, false, false); });
    };

    // Each state is rendered separately so the two images can be compared.
    const auto unticked = draw(20.0f, false);
    const auto ticked = draw(20.0f, true);

    // d = 14, box at (8, 13.5); the 1-pixel ring reaches half a pixel beyond it.
    const auto ring = inkBounds(unticked);
    // Allows 1 pixel of slack around the half-pixel position given in the comment above.
    EXPECT_NEAR(ring.getX(), 7.5, 1);
    EXPECT_NEAR(ring.getY(), 13, 1);
    EXPECT_NEAR(ring.getWidth(), 15, 2);
    // The ring is 0xff202020 even though the owner's text colour was set to red, so the colour
    // comes from the look-and-feel.
    expectRgbNear(strongestPixel(unticked, unticked.getBounds()), 0xff202020, 3);

    // The dot (size 8 at (11, 16.5)) fills the centre only when ticked.
    EXPECT_LT(unticked.getPixelAt(15, 20).getAlpha(), 10);
    // (15, 20) lies inside the 8-pixel dot, so a ticked box must be almost opaque there.
    EXPECT_GT(ticked.getPixelAt(15, 20).getAlpha(), 240);

    // Width 8: circle 5.6, dot of size 0, so ticked and unticked look the same.
    const auto small = draw(8.0f, true);
    const auto smallUnticked = draw(8.0f, false);
    // The two images must match pixel for pixel. ASSERT stops at the first mismatch instead of
    // reporting up to 1600 failures.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(small.getPixelAt(x, y), smallUnticked.getPixelAt(x, y)) << x << "," << y;
}

//======================================================================================================================
TEST_F(LookAndFeelTest, PopupMenuBackground)
{
    // The background is checked at the centre and near the bottom-left, away from the outline.
    const auto image = render(100, 50, [&](juce::Graphics& g) { lnf.drawPopupMenuBackground(g, 100, 50); });
    // The scheme's menu background id is transparent, yet the fill is opaque 0xffd2d2d2, so this
    // method does not paint with that id.
    EXPECT_EQ(image.getPixelAt(50, 25).getARGB(), 0xffd2d2d2u);
    EXPECT_EQ(image.getPixelAt(5, 40).getARGB(), 0xffd2d2d2u);

    // The outline is a darker grey blended over the edge; the corners stay partly clear.
    const auto edge = image.getPixelAt(50, 0);
    // The top edge pixel is darker than the fill because the outline is drawn over it.
    EXPECT_LT(edge.getRed(), 0xd2);
    // A rounded corner leaves the corner pixel partly clear.
    EXPECT_LT(image.getPixelAt(0, 0).getAlpha(), 255);

    // Menu text uses the regular embedded face at 16 with 0.01 kerning.
    const auto font = lnf.getPopupMenuFont();
    EXPECT_EQ(font.getTypefacePtr(), OrvaneLookAndFeel::getRegularTypeface());
    EXPECT_FLOAT_EQ(font.getHeight(), 16.0f);
    EXPECT_FLOAT_EQ(font.getExtraKerningFactor(), 0.01f);
}

TEST_F(LookAndFeelTest, PopupMenuSeparatorLine)
{
    struct Case
    {
        int height, lineY;
    };

    // The line sits at round(h / 2 - 0.5) with ties to even: 24 -> 12, 25 -> 12, 10 -> 4 (4.5 rounds to 4).
    const Case cases[] = {{24, 12}, {25, 12}, {10, 4}, {1, 0}};

    for (const auto& c : cases)
    {
        // Passing true for the separator flag makes the text "ignored" irrelevant; only the line
        // is drawn.
        const auto image = render(200, c.height,
                                  [&](juce::Graphics& g) {
                                      lnf.drawPopupMenuItem(g, {0, 0, 200, c.height}, true, true, false, false, false,
                                                            "ignored", {}, nullptr, nullptr);
                                  });

        // With threshold 0, the only ink allowed is one row from x 5 to 194, with nothing spilling
        // into the rows next to it.
        EXPECT_EQ(inkBounds(image, 0), juce::Rectangle<int>(5, c.lineY, 190, 1)) << c.height;
        // The line is the text colour at alpha 0x4c, within 4 per channel.
        expectColourNear(image.getPixelAt(100, c.lineY), 0x4c202020, 4, "line colour");
    }
}

TEST_F(LookAndFeelTest, PopupMenuItemHighlightTickAndText)
{
    constexpr int w = 200, h = 24;
    // Draws a non-separator item with the fixed text "MMMM"; icon, text colour and shortcut are
    // optional.
    auto draw = [&](bool active, bool highlighted, bool ticked, bool subMenu, const juce::Drawable* icon = nullptr,
                    const juce::Colour* colour = nullptr, const juce::String& shortcut = {})
    {
        return render(w, h,
                      [&](juce::Graphics& g)
                      {
                          lnf.drawPopupMenuItem(g, {0, 0, w, h}, false, active, highlighted, ticked, subMenu, "MMMM",
                                                shortcut, icon, colour);
                      });
    };

    // Highlight: (5, 3) to (195, 21) at 0xffc6c6c6, full strength even for an inactive item, whose text is at 30 %.
    for (bool active : {true, false})
    {
        // Active and inactive items must both get the full-strength highlight.
        const auto image = draw(active, true, false, false);
        EXPECT_EQ(image.getPixelAt(150, 12).getARGB(), 0xffc6c6c6u);
        EXPECT_EQ(image.getPixelAt(7, 5).getARGB(), 0xffc6c6c6u);
        // (3, 12) and (100, 1) lie outside the highlight's inset, so they stay clear.
        EXPECT_LT(image.getPixelAt(3, 12).getAlpha(), 10);
        EXPECT_LT(image.getPixelAt(100, 1).getAlpha(), 10);
    }

    {
        // An inactive, unhighlighted item shows only its text, at 30 percent alpha: 0.3 times 255
        // is 76.5, hence 77 with 3 of slack.
        const auto image = draw(false, false, false, false);
        EXPECT_NEAR(maxAlpha(image, image.getBounds()), 77, 3);
        expectRgbNear(strongestPixel(image, image.getBounds()), 0xff202020, 4);
    }

    // Text starts at x1 + m + 7 = 1 + 22 + 7 = 30; a ticked item has its dot at (0.5 * 20 + 4, 0.5 * 20 - 2), 6 x 6.
    {
        // The first glyph starts between 30 and 33; the slack covers the glyph's side bearing.
        const auto plain = draw(true, false, false, false);
        EXPECT_GE(inkBounds(plain).getX(), 30);
        EXPECT_LE(inkBounds(plain).getX(), 33);

        const auto ticked = draw(true, false, true, false);
        // The clip ends at 29, before the text, so only the dot is measured.
        const auto dot = inkBounds(ticked.getClippedImage({0, 0, 29, h}));
        EXPECT_NEAR(dot.getX(), 14, 1);
        EXPECT_NEAR(dot.getY(), 8, 1);
        EXPECT_NEAR(dot.getWidth(), 6, 1);
        expectRgbNear(strongestPixel(ticked, dot), 0xff202020, 3);
    }

    // An icon replaces the tick: a red square drawn within (9, 5, 14, 14), centred and never enlarged.
    {
        // A 10 by 10 red square, smaller than the 14 by 14 icon area, so it must not be scaled up.
        juce::DrawableRectangle icon;
        icon.setRectangle(juce::Parallelogram<float>(juce::Rectangle<float>(0.0f, 0.0f, 10.0f, 10.0f)));
        icon.setFill(juce::Colours::red);

        const auto image = draw(true, false, true, false, &icon);
        const auto iconInk = inkBounds(image.getClippedImage({0, 0, 29, h}));
        // Centring gives 9 + (14 - 10) / 2 = 11 and 5 + (14 - 10) / 2 = 7, hence (11, 7, 10, 10).
        EXPECT_EQ(iconInk, juce::Rectangle<int>(11, 7, 10, 10));
        // (16, 12) is inside the square, where the colour is pure red with no blending.
        EXPECT_EQ(image.getPixelAt(16, 12).getARGB(), 0xffff0000u);
    }

    // A given text colour wins; a highlighted item uses the highlighted text colour.
    {
        const juce::Colour blue(0xff0000ff);
        // A colour passed for an item wins over the scheme's text colour.
        const auto image = draw(true, false, false, false, nullptr, &blue);
        expectRgbNear(strongestPixel(image, image.getBounds()), 0xff0000ff, 3);

        const auto highlighted = draw(true, true, false, false, nullptr, &blue);
        // Inside the highlight the darkest pixel is a glyph core; 0xff151515 is the scheme's
        // highlighted text colour, used in place of blue.
        expectRgbNear(darkestPixel(highlighted, {30, 4, 90, 16}), 0xff151515, 12);
    }

    // Submenu arrow at the right: a triangle of height 0.65 x ascent whose left edge is at x1 + W - aw - 5.
    {
        // The last flag asks for the submenu arrow; the arrow size depends on the menu font's
        // ascent.
        const auto image = draw(true, false, false, true);
        const auto ascent = lnf.getPopupMenuFont().getAscent();
        const float a = 0.65f * ascent;
        // ax is the expected left edge of the arrow in image coordinates, using the formula in the
        // comment above.
        const int ax = 1 + 198 - static_cast<int>(a) - 5;
        // The clip starts at x = 150 to leave out the text, so 150 is added back to compare in
        // image coordinates.
        const auto arrow = inkBounds(image.getClippedImage({150, 0, 50, h}));
        EXPECT_NEAR(arrow.getX() + 150, ax, 1);
        EXPECT_NEAR(arrow.getWidth(), 0.6f * a, 1.5f);
        EXPECT_NEAR(arrow.getHeight(), a, 1.5f);
        EXPECT_NEAR(arrow.getCentreY(), 12, 1);
    }

    // A shortcut is drawn right-aligned, ending 9 pixels before the item's right edge.
    {
        // Expected right edge: 1 + 22 + 7 + (198 - 22 - 9) = 197, with 3 pixels of slack, so 194
        // to 197.
        const auto image = draw(true, false, false, false, nullptr, nullptr, "Ctrl+C");
        const auto ink = inkBounds(image);
        EXPECT_LE(ink.getRight(), 1 + 22 + 7 + (198 - 22 - 9));
        EXPECT_GE(ink.getRight(), 1 + 22 + 7 + (198 - 22 - 9) - 3);
    }
}

TEST_F(LookAndFeelTest, PopupMenuSectionHeader)
{
    // A 200 by 30 area for the header text "HEADER".
    const auto image = render(200, 30,
                              [&](juce::Graphics& g) {
                                  lnf.drawPopupMenuSectionHeader(g, {0, 0, 200, 30}, "HEADER");
                              });
    const auto ink = inkBounds(image);
    ASSERT_FALSE(ink.isEmpty());
    // The header text starts between x 12 and 14.
    EXPECT_GE(ink.getX(), 12);
    EXPECT_LE(ink.getX(), 14);
    EXPECT_LE(ink.getBottom(), 24); // bottom-justified in the top 80 % (24 pixels)
    EXPECT_GE(ink.getBottom(), 19);
    expectRgbNear(strongestPixel(image, ink), 0xff202020, 3);
}

// Menu parent rules: a component named "MaterialSwitch" attaches its menu to the fourth ancestor,
// or to the highest one when fewer exist. Any other target attaches to its parent, and a target
// without a parent, or no target at all, keeps the options' own parent.
TEST_F(LookAndFeelTest, MenusAttachToTheTargetsParentOrTheSwitchsFourthAncestor)
{
    // addChildComponent builds the hierarchy without making the children visible; only the parent
    // links matter here.
    juce::Component editor, level1, level2, level3, elsewhere;
    editor.addChildComponent(level1);
    level1.addChildComponent(level2);
    level2.addChildComponent(level3);

    // The name passed to the constructor is the component name, which selects the MaterialSwitch
    // rule.
    juce::ComboBox materialSwitch("MaterialSwitch"), plain("Other");
    level3.addChildComponent(materialSwitch);
    level3.addChildComponent(plain);

    auto parentFor = [&](juce::Component* target)
    {
        // elsewhere is the fallback parent the options carry when no rule applies.
        auto options = juce::PopupMenu::Options().withParentComponent(&elsewhere);
        if (target != nullptr)
            options = options.withTargetComponent(target);
        return lnf.getParentComponentForMenuOptions(options);
    };

    // From materialSwitch the chain runs level3, level2, level1, editor, so the fourth ancestor is
    // editor.
    EXPECT_EQ(parentFor(&materialSwitch), &editor);
    EXPECT_EQ(parentFor(&plain), &level3);
    EXPECT_EQ(parentFor(nullptr), &elsewhere);

    juce::Component orphan("MaterialSwitch"), holder, top;
    // Without any parent, even a "MaterialSwitch" falls back to the options' parent.
    EXPECT_EQ(parentFor(&orphan), &elsewhere);

    holder.addChildComponent(orphan);
    // With one ancestor, that ancestor is used.
    EXPECT_EQ(parentFor(&orphan), &holder);

    top.addChildComponent(holder);
    EXPECT_EQ(parentFor(&orphan), &top); // a grandparent with no further ancestor

    juce::Component lonely("Other");
    // A named component with no parent also keeps the options' parent.
    EXPECT_EQ(parentFor(&lonely), &elsewhere);
}

//======================================================================================================================
TEST_F(LookAndFeelTest, ComboBoxFontTextPlacementAndMenuOptions)
{
    // The font height depends on the combo box name: "Type", names ending in "Type" and
    // "MaterialSwitch" get 16, while "type", "" and "Types" get 14, so the check is case-sensitive
    // and needs the exact ending. Only "NoiseType" allows two menu columns.
    struct Case
    {
        const char* name;
        float height;
        int columns;
    };

    const Case cases[] = {
        {"Type", 16.0f, 1},      {"type", 14.0f, 1},           {"", 14.0f, 1},      {"SpringType", 16.0f, 1},
        {"NoiseType", 16.0f, 2}, {"MaterialSwitch", 16.0f, 1}, {"Types", 14.0f, 1},
    };

    for (const auto& c : cases)
    {
        juce::ComboBox box(c.name);
        // Attached for the label and menu calls; it is cleared at the end of the loop before the
        // box is destroyed.
        box.setLookAndFeel(&lnf);
        box.setSize(100, 24);
        box.addItem("One", 1);
        box.addItem("Two", 2);
        // Item 2 is selected, yet the options below expect 0 for the initially selected id and the
        // item that must be visible.
        box.setSelectedId(2, juce::dontSendNotification);

        const auto font = lnf.getComboBoxFont(box);
        EXPECT_FLOAT_EQ(font.getHeight(), c.height) << c.name;
        EXPECT_FLOAT_EQ(font.getExtraKerningFactor(), 0.01f) << c.name;
        EXPECT_EQ(font.getTypefacePtr(), OrvaneLookAndFeel::getRegularTypeface()) << c.name;

        juce::Label label;
        // For a 100 by 24 box the text label goes at (1, 1, 100, 22), with the label font at the
        // same height as getComboBoxFont.
        lnf.positionComboBoxText(box, label);
        EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(1, 1, 100, 22)) << c.name;
        EXPECT_FLOAT_EQ(label.getFont().getHeight(), c.height) << c.name;

        // The menu options target the box, are at least as wide as it (100), and use 22-pixel
        // items.
        const auto options = lnf.getOptionsForComboBoxPopupMenu(box, label);
        EXPECT_EQ(options.getTargetComponent(), &box) << c.name;
        EXPECT_EQ(options.getMinimumWidth(), 100) << c.name;
        EXPECT_EQ(options.getMaximumNumColumns(), c.columns) << c.name;
        EXPECT_EQ(options.getStandardItemHeight(), 22) << c.name;
        EXPECT_EQ(options.getItemThatMustBeVisible(), 0) << c.name;
        EXPECT_EQ(options.getInitiallySelectedItemId(), 0) << c.name;

        box.setLookAndFeel(nullptr);
    }
}

TEST_F(LookAndFeelTest, SliderPopupFontIsAPlainDefaultFont)
{
    juce::Slider slider;
    // Unlike the other fonts, the slider popup uses the platform default sans-serif at 14, plain,
    // not an embedded face.
    const auto font = lnf.getSliderPopupFont(slider);
    EXPECT_FLOAT_EQ(font.getHeight(), 14.0f);
    EXPECT_EQ(font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ(font.getStyleFlags(), juce::Font::plain);
    EXPECT_FLOAT_EQ(font.getExtraKerningFactor(), 0.01f);
}

//======================================================================================================================
TEST_F(LookAndFeelTest, TooltipBoundsFollowThePointer)
{
    // A 1000 by 800 area whose centre is (500, 400); placement depends on which side of the centre
    // the pointer is.
    const juce::Rectangle<int> area(0, 0, 1000, 800);
    const juce::String tip("Tooltip text");

    struct Case
    {
        juce::Point<int> pointer;
        bool leftOfPointer, abovePointer;
    };

    const Case cases[] = {
        {{100, 100}, false, false}, {{700, 100}, true, false},  {{100, 700}, false, true},
        {{700, 700}, true, true},   {{500, 400}, false, false}, // the centre itself counts as left and above
    };

    for (const auto& c : cases)
    {
        // A pointer in the left half puts the tooltip 24 to its right, otherwise its right edge is
        // 12 to the left; a pointer in the top half puts it 6 below, otherwise its bottom is 6
        // above.
        const auto r = lnf.getTooltipBounds(tip, c.pointer, area);
        if (c.leftOfPointer)
            EXPECT_EQ(r.getRight(), c.pointer.x - 12) << c.pointer.toString();
        else
            EXPECT_EQ(r.getX(), c.pointer.x + 24) << c.pointer.toString();

        if (c.abovePointer)
            EXPECT_EQ(r.getBottom(), c.pointer.y - 6) << c.pointer.toString();
        else
            EXPECT_EQ(r.getY(), c.pointer.y + 6) << c.pointer.toString();
    }

    // The size is the text layout plus 18 by 9; long texts are balanced onto lines of at most 400 pixels.
    const auto small = lnf.getTooltipBounds(tip, {100, 100}, area);
    // The short tip fits on one line: wider than 58 but less than 39 high.
    EXPECT_GT(small.getWidth(), 18 + 40);
    EXPECT_LT(small.getHeight(), 9 + 30);

    // 60 repeats of "word " make 300 characters, far more than fits on one 400-pixel line.
    const juce::String longTip = juce::String::repeatedString("word ", 60);
    const auto big = lnf.getTooltipBounds(longTip, {100, 100}, area);
    // The width is capped at 400 plus the 18 of padding, so the text wraps and the box grows
    // taller.
    EXPECT_LE(big.getWidth(), 400 + 18);
    EXPECT_GT(big.getHeight(), 3 * small.getHeight() / 2);

    // Wider than the area: cut to the area's width and placed at its left edge, on either side of the centre.
    const juce::Rectangle<int> narrow(50, 0, 120, 800);
    // 60 and 160 are on either side of the narrow area's centre at 110; both must give x = 50 and
    // width 120.
    for (int pointerX : {60, 160})
    {
        const auto cut = lnf.getTooltipBounds(longTip, {pointerX, 100}, narrow);
        EXPECT_EQ(cut.getX(), 50) << pointerX;
        EXPECT_EQ(cut.getWidth(), 120) << pointerX;
    }
}

TEST_F(LookAndFeelTest, TooltipDrawing)
{
    // A blue outline, far from the grey fill, makes the outline easy to detect at the edge.
    lnf.setColour(juce::TooltipWindow::outlineColourId, juce::Colour(0xff0000ff));
    const auto image = render(160, 30, [&](juce::Graphics& g) { lnf.drawTooltip(g, "MMM", 160, 30); });

    // (4, 15) is inside the fill, away from the outline, and shows the scheme's tooltip
    // background.
    EXPECT_EQ(image.getPixelAt(4, 15).getARGB(), 0xffd2d2d2u);
    EXPECT_LT(image.getPixelAt(0, 0).getAlpha(), 200); // rounded corner
    const auto edge = image.getPixelAt(0, 15);
    EXPECT_GT(edge.getBlue(), edge.getRed() + 60); // the outline colour blended on the edge

    // Dark text, centred: every pixel left of x = 50 or right of x = 110 stays plain background.
    expectRgbNear(darkestPixel(image, {3, 3, 154, 24}), 0xff202020, 12);
    // With tolerance 0, the darkest pixel in each margin must be the background itself, so no
    // glyph reaches those margins.
    expectRgbNear(darkestPixel(image, {3, 3, 47, 24}), 0xffd2d2d2, 0);
    expectRgbNear(darkestPixel(image, {110, 3, 47, 24}), 0xffd2d2d2, 0);
}

TEST_F(LookAndFeelTest, ResizeCornerIsTintedAndFadedUntilHovered)
{
    for (bool over : {false, true})
    {
        // The same 24 by 24 corner is drawn both when the pointer is over it and when it is not.
        const auto image = render(24, 24, [&](juce::Graphics& g) { lnf.drawCornerResizer(g, 24, 24, over, false); });

        // Threshold 10 ignores the faintest anti-aliasing spill when finding the drawn area.
        const auto ink = inkBounds(image, 10);
        ASSERT_FALSE(ink.isEmpty()) << over;
        // Drawn inside (2, 2, 20, 20), along the right and bottom edges.
        EXPECT_GE(ink.getX(), 2);
        EXPECT_GE(ink.getY(), 2);
        EXPECT_LE(ink.getRight(), 22);
        EXPECT_LE(ink.getBottom(), 22);
        EXPECT_GE(ink.getRight(), 20);
        EXPECT_GE(ink.getBottom(), 20);
        // The top-left 8 by 8 of the inner area stays empty, so the marks lie along the
        // bottom-right.
        EXPECT_LT(maxAlpha(image, {2, 2, 8, 8}), 10);

        const auto strongest = strongestPixel(image, image.getBounds());
        // Not hovered, the marks are at about 30 percent alpha (77 of 255); hovered, they are
        // fully opaque, in the same 0xd3 grey.
        EXPECT_NEAR(strongest.getAlpha(), over ? 255 : 77, 2) << over;
        EXPECT_NEAR(strongest.getRed(), 0xd3, 2);
        EXPECT_NEAR(strongest.getGreen(), 0xd3, 2);
        EXPECT_NEAR(strongest.getBlue(), 0xd3, 2);
    }
}
} // namespace
