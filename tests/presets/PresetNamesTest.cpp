#include "PresetImportSupport.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using presettest::LibraryFixture;
using presettest::ZipEntrySpec;

int indexOf(const orvane::PresetLibrary& library, const juce::String& key)
{
    for (int i = 0; i < library.presets.size(); ++i)
        if (library.presets[i].key == key)
            return i;
    return -1;
}

struct RefusedName
{
    const char* typed;
    const char* rule; // the message after "<What> name "
};

const RefusedName kRefusedNames[] = {
    {"...", "cannot be made only of dots"},
    {"....", "cannot be made only of dots"},
    {" ... ", "cannot be made only of dots"},
    {".orvane-x", "cannot begin with \".orvane-\""},
    {".orvane-Pads.backup", "cannot begin with \".orvane-\""},
};

// Names the directory iterator would never list, or the library would take for its own temporaries, are refused by
// every operation that creates a name, with a message naming the rule, and nothing is written.
TEST(PresetNames, NamesThatCouldNotBeListedAreRefusedByEveryTypedPath)
{
    for (const auto& c : kRefusedNames)
    {
        LibraryFixture fixture;
        fixture.writePreset("Pads/Lead.vtp");
        orvane::PresetLibrary library;
        LibraryFixture::scan(library);
        const auto before = presettest::listEverything(fixture.presets);
        const juce::String rule(c.rule);

        EXPECT_EQ(library.addBank(c.typed).getErrorMessage(), "Bank name " + rule) << c.typed;
        EXPECT_EQ(library.addCategory("Pads", c.typed).getErrorMessage(), "Category name " + rule) << c.typed;

        auto& lead = library.presets.getReference(indexOf(library, "Pads/Lead.vtp"));
        EXPECT_EQ(library.renamePreset(lead, c.typed).getErrorMessage(), "Preset name " + rule) << c.typed;

        const orvane::PresetLibrary::PresetLocation bank{c.typed, {}, fixture.presets.getChildFile("New")};
        EXPECT_EQ(library.createPresetLocation(bank, true).getErrorMessage(), "Bank name " + rule) << c.typed;

        EXPECT_EQ(presettest::listEverything(fixture.presets), before) << c.typed;
    }
}

// Bank and category names next to the refused ones stay accepted, and what was created is listed.
TEST(PresetNames, NamesNextToTheRefusedOnesAreCreatedAndListed)
{
    for (const auto* name : {"..x", "x..", "a...b", ".hidden", ".orvane", "orvane-.x", "-.orvane-"})
    {
        LibraryFixture fixture;
        fixture.writePreset("Pads/Lead.vtp");
        orvane::PresetLibrary library;
        LibraryFixture::scan(library);

        ASSERT_TRUE(library.addBank(name).wasOk()) << name;
        ASSERT_TRUE(library.addCategory("Pads", name).wasOk()) << name;
        LibraryFixture::scan(library);

        const auto listed = [](const juce::Array<PresetListRow>& rows, const juce::String& wanted)
        {
            for (const auto& row : rows)
                if (row.name == wanted)
                    return true;
            return false;
        };
        EXPECT_TRUE(listed(library.bankList, name)) << name;
        library.selectedBank = "Pads";
        library.refreshLists();
        EXPECT_TRUE(listed(library.categoryList, name)) << name;
    }
}

// The typed-name rule applies to what is being created: a bank that exists under a name nobody could type (an import
// keeps "~Old") still takes new categories, while a new bank of that name is still refused.
TEST(PresetNames, ExistingBanksTakeNewCategoriesWhateverTheirName)
{
    LibraryFixture fixture;
    // Built literally: getChildFile would take a leading "~" for a home folder.
    const auto bank = presetpaths::literalChild(fixture.presets, "~Old");
    ASSERT_TRUE(bank.createDirectory());
    ASSERT_TRUE(bank.getChildFile("Lead.vtp").replaceWithText("<?xml version=\"1.0\"?><KAV-41_SETTINGS/>"));
    orvane::PresetLibrary library;
    LibraryFixture::scan(library);

    EXPECT_EQ(library.addCategory("~Old", "Warm").getErrorMessage(), "");
    EXPECT_TRUE(bank.getChildFile("Warm").isDirectory());
    EXPECT_EQ(library.addBank("~New").getErrorMessage(), "Bank name cannot begin with \"~\"");
    EXPECT_FALSE(presetpaths::literalChild(fixture.presets, "~New").exists());
    EXPECT_EQ(library.addCategory("~Old", "~Cold").getErrorMessage(), "Category name cannot begin with \"~\"");
    EXPECT_FALSE(presetpaths::literalChild(bank, "~Cold").exists());
}

