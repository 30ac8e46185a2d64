// The embedded resources: every name the program looks up exists, decodes, and has the pixel size and frame count
// that its control is laid out for.

#include <BinaryData.h>
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
// One embedded picture: its resource name, its expected pixel width and height, and how many
// equal-height frames are stacked vertically in it, a frame count of 1 marking a single still
// picture.
struct ImageCase
{
    const char* name;
    int width;
    int height;
    // The height must divide by this exactly; for tiny_knob_2_png, 6192 / 129 gives frames of 48
    // rows.
    int frames;
};

// Film strips are vertical with frame 0 at the top; height = frame height x frames.
const ImageCase imageCases[] = {
    {"background_png", 2200, 1430, 1},
    {"slider_png", 126, 42828, 129},
    {"volume_knob_png", 154, 19866, 129},
    {"smaller_knob_png", 84, 10836, 129},
    {"tiny_knob_2_png", 48, 6192, 129},
    {"yellow_on_png", 118, 182, 1},
    {"yellow_off_png", 118, 182, 1},
    {"blue_on_png", 118, 182, 1},
    {"blue_off_png", 118, 182, 1},
    {"beige_on_png", 118, 182, 1},
    {"beige_off_png", 118, 182, 1},
    {"_3way_switch_1_png", 58, 537, 3},
    {"_2way_on1_png", 60, 122, 1},
    {"_2way_off1_png", 60, 122, 1},
    {"knob_bare_png", 64, 8256, 129},
    {"button_on_png", 80, 68, 1},
    {"button_off_png", 80, 68, 1},
    {"knob_small_tuning_png", 116, 15480, 129},
    {"knob_small_tuning2_png", 108, 14964, 129},
    {"switchtuning_on_png", 72, 72, 1},
    {"switchtuning_off_png", 72, 72, 1},
    {"indent_png", 1864, 358, 1},
    {"phaser_png", 480, 290, 1},
    {"echo_png", 480, 290, 1},
    {"overdrive_png", 480, 290, 1},
    {"spring_png", 480, 290, 1},
    {"phase_knob_png", 119, 15222, 129},
    {"overdrive_knob_png", 120, 16512, 129},
    {"tone_knob_png", 106, 13416, 129},
    {"echo_knob_png", 118, 15222, 129},
    {"spring_knob_png", 90, 11352, 129},
    {"stomp_on_png", 70, 51, 1},
    {"stomp_off_png", 70, 51, 1},
    {"fx_on_png", 54, 128, 1},
    {"fx_off_png", 54, 128, 1},
    {"sync_on_png", 40, 40, 1},
    {"sync_off_png", 40, 40, 1},
    {"keys_on_png", 67, 112, 1},
    {"keys_off_png", 67, 112, 1},
    {"wheel_png", 58, 30960, 129},
    {"tiny_knob_png", 50, 6966, 129},
    {"prev_on_2x_png", 42, 24, 1},
    {"prev_off_2x_png", 42, 24, 1},
    {"next_on_2x_png", 42, 24, 1},
    {"next_off_2x_png", 42, 24, 1},
    {"save_on_2x_png", 62, 50, 1},
    {"save_off_2x_png", 62, 50, 1},
    {"delete_on_2x_png", 62, 50, 1},
    {"delete_off_2x_png", 62, 50, 1},
    {"random_on_2x_png", 62, 50, 1},
    {"random_off_2x_png", 62, 50, 1},
    {"bell_on_2x_png", 40, 40, 1},
    {"bell_off_2x_png", 40, 40, 1},
    {"more_on_2x_png", 40, 40, 1},
    {"more_off_2x_png", 40, 40, 1},
    {"bypass_on_2x_png", 40, 40, 1},
    {"bypass_off_2x_png", 40, 40, 1},
    {"lock_png", 64, 64, 1},
};

