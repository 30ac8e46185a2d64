/*
 * Tests the preset metadata reader and writer on small documents and the case-insensitive
 * attribute lookup. It also checks that a metadata write keeps the processor's state and stays
 * readable at any preset size, and covers the favorites file reader and writer. Files are written
 * as text into a LibraryFixture's folders and read back through readPresetMetadata,
 * juce::XmlDocument, a PresetLibrary scan or a KV41Processor load. Tests of refused writes compare
 * the file's contents before and after, so a refusal must leave the file unchanged.
 */
#include "PresetTestSupport.h"
#include "processor/KV41Processor.h"

#include <gtest/gtest.h>

namespace
{
// Creates the parent folder first, since User/ does not exist yet in a fresh fixture.
juce::File writeText(const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText(text);
    return file;
}

// A document with the rating, tags and author the reader must give for it.
struct ReadCase
{
    const char* document;
    int rating;
    const char* tags;
    const char* author;
};

TEST(PresetMetadata, ReadsTheMetadataElementOrTheOlderRootAttributes)
{
    presettest::LibraryFixture fixture;
    // Ratings follow a 0..5 clamp of the leading integer: 7 gives 5, -2 gives 0, "3 stars" gives 3
    // and "many" gives 0. An empty rating gives 0, and rating2 is not taken for rating.
    const ReadCase cases[] = {
        {"<S><PresetMetadata rating=\"4\" tags=\"warm\" author=\"Ann\"/></S>", 4, "warm", "Ann"},
        {"<S><presetmetadata Rating=\"2\" TAGS=\"a\" Author=\"B\"/></S>", 2, "a", "B"},
        {"<S><VantreoPresetMetadata rating=\"1\"/></S>", 1, "", ""},
        {"<S><Metadata rating=\"3\"/></S>", 3, "", ""},
        {"<S presetRating=\"5\" presetTags=\"old\" presetAuthor=\"C\"/>", 5, "old", "C"},
        // The element wins over the older root attributes once it exists.
        {"<S presetRating=\"5\" presetTags=\"old\"><PresetMetadata rating=\"1\" tags=\"new\"/></S>", 1, "new", ""},
        {"<S><PresetMetadata rating=\"7\"/></S>", 5, "", ""},
        {"<S><PresetMetadata rating=\"-2\"/></S>", 0, "", ""},
        {"<S><PresetMetadata rating=\"3 stars\"/></S>", 3, "", ""},
        {"<S><PresetMetadata rating=\"many\"/></S>", 0, "", ""},
        {"<S><PresetMetadata rating=\"\" rating2=\"4\"/></S>", 0, "", ""},
        {"not xml at all", 0, "", ""},
    };

    for (const auto& c : cases)
    {
        const auto file = writeText(fixture.presets.getChildFile("User/case.vtp"), c.document);
        const auto info = readPresetMetadata(file);
        EXPECT_EQ(info.rating, c.rating) << c.document;
        EXPECT_EQ(info.tags, c.tags) << c.document;
        EXPECT_EQ(info.author, c.author) << c.document;
    }

    // A missing file is not an error to the reader; it reads as rating 0.
    EXPECT_EQ(readPresetMetadata(fixture.presets.getChildFile("missing.vtp")).rating, 0);
}

TEST(PresetMetadata, AttributeLookupPrefersTheExactName)
{
    juce::XmlElement element("E");
    element.setAttribute("Rating", "1");
    element.setAttribute("rating", "2");
    // With both spellings present, the exact-case name wins; RATING matches neither exactly and
    // gets the value of Rating, and an absent name gives empty text.
    EXPECT_EQ(getAttributeIgnoringCase(element, "rating"), "2");
    EXPECT_EQ(getAttributeIgnoringCase(element, "RATING"), "1");
    EXPECT_EQ(getAttributeIgnoringCase(element, "tags"), "");
}

TEST(PresetMetadata, WritingUpdatesTheElementInPlaceAndClampsTheRating)
{
    presettest::LibraryFixture fixture;
    const auto file =
        writeText(fixture.presets.getChildFile("User/a.vtp"),
                  "<S presetRating=\"2\" presetTags=\"old\"><Inner x=\"1\"/><presetMETADATA rating=\"1\"/></S>");

    // Rating 9 is stored clamped; the oddly cased presetMETADATA child must be found and reused.
    ASSERT_TRUE(writePresetMetadata(file, {9, "bright", "Dee"}).wasOk());

    const auto root = juce::XmlDocument(file).getDocumentElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getNumChildElements(), 2); // updated, not given a second metadata child
    // After the write the metadata element is child 0 and Inner child 1, with the rating stored as
    // "5".
    EXPECT_EQ(root->getChildElement(0)->getStringAttribute("rating"), "5");
    EXPECT_EQ(root->getChildElement(1)->getTagName(), "Inner");
    // The root's older attributes are left alone even though the element now overrides them on
    // read.
    EXPECT_EQ(root->getStringAttribute("presetTags"), "old"); // the older attributes stay
    EXPECT_EQ(readPresetMetadata(file).tags, "bright");
    EXPECT_EQ(readPresetMetadata(file).author, "Dee");