// Archive paths go through the same rule: entries that could not be listed are left out with the links, unsafe paths
// and duplicates, and the question and the result say how many and name the first few. A leading "~" is a name.
TEST(PresetNames, ArchiveEntriesTheLibraryCouldNotListAreLeftOutAndCounted)
{
    const std::vector<ZipEntrySpec> entries = {
        {"Pads/ok.vtp", "ok"},       {"Pads/.../a.vtp", "x"},
        {"Pads/..../b.vtp", "x"},    {"Pads/.orvane-x/c.vtp", "x"},
        {"Pads/.orvane-d.vtp", "x"}, {"Pads/~tilde.vtp", "tilde"},
        {"Pads/../e.vtp", "x"},      {"Pads/link.vtp", "/etc/passwd", true},
        {"Pads/ok.vtp", "second"},   {"Pads/readme.txt", "not a preset"},
    };
    const juce::String dropped =
        "7 entries of the archive were left out: \"Pads/.../a.vtp\" (refused name), "
        "\"Pads/..../b.vtp\" (refused name), \"Pads/.orvane-x/c.vtp\" (refused name) and 4 more";

    for (const bool replacing : {false, true})
    {
        LibraryFixture fixture;
        fixture.writePreset("Keys/k.vtp");
        if (replacing)
            fixture.writePreset("Pads/Old.vtp");
        orvane::PresetLibrary library;
        kav41test::PresetDialogs yes(library, true);
        LibraryFixture::scan(library);

        const auto archive = fixture.home.homeFolder().getChildFile("pads.zip");
        presettest::writeZip(archive, entries);
        presettest::importChosenAndWait(library, archive);

        if (replacing)
        {
            ASSERT_EQ(yes.questions.size(), 1);
            EXPECT_EQ(yes.questions[0], "Bank \"Pads\" already exists. Replace it with the imported bank?\n\n" +
                                            dropped.replace("were left out", "will be left out") + ".");
        }
        EXPECT_EQ(yes.messages, juce::StringArray({"Imported 2 presets. " + dropped}))
            << replacing << yes.messages.joinIntoString("\n");
        EXPECT_EQ(library.statusText, "Imported 2 presets. " + dropped);
        EXPECT_EQ(presettest::listEverything(fixture.presets),
                  juce::StringArray({"Keys/", "Keys/k.vtp", "Pads/", "Pads/ok.vtp", "Pads/~tilde.vtp"}));
        EXPECT_EQ(fixture.presets.getChildFile("Pads/ok.vtp").loadFileAsString(), "ok");
    }
}

struct ArchiveMessageCase
{
    const char* what;
    std::function<void(const juce::File&)> make;
    const char* message;
};

// Each reason an archive installs nothing has its own message, and nothing is written.
TEST(PresetNames, AnArchiveThatInstallsNothingSaysWhy)
{
    const ArchiveMessageCase cases[] = {
        {"text file", [](const juce::File& f) { f.replaceWithText("just some text, long enough to search"); },
         "Not a readable preset archive"},
        {"empty file", [](const juce::File& f) { f.create(); }, "Not a readable preset archive"},
        {"folder", [](const juce::File& f) { f.createDirectory(); }, "Not a readable preset archive"},
        {"named pipe", [](const juce::File& f) { mkfifo(f.getFullPathName().toRawUTF8(), 0600); },
         "Not a readable preset archive"},
        {"zip without entries", [](const juce::File& f) { presettest::writeZip(f, {}); }, "Preset archive is empty"},
        {"zip without presets",
         [](const juce::File& f) {
             presettest::writeZip(f, {{"readme.txt", "x"}, {"Pads/", ""}});
         },
         "Preset archive is empty"},
        {"zip of presets all left out",
         [](const juce::File& f) {
             presettest::writeZip(f, {{"../a.vtp", "x"}, {"l.vtp", "/etc/passwd", true}});
         },
         "Preset archive contains no importable presets. 2 entries of the archive were left out: \"../a.vtp\" "
         "(unsafe path), \"l.vtp\" (link)"},
    };

    for (const auto& c : cases)
    {
        LibraryFixture fixture;
        fixture.writePreset("Keys/k.vtp");
        orvane::PresetLibrary library;
        kav41test::PresetDialogs user(library, false);
        LibraryFixture::scan(library);
        const auto before = presettest::listEverything(fixture.presets);

        const auto archive = fixture.home.homeFolder().getChildFile("x.zip");
        c.make(archive);
        presettest::importChosenAndWait(library, archive);

        EXPECT_EQ(user.messages, juce::StringArray({c.message})) << c.what;
        EXPECT_EQ(presettest::listEverything(fixture.presets), before) << c.what;

        // The same through a plan made by hand.
        const PresetImportPlan plan{"Pads", fixture.presets.getChildFile("Pads"), "Pads"};
        const auto direct = presettest::importAndWait(library, archive, plan, false);
        EXPECT_TRUE(direct.failed()) << c.what;
        EXPECT_EQ(presettest::listEverything(fixture.presets), before) << c.what;
    }
}
} // namespace