// Icons the program recolours by replacing pure black.
const char* const svgNames[] = {"locksolid_svg",   "unlocksolid_svg", "chevronleft_svg", "chevronright_svg",
                                "corner_svg",      "download_svg",    "mehblank_svg",    "newspaper_svg",
                                "vantreologo_svg", "discord_svg",     "instagram_svg",   "twitter_svg",
                                "facebook_svg",    "youtube_svg"};

const char* const fontNames[] = {"OpenSansRegular_ttf", "OpenSansBold_ttf"};
// Listed only so the inventory test counts this name; no test decodes it.
const char* const otherNames[] = {"Coilwave_stereo_wav"};

// Copies the named resource into a block, or returns an empty block when the name is not found, so
// callers detect a missing name by a size of zero.
juce::MemoryBlock resource(const char* name)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource(name, size);
    return data != nullptr ? juce::MemoryBlock(data, (size_t)size) : juce::MemoryBlock();
}

// True when some pixel of the frame is not fully transparent.
bool frameHasPaint(const juce::Image& image, int frame, int frameHeight)
{
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    // Scans only the rows of the given frame: frame 2 of 48-row frames covers rows 96 to 143, and
    // the scan stops at the first pixel with any alpha.
    for (int y = frame * frameHeight; y < (frame + 1) * frameHeight; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour(x, y).getAlpha() != 0)
                return true;
    return false;
}

// Frames of a strip must differ from one another, or the control would not move.
bool framesDiffer(const juce::Image& image, int frameA, int frameB, int frameHeight)
{
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    // The row offset is taken from each frame's top, so the same spot in both frames is compared;
    // the scan stops at the first pixel that differs.
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour(x, frameA * frameHeight + y) !=
                pixels.getPixelColour(x, frameB * frameHeight + y))
                return true;
    return false;
}

// True when every pixel on the outline of the frame (top and bottom rows, left and right columns) is fully transparent.
bool frameBorderIsClear(const juce::Image& image, int frame, int frameHeight)
{
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    // With a frame height of 1, top and bottom are the same row and it is simply checked twice.
    const auto top = frame * frameHeight;
    const auto bottom = top + frameHeight - 1;
    const auto right = image.getWidth() - 1;
    for (int x = 0; x <= right; ++x)
        if (pixels.getPixelColour(x, top).getAlpha() != 0 || pixels.getPixelColour(x, bottom).getAlpha() != 0)
            return false;
    // Columns run the full frame height, so the corners already seen in the row pass are checked
    // again, which changes no result.
    for (int y = top; y <= bottom; ++y)
        if (pixels.getPixelColour(0, y).getAlpha() != 0 || pixels.getPixelColour(right, y).getAlpha() != 0)
            return false;
    return true;
}

// Resource bytes to image; callers check isValid on the result before reading pixels.
juce::Image decode(const char* name)
{
    const auto bytes = resource(name);
    return juce::ImageFileFormat::loadFrom(bytes.getData(), bytes.getSize());
}

// Walks a's dimensions and reads b at the same coordinates, so callers must first make sure both
// have the same size.
bool imagesDiffer(const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (pa.getPixelColour(x, y) != pb.getPixelColour(x, y))
                return true;
    return false;
}
} // namespace

// Each table entry is checked in turn: SCOPED_TRACE names the failing resource, and an ASSERT ends
// the whole test, not just that entry.
TEST(Resources, EveryImageDecodesAtItsLaidOutSizeAndFrameCount)
{
    for (const auto& c : imageCases)
    {
        SCOPED_TRACE(c.name);
        const auto bytes = resource(c.name);
        // Fails here, before decoding, when the name is absent from the embedded list.
        ASSERT_GT(bytes.getSize(), 0u);
        const auto image = juce::ImageFileFormat::loadFrom(bytes.getData(), bytes.getSize());
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        // Since the height already matched the table, this in effect checks that the table's
        // height splits into whole frames.
        EXPECT_EQ(image.getHeight() % c.frames, 0);

        if (c.frames > 1)
        {
            const auto frameHeight = c.height / c.frames;
            // The middle frame of the strip: 129 frames give frame 64, and a 3-position switch
            // gives frame 1.
            const auto middle = (c.frames - 1) / 2;
            EXPECT_TRUE(frameHasPaint(image, 0, frameHeight));
            EXPECT_TRUE(frameHasPaint(image, c.frames - 1, frameHeight));
            // Comparing first with middle and middle with last catches a strip stuck on one
            // picture over either half of its travel, without comparing every pair.
            EXPECT_TRUE(framesDiffer(image, 0, middle, frameHeight));
            EXPECT_TRUE(framesDiffer(image, middle, c.frames - 1, frameHeight));
        }
    }
}

