/*
 * Checks that readPresetMetadata, which reads only the first kPresetMetadataHeadBytes of a file,
 * agrees with a parse of the whole document across many XML layouts. It also checks that metadata
 * past the head counts as absent, that external document types are not followed, and that pipes,
 * devices, links to them and folders are neither read nor written. Each case writes raw bytes into
 * a LibraryFixture's preset folder. It then compares the reader's PresetMetadataInfo with
 * readWholeDocument or with fixed values. Reads that could block run under a TestWatchdog, so a
 * hang becomes a failure after kWatchdogSeconds.
 */
#include "PresetTestSupport.h"
#include "processor/KV41Processor.h"
#include "support/TestWatchdog.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The metadata reader reads a bounded head of a regular file. What it gives must be what parsing the whole document
// gives whenever the metadata lies in that head.
namespace
{
// The long cases assert at run time that their files exceed kPresetMetadataHeadBytes, so this must
// stay larger than the head for them to test anything.
constexpr int kFillerBytes = 100 * 1024; // past the head the reader reads
// A read that blocks on a pipe or device is reported after this long instead of hanging the test
// run.
constexpr int kWatchdogSeconds = 20;

// The whole document parsed from the file, as the library read it before it bounded its reads.
PresetMetadataInfo readWholeDocument(const juce::File& file)
{
    // An unparseable document yields a default-constructed info, which is what the reader must
    // also give for the non-XML cases.
    PresetMetadataInfo info;
    const auto root = juce::XmlDocument(file).getDocumentElement();
    if (root == nullptr)
        return info;

    // Empty text gives 0; otherwise getIntValue takes the leading integer and jlimit clamps it to
    // 0..5, so "7" gives 5, "-2" gives 0 and "3 stars" gives 3.
    const auto rating = [](const juce::String& text)
    { return text.isEmpty() ? 0 : juce::jlimit(0, 5, text.getIntValue()); };

    // Only the root's direct children are searched, in document order, and the first whose tag
    // equals any of the three names ignoring case wins. A metadata element nested inside another
    // child is not seen, so that case falls back to the root attributes.
    for (auto* child : root->getChildIterator())
        for (const auto* tag : {"PresetMetadata", "VantreoPresetMetadata", "Metadata"})
            if (child->getTagName().equalsIgnoreCase(tag))
            {
                // Once an element is found, the root's preset* attributes are ignored even when
                // present, and an attribute missing from the element gives empty text or rating 0.
                info.rating = rating(getAttributeIgnoringCase(*child, "rating"));
                info.tags = getAttributeIgnoringCase(*child, "tags");
                info.author = getAttributeIgnoringCase(*child, "author");
                return info;
            }

    // Reached only when no direct child matched, so an old preset's root attributes are used.
    info.rating = rating(getAttributeIgnoringCase(*root, "presetRating"));
    info.tags = getAttributeIgnoringCase(*root, "presetTags");
    info.author = getAttributeIgnoringCase(*root, "presetAuthor");
    return info;
}

// Writes raw bytes rather than text, so byte order marks, UTF-16 and zero bytes reach the file
// unchanged; the parent folder may not yet exist in a fresh fixture.
juce::File writeBytes(const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData(bytes.data(), bytes.size());
    return file;
}

// Placed before metadata it pushes the metadata out of the head; placed after it makes a file
// longer than the head while the metadata stays inside.
std::string filler(const std::string& element = "Filler")
{
    return "<" + element + ">" + std::string(kFillerBytes, 'x') + "</" + element + ">";
}

// Each attribute looks like Parameter12="0.12". The cases expect a root start tag with 2000 of
// them to still end inside the head, and one with 9000 not to.
std::string manyAttributes(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " Parameter" + std::to_string(i) + "=\"0." + std::to_string(i) + "\"";
    return text;
}

// Prefixes the little-endian byte order mark and widens each ASCII byte with a zero high byte, so
// "<S" becomes FF FE 3C 00 53 00.
std::string utf16LittleEndian(const std::string& ascii)
{
    std::string bytes = "\xff\xfe";
    for (const char c : ascii)
        bytes += std::string{c, '\0'};
    return bytes;
}

// The label identifies which case of a loop failed.
void expectSame(const PresetMetadataInfo& actual, const PresetMetadataInfo& expected, const std::string& what)
{
    EXPECT_EQ(actual.rating, expected.rating) << what;
    EXPECT_EQ(actual.tags, expected.tags) << what;
    EXPECT_EQ(actual.author, expected.author) << what;
}

struct DocumentCase
{
    const char* what;
    std::string bytes;
};

TEST(PresetMetadataHead, ReadsWhatTheWholeDocumentGives)
{
    presettest::LibraryFixture fixture;

    // A preset as the product saves it, with awkward texts.
    const auto saved = fixture.presets.getChildFile("User/Saved.vtp");
    saved.getParentDirectory().createDirectory();
    {
        // A processor save gives the product's own root and state layout; the assertion treats an
        // empty returned string as success.
        KV41Processor processor;
        ASSERT_TRUE(processor.savePresetFile(saved).isEmpty());
    }
    // The quote, the apostrophe and the non-ASCII character must be escaped by the writer and
    // decoded by the reader.
    const auto author = juce::String::fromUTF8("Zo\xc3\xab \"Z\" O'Neil");
    // The ampersand and angle brackets in the tags likewise need escaping on write.
    ASSERT_TRUE(writePresetMetadata(saved, {4, "warm & airy <pad>", author}).wasOk());
    const auto writtenByFixture = fixture.writePreset("User/Fixture.vtp", 2, "dark", "Bo");

    const std::string big = filler();
    // Cases without the "long:" prefix are shorter than the head, so only agreement with the whole
    // parse is checked. Many aim to mislead a scanner that does not fully parse: comments, CDATA,
    // processing instructions and attribute values holding the tag text, entities, an internal
    // subset, single quotes, and duplicate attributes differing in case.
    const std::vector<DocumentCase> cases = {
        {"element", "<S><PresetMetadata rating=\"4\" tags=\"warm\" author=\"Ann\"/></S>"},
        {"legacy root attributes", "<S presetRating=\"5\" presetTags=\"old\" presetAuthor=\"C\"/>"},
        {"element and legacy",
         "<S presetRating=\"5\" presetTags=\"old\"><PresetMetadata rating=\"1\" tags=\"new\"/></S>"},
        {"element after another child, other case", "<S><Other a=\"1\"><PresetMetadata rating=\"2\"/></Other>"
                                                    "<METADATA Rating=\"3\" TAGS=\"t\"/></S>"},
        {"older element name", "<S><VantreoPresetMetadata rating=\"1\" author=\"V\"/></S>"},
        {"entities", "<S><PresetMetadata rating=\"2\" tags=\"a &amp; b &lt;c&gt; &#x263A; &#9731; &quot;q&quot;\" "
                     "author=\"&apos;s&apos; &AMP; &unknown;\"/></S>"},
        {"single quotes", "<S><PresetMetadata rating='3' tags='say \"hi\"' author='x > y'/></S>"},
        {"attribute order and case", "<S><PresetMetadata author=\"A\" tags=\"T\" Rating=\"1\" rating=\"4\"/></S>"},
        {"BOM and declaration", "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                "<S>\r\n  <PresetMetadata rating=\"5\" tags=\"b\"/>\r\n</S>\r\n"},
        {"comments and instructions first", "<!-- a <PresetMetadata rating=\"1\"/> -->\n<?pi x?>\n<!-- b -->"
                                            "<S presetRating=\"2\"><!-- c --><PresetMetadata rating=\"3\"/></S>"},
        {"document type with an entity", "<?xml version=\"1.0\"?><!DOCTYPE S [<!ENTITY who \"Dee\">]>"
                                         "<S><PresetMetadata rating=\"1\" author=\"&who;\"/></S>"},
        {"UTF-16", utf16LittleEndian("<S><PresetMetadata rating=\"2\" tags=\"w\"/></S>")},
        {"metadata below the root's children only",
         "<S presetAuthor=\"root\"><A><PresetMetadata rating=\"4\"/></A></S>"},
        {"CDATA first", "<S><![CDATA[<PresetMetadata rating=\"1\"/>]]><PresetMetadata rating=\"2\"/></S>"},
        {"ratings out of range", "<S><PresetMetadata rating=\"7\"/></S>"},
        {"negative rating", "<S><PresetMetadata rating=\"-2\"/></S>"},
        {"rating with text", "<S><PresetMetadata rating=\"3 stars\"/></S>"},
        {"gap before the tag name", "< S presetRating=\"1\"><  PresetMetadata rating=\"2\"/></S>"},
        {"not XML", "not xml at all"},
        {"empty", ""},
        {"two bytes", "<S"},
        {"unclosed root", "<S><PresetMetadata rating=\"2\"/>"},
        // Longer than the head, metadata inside it.
        {"long: element first", "<?xml version=\"1.0\"?>\n<S a=\"1\">\n  <PresetMetadata rating=\"4\" tags=\"t&amp;u\""
                                " author=\"Ann\"/>\n  " +
                                    big + "\n</S>\n"},
        {"long: legacy root attributes", "<S presetRating=\"3\" presetTags=\"old\">" + big + big + "</S>"},
        {"long: large start tag",
         "<S" + manyAttributes(2000) + "><PresetMetadata rating=\"1\" tags=\"z\"/>" + big + "</S>"},
        {"long: decoys before the element", "\xef\xbb\xbf<!-- <PresetMetadata rating=\"5\"/> --><!DOCTYPE S [<!ENTITY"
                                            " e \"Eve\">]><S><A q='<PresetMetadata rating=\"5\"/>'><B/><Metadata/></A>"
                                            "<![CDATA[<Metadata rating=\"5\"/>]]><?pi <Metadata rating=\"5\"/> ?>"
                                            "<metadata author=\"&e;\" rating=\"2\">text</metadata>" +
                                                big + "</S>"},
        {"long: self-closed root", "<S presetTags=\"r\"/>" + big},
        {"long: root closed in the head", "<S presetTags=\"r\"><A/></S><!--" + big + "-->"},
        // Longer than the head, with a prolog the parser refuses: nothing, as from the whole document.
        {"text before a long root", "text <S presetRating=\"2\"><PresetMetadata rating=\"4\"/>" + big + "</S>"},
    };

    for (const auto& c : cases)
    {
        // Every case rewrites the same path, and the reader and the whole parse both read that
        // same file.
        const auto file = writeBytes(fixture.presets.getChildFile("User/case.vtp"), c.bytes);
        const auto whole = readWholeDocument(file);
        expectSame(readPresetMetadata(file), whole, c.what);

        // The long cases reach past the head and carry metadata within it.
        if (std::string(c.what).rfind("long:", 0) == 0)
        {
            // rfind at position 0 matches only a prefix, so this runs for the "long:" cases. They
            // must really exceed the head, and the whole parse must find a rating or tags, else
            // the equality above could pass on two empty results.
            EXPECT_GT(file.getSize(), (juce::int64)kPresetMetadataHeadBytes) << c.what;
            EXPECT_TRUE(whole.rating != 0 || whole.tags.isNotEmpty()) << c.what;
        }
    }

    // The same agreement must hold for a file saved by the processor and for one written by the
    // fixture's helper.
    expectSame(readPresetMetadata(saved), readWholeDocument(saved), "saved by the product");
    EXPECT_EQ(readPresetMetadata(saved).author, author);
    expectSame(readPresetMetadata(writtenByFixture), readWholeDocument(writtenByFixture), "fixture");
    EXPECT_EQ(readPresetMetadata(writtenByFixture).rating, 2);
}

// What lies beyond the head is not read: a metadata element there counts as absent, and the root's own attributes
// are read as for a preset without the element.
TEST(PresetMetadataHead, MetadataBeyondTheHeadCountsAsAbsent)
{
    presettest::LibraryFixture fixture;
    const auto folder = fixture.presets.getChildFile("User");

    // A whole parse would find this element, but it lies after the filler, beyond the head, so the
    // result must equal a default info.
    const auto late = writeBytes(folder.getChildFile("late.vtp"),
                                 "<S>" + filler() + "<PresetMetadata rating=\"4\" tags=\"late\" author=\"L\"/></S>");
    expectSame(readPresetMetadata(late), {}, "element after the head");

    const auto legacy =
        writeBytes(folder.getChildFile("legacy.vtp"),
                   "<S presetRating=\"2\" presetTags=\"old\">" + filler() + "<PresetMetadata rating=\"4\"/></S>");
    // The root attributes sit in the head and are used; the late element is not seen and so does
    // not override them, leaving author empty.
    expectSame(readPresetMetadata(legacy), {2, "old", ""}, "root attributes beside an element after the head");

    // A start tag that does not end in the head.
    const auto endless = writeBytes(folder.getChildFile("tag.vtp"), "<S presetRating=\"2\"" + manyAttributes(9000) +
                                                                        "><PresetMetadata rating=\"4\"/></S>");
    // Here the root's start tag does not close within the head, and the reader gives nothing at
    // all, not even the presetRating written at its start.
    expectSame(readPresetMetadata(endless), {}, "root start tag longer than the head");
}

// A document type or an entity naming another file is not followed: a preset cannot make the reader open a file of
// the user's, a pipe or a device.
TEST(PresetMetadataHead, EntitiesAreNeverReadFromOtherFiles)
{
    presettest::LibraryFixture fixture;
    const auto folder = fixture.presets.getChildFile("User");
    // Defines entity x, so a reader that followed the SYSTEM reference would put "from outside"
    // into tags.
    writeBytes(folder.getChildFile("outside.dtd"), "<!ENTITY x \"from outside\">");
    // Opening a FIFO for reading blocks until a writer appears, and none ever does here.
    ASSERT_EQ(::mkfifo(folder.getChildFile("pipe").getFullPathName().toRawUTF8(), 0600), 0);

    // The three targets are a real DTD file, a pipe that would block and /dev/zero, which never
    // ends.
    for (const char* target : {"outside.dtd", "pipe", "/dev/zero"})
    {
        const std::string document = "<!DOCTYPE S SYSTEM \"" + std::string(target) +
                                     "\"><S><PresetMetadata rating=\"3\" tags=\"&x;\" author=\"A\"/></S>";
        const auto file = writeBytes(folder.getChildFile("entity.vtp"), document);

        const kav41test::TestWatchdog watchdog(std::string("reading a preset whose document type names ") + target,
                                               kWatchdogSeconds);
        const auto info = readPresetMetadata(file);
        // Rating and author must still come through, so the external reference is skipped rather
        // than failing the document; only the outside text must be absent from tags.
        EXPECT_EQ(info.rating, 3) << target;
        EXPECT_EQ(info.author, "A") << target;
        EXPECT_FALSE(info.tags.contains("outside")) << target;
    }
}

// A preset path that is a pipe, a device or a folder reads as no metadata at once and is never written.
TEST(PresetMetadataHead, SpecialFilesAreNeitherReadNorWritten)
{
    presettest::LibraryFixture fixture;
    const auto folder = fixture.presets.getChildFile("User");
    folder.createDirectory();
    const auto pipe = folder.getChildFile("pipe.vtp");
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = folder.getChildFile("zero.vtp");
    // A link to an endless device; a reader that followed it would never reach end of file.
    ASSERT_EQ(::symlink("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    const auto linkToPipe = folder.getChildFile("linked pipe.vtp");
    // The relative target resolves against the link's own folder, reaching the pipe above.
    ASSERT_EQ(::symlink("pipe.vtp", linkToPipe.getFullPathName().toRawUTF8()), 0);
    const auto directory = folder.getChildFile("folder.vtp");
    directory.createDirectory();

    for (const auto& file : {pipe, zero, linkToPipe, directory})
    {
        const kav41test::TestWatchdog watchdog("reading " + file.getFileName().toStdString(), kWatchdogSeconds);
        expectSame(readPresetMetadata(file), {}, file.getFileName().toStdString());
        // Writing is refused with the same message as unparseable XML, so no special path gets
        // replaced by a regular file.
        EXPECT_EQ(writePresetMetadata(file, {3, "t", "a"}).getErrorMessage(), "Preset is not valid XML")
            << file.getFileName();
    }

    struct stat info
    {
    };
    // lstat inspects the path itself rather than its target, showing that the pipe is still a FIFO
    // after the refused write.
    ASSERT_EQ(::lstat(pipe.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // Likewise the link was not replaced by a written file.
    EXPECT_TRUE(zero.isSymbolicLink());

    // Beside them a regular preset is still read and written.
    const auto regular = fixture.writePreset("User/plain.vtp", 1, "x", "y");
    // A regular file in the same folder still takes the write and reads back exactly.
    ASSERT_TRUE(writePresetMetadata(regular, {5, "new", "me"}).wasOk());
    expectSame(readPresetMetadata(regular), {5, "new", "me"}, "regular");
}
} // namespace
