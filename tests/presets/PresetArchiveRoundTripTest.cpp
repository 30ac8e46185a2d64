#include "PresetImportSupport.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using presettest::LibraryFixture;

const juce::String kLongName = juce::String::repeatedString("Long name ", 24) + "end"; // 243 characters

// Every file below folder with its bytes, by relative path: presets written literally, so no name is reinterpreted.
std::map<juce::String, juce::MemoryBlock> filesBelow(const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;

    for (const auto& name : presettest::listEverything(folder))
    {
        if (name.endsWith("/"))
            continue;

        juce::MemoryBlock bytes;
        presetpaths::literalDescendant(folder, name).loadFileAsData(bytes);
        files[name] = bytes;
    }

    return files;
}

juce::String utf8(const char* text)
{
    return juce::String(juce::CharPointer_UTF8(text));
}

juce::File writeLiteral(const juce::File& root, const juce::String& relativePath, const juce::String& text)
{
    const auto file = presetpaths::literalDescendant(root, relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithText(text);
    return file;
}

juce::File exportSelected(orvane::PresetLibrary& library, const juce::String& bank)
{
    library.selectedBank = bank;
    juce::File archive;
    const auto result = library.buildTemporaryExport(archive);
    EXPECT_TRUE(result.wasOk()) << bank << ": " << result.getErrorMessage();
    return archive;
}

// A library of legal but awkward names: each bank exported and imported back over itself comes back byte for byte,
// and the favourites export imports as a bank holding every favourite.
TEST(PresetArchiveRoundTrip, EveryBankAndTheFavouritesImportBackWhole)
{
    LibraryFixture fixture;
    const auto root = fixture.presets;
    const juce::StringArray banks{"Pads", "~", utf8("Bänk ünïcode"), "Dots.in.a.name", "Spaced  Bank ", kLongName};
    const char* const paths[] = {
        "Pads/~draft.vtp",
        "Pads/Lead.vtp",
        "Pads/a.b.c.vtp",
        "Pads/..leading dots.vtp",
        "Pads/Two  spaces .vtp",
        "Pads/Ünïcödé – ß.vtp",
        "Pads/Warm/Soft.vtp",
        "Pads/~cat/One.vtp",
        "Pads/Dots.in.name/p.vtp",
        "~/~.vtp",
        "~/~/~~.vtp",
        "Bänk ünïcode/Ñ.vtp",
        "Dots.in.a.name/x.y.vtp",
        "Spaced  Bank /Cat /s.vtp",
    };
    for (const auto* path : paths)
        writeLiteral(root, utf8(path), "<S p=\"" + utf8(path) + "\"/>");
    writeLiteral(root, kLongName + "/" + kLongName.substring(0, 200) + ".vtp", "<S long/>");
    writeLiteral(root, "Keys/Warm/Soft.vtp", "<S keys/>");

    const juce::StringArray favourites{"Pads/~draft.vtp", "Pads/Warm/Soft.vtp", "Keys/Warm/Soft.vtp", "~/~/~~.vtp",
                                       utf8("Bänk ünïcode/Ñ.vtp")};
    writeFavoritesFile(orvane::PresetLibrary().getFavoritesFile(), favourites);

    orvane::PresetLibrary library;
    kav41test::PresetDialogs yes(library, true);
    LibraryFixture::scan(library);

    // The favourites first (replacing a bank forgets its favourites): all five arrive, the two "Warm/Soft.vtp" of
    // different banks under distinct names.
    const auto favouritesArchive = exportSelected(library, "Favorites");
    EXPECT_EQ(presettest::zipEntryNames(favouritesArchive).size(), favourites.size());
    presettest::importChosenAndWait(library, favouritesArchive);

    const auto imported = filesBelow(root.getChildFile("Imported Favorites"));
    EXPECT_EQ((int)imported.size(), favourites.size());
    EXPECT_EQ(library.statusText, "Imported 5 presets");
    for (const auto* path : {"~draft.vtp", "~/~~.vtp", "Ñ.vtp"})
        EXPECT_EQ(imported.count(utf8(path)), 1u) << path;
    EXPECT_TRUE(presettest::findTemporaries(root).isEmpty());

    const auto foldersBefore = presettest::listEverything(root);
    for (const auto& bank : banks)
    {
        LibraryFixture::scan(library);
        const auto folder = presetpaths::literalChild(root, bank);
        const auto before = filesBelow(folder);
        ASSERT_FALSE(before.empty()) << bank;

        const auto archive = exportSelected(library, bank);
        presettest::importChosenAndWait(library, archive);

        EXPECT_EQ(yes.questions[yes.questions.size() - 1],
                  "Bank \"" + bank + "\" already exists. Replace it with the imported bank?");
        EXPECT_EQ(filesBelow(folder), before) << bank;
        const auto count = (int)before.size();
        EXPECT_EQ(library.statusText, "Imported " + juce::String(count) + (count == 1 ? " preset" : " presets"))
            << bank;
        EXPECT_TRUE(presettest::findTemporaries(root).isEmpty()) << bank;
        LibraryFixture::pumpUntil([&] { return library.isScanReady; });
        EXPECT_EQ(library.selectedBank, bank);
    }

    // Each import went back into its own bank: no other folder or file appeared or went.
    EXPECT_EQ(presettest::listEverything(root), foldersBefore);
}

// A favourite that is a link to a preset is exported with the preset's bytes, so it imports like any other.
TEST(PresetArchiveRoundTrip, AFavouriteThatIsALinkExportsItsPreset)
{
    LibraryFixture fixture;
    const auto target = fixture.writePreset("Pads/Real.vtp");
    fixture.presets.getChildFile("Keys").createDirectory();
    ASSERT_EQ(symlink(target.getFullPathName().toRawUTF8(),
                      fixture.presets.getChildFile("Keys/Linked.vtp").getFullPathName().toRawUTF8()),
              0);
    writeFavoritesFile(orvane::PresetLibrary().getFavoritesFile(), {"Pads/Real.vtp", "Keys/Linked.vtp"});

    orvane::PresetLibrary library;
    LibraryFixture::scan(library);
    const auto archive = exportSelected(library, "Favorites");
    presettest::importChosenAndWait(library, archive);

    const auto bank = fixture.presets.getChildFile("Imported Favorites");
    EXPECT_EQ(bank.getChildFile("Real.vtp").loadFileAsString(), target.loadFileAsString());
    EXPECT_EQ(bank.getChildFile("Linked.vtp").loadFileAsString(), target.loadFileAsString());
    EXPECT_FALSE(bank.getChildFile("Linked.vtp").isSymbolicLink());
    EXPECT_EQ(library.statusText, "Imported 2 presets");
}
// A bank whose name holds a character a typed name would lose comes back under its own name, beside the bank of the
// cleaned name: the question names it, and yes replaces it and nothing else.
TEST(PresetArchiveRoundTrip, ABankNamedWithCharactersATypedNameLosesComesBackAsItself)
{
    for (const auto& [bank, cleaned] :
         {std::pair<const char*, const char*>{"Pads#", "Pads"}, {"Warm: Soft", "Warm Soft"}, {"Lead?", "Lead"}})
    {
        LibraryFixture fixture;
        writeLiteral(fixture.presets, juce::String(bank) + "/Mine.vtp", "<S v=\"exported\"/>");
        writeLiteral(fixture.presets, juce::String(cleaned) + "/Other.vtp", "<S v=\"other\"/>");
        const auto cleanedBefore = filesBelow(presetpaths::literalChild(fixture.presets, cleaned));
        orvane::PresetLibrary library;
        LibraryFixture::scan(library);

        const auto archive = exportSelected(library, bank);
        const auto bankBefore = filesBelow(presetpaths::literalChild(fixture.presets, bank));
        kav41test::PresetDialogs yes(library, true);
        presettest::importChosenAndWait(library, archive);

        EXPECT_EQ(yes.questions, juce::StringArray({"Bank \"" + juce::String(bank) +
                                                    "\" already exists. Replace it with the imported bank?"}))
            << bank;
        EXPECT_EQ(filesBelow(presetpaths::literalChild(fixture.presets, bank)), bankBefore) << bank;
        EXPECT_EQ(filesBelow(presetpaths::literalChild(fixture.presets, cleaned)), cleanedBefore) << bank;
        LibraryFixture::pumpUntil([&] { return library.isScanReady; });
        EXPECT_EQ(library.selectedBank, bank);
    }
}
} // namespace