TEST(Resources, OnAndOffPicturesOfEverySwitchDiffer)
{
    for (const auto& c : imageCases)
    {
        const juce::String name(c.name);
        // Only pictures with an on state are taken; each one's off partner is then found by name.
        if (!name.contains("_on"))
            continue;
        SCOPED_TRACE(c.name);
        // replace swaps every occurrence: button_on_png becomes button_off_png, and _2way_on1_png
        // becomes _2way_off1_png.
        const auto offName = name.replace("_on", "_off");
        const auto on = resource(c.name);
        const auto off = resource(offName.toRawUTF8());
        ASSERT_GT(off.getSize(), 0u);
        const auto onImage = juce::ImageFileFormat::loadFrom(on.getData(), on.getSize());
        const auto offImage = juce::ImageFileFormat::loadFrom(off.getData(), off.getSize());
        // Equal bounds are required before imagesDiffer, which indexes the off picture with the on
        // picture's size.
        ASSERT_EQ(onImage.getBounds(), offImage.getBounds());
        EXPECT_TRUE(imagesDiffer(onImage, offImage));
    }
}

TEST(Resources, IconsAreBlackVectorDrawings)
{
    for (const auto* name : svgNames)
    {
        SCOPED_TRACE(name);
        const auto bytes = resource(name);
        ASSERT_GT(bytes.getSize(), 0u);
        // The parsed XML is kept beside the drawable so that the loop below can read the colours
        // as written in the source.
        auto xml = juce::parseXML(bytes.toString());
        ASSERT_NE(xml, nullptr);
        auto drawable = juce::Drawable::createFromSVG(*xml);
        ASSERT_NE(drawable, nullptr);
        EXPECT_FALSE(drawable->getDrawableBounds().isEmpty());

        // Recolouring black must reach every painted shape: no other fill or stroke colour is used.
        EXPECT_TRUE(drawable->replaceColour(juce::Colours::black, juce::Colours::red));
        // Only direct children of the root element are visited; each fill or stroke written there
        // must be exactly the string #000000.
        for (auto* element : xml->getChildIterator())
        {
            for (const auto* attribute : {"fill", "stroke"})
            {
                if (element->hasAttribute(attribute))
                {
                    EXPECT_EQ(element->getStringAttribute(attribute), "#000000");
                }
            }
        }
    }
}

TEST(Resources, FontsAreOpenSansRegularAndBold)
{
    for (const auto* name : fontNames)
    {
        SCOPED_TRACE(name);
        const auto bytes = resource(name);
        ASSERT_GT(bytes.getSize(), 0u);
        // Loads the face from memory; its family and style names come from the font file itself
        // and are checked against the resource name.
        auto typeface = juce::Typeface::createSystemTypefaceFor(bytes.getData(), bytes.getSize());
        ASSERT_NE(typeface, nullptr);
        EXPECT_EQ(typeface->getName(), "Open Sans");
        // A name containing Bold expects the style Bold, and every other name expects Regular.
        EXPECT_EQ(typeface->getStyle(), juce::String(name).contains("Bold") ? "Bold" : "Regular");
    }
}

TEST(Resources, NothingElseIsEmbedded)
{
    // Sets make the comparison ignore order and duplicates, and it fails on a name missing from
    // either side.
    std::set<std::string> expected;
    for (const auto& c : imageCases)
        expected.insert(c.name);
    for (const auto* name : svgNames)
        expected.insert(name);
    for (const auto* name : fontNames)
        expected.insert(name);
    for (const auto* name : otherNames)
        expected.insert(name);

    std::set<std::string> embedded;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        embedded.insert(BinaryData::namedResourceList[i]);
    EXPECT_EQ(embedded, expected);
}