    // A negative rating clamps to 0, and empty tags and author are accepted.
    ASSERT_TRUE(writePresetMetadata(file, {-3, "", ""}).wasOk());
    EXPECT_EQ(readPresetMetadata(file).rating, 0);
}

TEST(PresetMetadata, WritingFailuresLeaveTheFileAsItWas)
{
    presettest::LibraryFixture fixture;
    // Text that is not XML at all, so the writer cannot parse it.
    const auto file = writeText(fixture.presets.getChildFile("User/broken.vtp"), "garbage");

    const auto result = writePresetMetadata(file, {3, "t", "a"});
    EXPECT_EQ(result.getErrorMessage(), "Preset is not valid XML");
    EXPECT_EQ(file.loadFileAsString(), "garbage");
}

// The metadata rides next to the state: a preset the processor saved loads the same state after a metadata write.
TEST(PresetMetadata, WritingKeepsTheStatePartThatTheProcessorLoads)
{
    presettest::LibraryFixture fixture;
    const auto file = fixture.presets.getChildFile("User/Kept.vtp");
    file.getParentDirectory().createDirectory();

    juce::String savedState;
    {
        // The first two float parameters whose names avoid Tuning, Drift and Bypass get
        // distinctive values, so a load that lost the state would show in the text comparison.
        KV41Processor processor;
        int changed = 0;
        for (auto* parameter : processor.getParameters())
        {
            const auto name = parameter->getName(50);
            if (changed < 2 && dynamic_cast<orvane::OrvaneParameterFloat*>(parameter) != nullptr &&
                !name.contains("Tuning") && !name.contains("Drift") && name != "Bypass")
                parameter->setValueNotifyingHost(changed++ == 0 ? 0.123f : 0.875f);
        }
        // Guards against the name filter matching fewer than two parameters, which would weaken
        // the test.
        ASSERT_EQ(changed, 2);
        ASSERT_TRUE(processor.savePresetFile(file).isEmpty());
        // Taken from the saving processor, for comparison with a fresh processor that loads the
        // file.
        savedState = processor.createStateText();
    }

    const auto stateBefore = juce::XmlDocument(file).getDocumentElement();
    ASSERT_TRUE(writePresetMetadata(file, {4, "pad", "Eve"}).wasOk());
    const auto stateAfter = juce::XmlDocument(file).getDocumentElement();

    ASSERT_NE(stateAfter, nullptr);
    // With the metadata element removed, the document must be equivalent to the one before the
    // write, attribute order included.
    stateAfter->deleteAllChildElementsWithTagName("PresetMetadata");
    EXPECT_TRUE(stateAfter->isEquivalentTo(stateBefore.get(), false));

    KV41Processor loader;
    loader.loadPresetFile(file);
    // Loading names the preset after the file's full path.
    EXPECT_EQ(loader.getPresetName(), file.getFullPathName());
    EXPECT_EQ(loader.createStateText(), savedState);
    EXPECT_EQ(readPresetMetadata(file).rating, 4);
}

// A processor preset with a long element after its state, as large as bytes, or the bare state when bytes is 0.
juce::File writeProcessorPreset(const juce::File& file, int bytes, juce::String& stateText)
{
    file.getParentDirectory().createDirectory();
    KV41Processor processor;
    for (auto* parameter : processor.getParameters())
        if (parameter->getName(50) == "Volume")
            parameter->setValueNotifyingHost(0.375f);
    stateText = processor.createStateText();

    auto state = processor.createStateXml();
    const auto length = state.toString().getNumBytesAsUTF8();
    if (bytes > 0 && (size_t)bytes > length)
        state.createNewChildElement("Sketch")->addTextElement(juce::String::repeatedString("x", bytes - (int)length));
    state.writeTo(file);
    return file;
}

// Rating and tags written through the library into a preset large or small come back through the library's lists,
// the reader and a fresh scan, and the preset still loads the same state.
TEST(PresetMetadata, WrittenMetadataIsReadBackWhateverThePresetsSize)
{
    // From the bare state up to 2 MiB, the written metadata must stay readable even when the
    // preset is far larger than the head.
    for (const int bytes : {0, 125 * 1024, 2 * 1024 * 1024})
    {
        const auto context = "preset of " + juce::String(bytes) + " bytes";
        // A fresh fixture each round, so the library scan finds exactly this one preset.
        presettest::LibraryFixture fixture;
        juce::String stateText;
        const auto file = writeProcessorPreset(fixture.presets.getChildFile("Pads/Big.vtp"), bytes, stateText);
        ASSERT_GE(file.getSize(), bytes) << context;

        orvane::PresetLibrary library;
        presettest::LibraryFixture::scan(library);
        ASSERT_EQ(library.presets.size(), 1) << context;
        // The entry is edited in place, and writeEntryMetadata(0) writes that entry's rating and
        // tags to its file.
        auto& entry = library.presets.getReference(0);
        entry.rating = 5;
        entry.tags = "warm pad";
        ASSERT_TRUE(library.writeEntryMetadata(0).wasOk()) << context;

        EXPECT_EQ(readPresetMetadata(file).rating, 5) << context;
        EXPECT_EQ(readPresetMetadata(file).tags, "warm pad") << context;
        // A second library scanning from disk shows that the values were stored in the file, not
        // only held in memory.
        orvane::PresetLibrary fresh;
        presettest::LibraryFixture::scan(fresh);
        ASSERT_EQ(fresh.presets.size(), 1) << context;
        EXPECT_EQ(fresh.presets[0].rating, 5) << context;
        EXPECT_EQ(fresh.presets[0].tags, "warm pad") << context;

        KV41Processor loader;
        loader.loadPresetFile(file);
        EXPECT_EQ(loader.getPresetName(), file.getFullPathName()) << context;
        EXPECT_EQ(loader.createStateText(), stateText) << context;
    }
}

// Metadata the reader would not find is refused, and the file stays as it was.
TEST(PresetMetadata, MetadataTheReaderWouldNotFindIsRefused)
{
    presettest::LibraryFixture fixture;
    // The root start tag alone exceeds the head, so a metadata child written after it could not be
    // read back; the writer must refuse.
    const auto longAttribute = juce::String::repeatedString("y", (int)kPresetMetadataHeadBytes);
    const auto file =
        writeText(fixture.presets.getChildFile("User/Wide.vtp"), "<S notes=\"" + longAttribute + "\"><Inner/></S>");
    const auto before = file.loadFileAsString();

    const auto result = writePresetMetadata(file, {5, "warm pad", ""});

    EXPECT_EQ(result.getErrorMessage(), "Preset metadata would not be readable in this preset");
    EXPECT_EQ(file.loadFileAsString(), before);
}

TEST(PresetFavoritesFile, ReadsEachPathOnceAndIgnoresOtherChildren)
{
    presettest::LibraryFixture fixture;
    const auto file = writeText(fixture.home.dataFolder().getChildFile("Settings/KAV-41.fav"),
                                "<AnyRoot><Preset path=\"Pads/a.vtp\"/><PRESET path=\"Pads/b.vtp\"/>"
                                "<Preset path=\"Pads/a.vtp\"/><Preset path=\"pads/a.vtp\"/><Preset/>"
                                "<Other path=\"x.vtp\"/><Preset Path=\"y.vtp\"/></AnyRoot>");

    // Preset tags match ignoring case and each path is kept once, in first-seen order, while a
    // path differing only in case is a separate entry. A Preset without path, a Path attribute and
    // the Other element are skipped.
    EXPECT_EQ(readFavoritesFile(file), juce::StringArray({"Pads/a.vtp", "Pads/b.vtp", "pads/a.vtp"}));
    // A missing favorites file reads as an empty list.
    EXPECT_TRUE(readFavoritesFile(file.getSiblingFile("missing.fav")).isEmpty());
}

TEST(PresetFavoritesFile, WritesTheRootAndOneChildPerKey)
{
    presettest::LibraryFixture fixture;
    orvane::PresetLibrary library;
    EXPECT_EQ(library.getFavoritesFile(), fixture.home.dataFolder().getChildFile("Settings/KAV-41.fav"));

    // Saving with no favorites still writes the root element, with no children.
    library.saveFavorites();
    auto root = juce::XmlDocument(library.getFavoritesFile()).getDocumentElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "VantreoPresetFavorites");
    EXPECT_EQ(root->getNumChildElements(), 0);

    addFavoriteKey(library.favorites, "Pads/Warm/Soft.vtp");
    // The empty key and the repeated key do not appear in what is read back after saving.
    addFavoriteKey(library.favorites, "");
    addFavoriteKey(library.favorites, "Pads/Warm/Soft.vtp");
    addFavoriteKey(library.favorites, "/full/path.vtp");
    library.saveFavorites();

    const auto text = library.getFavoritesFile().loadFileAsString();
    // The saved file begins with an XML declaration naming UTF-8.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ(readFavoritesFile(library.getFavoritesFile()),
              juce::StringArray({"Pads/Warm/Soft.vtp", "/full/path.vtp"}));
}
} // namespace