TEST(Resources, FilmStripFramesKeepTheirPaintAndShadowInsideTheFrame)
{
    // Paint reaching a frame's edge is cut there and shows as a hard line beside the control.
    for (const auto& c : imageCases)
    {
        // A single picture has no frame edges inside it, so only strips are checked.
        if (c.frames == 1)
            continue;
        SCOPED_TRACE(c.name);
        const auto image = decode(c.name);
        ASSERT_TRUE(image.isValid());
        // Uses the decoded height rather than the table's, so the frame split follows the file as
        // embedded.
        const auto frameHeight = image.getHeight() / c.frames;
        std::vector<int> framesPaintedToTheEdge;
        for (int frame = 0; frame < c.frames; ++frame)
            if (!frameBorderIsClear(image, frame, frameHeight))
                framesPaintedToTheEdge.push_back(frame);
        // Collecting every offending frame, rather than stopping at the first, keeps the check
        // whole, though only the first frame is printed.
        EXPECT_EQ(framesPaintedToTheEdge.size(), 0u)
            << "first frame " << (framesPaintedToTheEdge.empty() ? -1 : framesPaintedToTheEdge.front());
    }
}

TEST(Resources, TopBarIconsAreCleanLightShapes)
{
    // Wherever a top-bar picture is fully opaque it shows the icon's own light grey or amber: a dark mark painted
    // over the shape, such as a padlock's keyhole, would be opaque and dark.
    constexpr float minimumBrightness = 0.5f;
    for (const auto& c : imageCases)
    {
        // Top-bar pictures are picked by the _2x_png suffix, which covers the prev, next, save,
        // delete, random, bell, more and bypass pairs in the table.
        if (!juce::String(c.name).endsWith("_2x_png"))
            continue;
        SCOPED_TRACE(c.name);
        const auto image = decode(c.name);
        ASSERT_TRUE(image.isValid());
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
        int opaque = 0;
        int dark = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto colour = pixels.getPixelColour(x, y);
                // Only fully opaque pixels are judged, so soft edges blended toward transparency
                // do not count as dark.
                if (colour.getAlpha() != 255)
                    continue;
                ++opaque;
                if (colour.getBrightness() < minimumBrightness)
                    ++dark;
            }
        // Requires at least one opaque pixel, so an all-transparent picture cannot pass just by
        // having nothing dark.
        EXPECT_GT(opaque, 0);
        EXPECT_EQ(dark, 0);
    }

    // The die shows five: a light centre pip at the centre of the picture, and bare face straight below it down to
    // the frame of the die (the two lower pips sit to either side).
    for (const auto* name : {"random_on_2x_png", "random_off_2x_png"})
    {
        SCOPED_TRACE(name);
        const auto image = decode(name);
        ASSERT_TRUE(image.isValid());
        // For the 62 by 50 die, cx is 31 and cy is 25: the 2x2 block at x 30 to 31, y 24 to 25
        // must be opaque and bright, and rows 30 to 34 in those columns must be transparent.
        const auto cx = image.getWidth() / 2;
        const auto cy = image.getHeight() / 2;
        for (int x = cx - 1; x <= cx; ++x)
        {
            for (int y = cy - 1; y <= cy; ++y)
            {
                const auto pip = image.getPixelAt(x, y);
                EXPECT_EQ(pip.getAlpha(), 255) << "pixel " << x << ", " << y;
                EXPECT_GE(pip.getBrightness(), minimumBrightness) << "pixel " << x << ", " << y;
            }
            // The rows five to nine below the centre lie between the two lower pips, so there the
            // face must be fully transparent.
            for (int y = cy + 5; y <= cy + 9; ++y)
                EXPECT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << "pixel " << x << ", " << y;
        }
    }
}
