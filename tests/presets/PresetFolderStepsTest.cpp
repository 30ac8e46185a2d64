#include "PresetImportSupport.h"
#include "PresetTestSupport.h"
#include "support/TestWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <unistd.h>

// A delete and a replace work on the folder they set aside from its descriptor and those of the folders below it:
// another program that swaps one of those folders for a link while they run never leads them outside the library,
// and a temporary another operation claims inside the folder stays that operation's.
namespace
{
using kav41test::TestWatchdog;
using presettest::LibraryFixture;

constexpr int kWatchdogSeconds = 60;
constexpr int kJoinTimeoutMs = 20000;
constexpr int kArchivePresets = 20;

enum class Operation
{
    remove,
    replace
};

// The bank's presets, below "Pads". The folder outside the library holds the same names, so a step led through a
// link finds something there to remove or move.
const juce::StringArray kBankItems{"Old.vtp", "Other.vtp", "Warm/a.vtp", "Warm/b.vtp", "Warm/c.vtp", "Warm/Deep/d.vtp"};
const juce::StringArray kSaves{"Warm/NewA.vtp", "Warm/NewB.vtp"};

// Starts the operation on the bank "Pads"; the user answers yes.
void start(orvane::PresetLibrary& library, Operation operation, const juce::File& archive)
{
    if (operation == Operation::replace)
        library.importChosenArchive(archive);
    else
        library.confirmDeletePresetLocation(library.resolvePresetLocation("Pads", {}), "Bank", "Pads", true);
}

bool waitUntilDone(orvane::PresetLibrary& library)
{
    return LibraryFixture::pumpUntil([&] { return !library.isImporting() && !library.isDeleting(); });
}

// Library, bank, outside folder and archive of one row.
struct Setting
{
    Setting()
    {
        for (const auto& item : kBankItems)
        {
            fixture.writePreset("Pads/" + item);
            const auto there = outside.getChildFile(item);
            there.getParentDirectory().createDirectory();
            there.replaceWithText("outside the library: " + item);
        }
        outside.getChildFile("notes.txt").replaceWithText("outside the library");
        fixture.writePreset("Keys/k.vtp");
        moved.createDirectory();
        presettest::writeBankArchive(archive, kArchivePresets);
    }

    // The preset files below folder, links never followed, by relative path.
    static juce::StringArray filesBelow(const juce::File& folder)
    {
        juce::StringArray files;
        for (const auto& name : presettest::listEverything(folder))
            if (!name.endsWith("/"))
                files.add(name);
        return files;
    }

    LibraryFixture fixture;
    juce::File outside = fixture.home.homeFolder().getChildFile("Outside");
    juce::File moved = fixture.home.homeFolder().getChildFile("Moved");
    juce::File archive = fixture.home.homeFolder().getChildFile("pads.zip");
    juce::File pads = fixture.presets.getChildFile("Pads");
    juce::File backup = fixture.presets.getChildFile(".orvane-Pads.backup");
};

// What another program does: moves folder away (into moved) and puts a link to target in its place. Shared with the
// operation's thread, which calls it from a seam.
struct Swap
{
    juce::File moved, target;
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};

    void operator()(const juce::File& folder)
    {
        if (done.exchange(true))
            return;
        const auto away = moved.getChildFile(folder.getFileName()).getFullPathName();
        failed = std::rename(folder.getFullPathName().toRawUTF8(), away.toRawUTF8()) != 0 ||
                 ::symlink(target.getFullPathName().toRawUTF8(), folder.getFullPathName().toRawUTF8()) != 0;
    }
};

enum class Victim
{
    setAside,    // the folder set aside itself
    folderInside // its "Warm"
};

enum class SwapAt
{
    firstRemoval,  // of the folder set aside (or of an item in "Warm")
    secondRemoval, // the same, one removal later
    firstKept      // after the keep step's first move of a preset saved after the question
};

struct LinkCase
{
    const char* what;
    Operation operation;
    Victim victim;
    SwapAt at;
    juce::StringArray messages;
};

// A folder swapped for a link to a folder outside the library while a delete or a replace works on the folder it set
// aside is never entered: the outside folder stays byte for byte as it was, the link goes as a link, and the rest of
// the bank, wherever the other program moved it, is removed. During the keep step, the presets saved after the
// question are moved from the folder set aside, never from where the link leads.
TEST(PresetFolderSteps, AFolderSwappedForALinkIsNeverEntered)
{
    const TestWatchdog watchdog("folders swapped for links during deletes and replaces", kWatchdogSeconds);
    const juce::String notDeleted = "Could not delete preset location";
    const LinkCase cases[] = {
        {"delete, the folder set aside swapped at the first removal",
         Operation::remove,
         Victim::setAside,
         SwapAt::firstRemoval,
         {}},
        {"delete, a folder inside swapped between its removals",
         Operation::remove,
         Victim::folderInside,
         SwapAt::firstRemoval,
         {}},
        {"replace, the folder set aside swapped at the second removal",
         Operation::replace,
         Victim::setAside,
         SwapAt::secondRemoval,
         {}},
        {"replace, a folder inside swapped between its removals",
         Operation::replace,
         Victim::folderInside,
         SwapAt::secondRemoval,
         {}},
        {"delete, the folder set aside swapped while saves are kept",
         Operation::remove,
         Victim::setAside,
         SwapAt::firstKept,
         {notDeleted}},
        {"replace, a folder inside swapped while saves are kept",
         Operation::replace,
         Victim::folderInside,
         SwapAt::firstKept,
         {"Imported 20 presets. Kept 2 presets saved into the bank during the import"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Setting setting;
        const auto outsideBefore = presettest::snapshotTree(setting.outside);
        const bool keeping = c.at == SwapAt::firstKept;
        const auto swap = std::make_shared<Swap>();
        swap->moved = setting.moved;
        swap->target = c.victim == Victim::setAside ? setting.outside : setting.outside.getChildFile("Warm");

        orvane::PresetLibrary library;
        LibraryFixture::scan(library);
        kav41test::PresetDialogs user(library, true);
        juce::StringArray savedTexts;
        if (keeping)
            library.confirmHandler = [&](const juce::String&, const juce::String&, std::function<void(bool)> onAnswer)
            {
                for (const auto& save : kSaves)
                    savedTexts.add(setting.fixture.writePreset("Pads/" + save, 3).loadFileAsString());
                onAnswer(true);
            };

        const auto presets = setting.fixture.presets;
        const int swapAt = c.at == SwapAt::secondRemoval ? 2 : 1;
        const auto removals = std::make_shared<std::atomic<int>>(0);
        const auto victim = c.victim;
        library.removeStep = [swap, removals, swapAt, victim, presets](const presetpaths::FolderItem& item)
        {
            // The folder set aside is the item's ancestor in the presets folder.
            auto top = item.path;
            while (top.getParentDirectory() != presets && top.getParentDirectory() != top)
                top = top.getParentDirectory();
            const auto inside = item.path.getParentDirectory();
            if (victim == Victim::setAside && ++*removals == swapAt)
                (*swap)(top);
            if (victim == Victim::folderInside && inside.getFileName() == "Warm" && ++*removals == swapAt)
                (*swap)(inside);
            return presetpaths::removeItem(item);
        };
        if (keeping)
        {
            const auto aside = victim == Victim::setAside ? setting.backup : setting.backup.getChildFile("Warm");
            const auto afterRename = [swap, aside] { (*swap)(aside); };
            library.afterDeletionRename = afterRename;
            library.getImportHooks().afterRename = afterRename;
        }

        start(library, c.operation, setting.archive);
        ASSERT_TRUE(waitUntilDone(library));
        ASSERT_TRUE(orvane::moduleThreads::joinAll(kJoinTimeoutMs));
        ASSERT_TRUE(swap->done && !swap->failed);
        // The scan that follows says nothing more: no leftover of the operation is found.
        LibraryFixture::scan(library);

        EXPECT_TRUE(presettest::snapshotTree(setting.outside) == outsideBefore);
        EXPECT_TRUE(setting.fixture.presets.getChildFile("Keys/k.vtp").existsAsFile());
        EXPECT_FALSE(setting.pads.getChildFile("Old.vtp").exists());
        EXPECT_EQ(setting.pads.getChildFile("Category 0/Preset 0.vtp").existsAsFile(),
                  c.operation == Operation::replace);
        if (!keeping)
        {
            // The link went as a link, with the rest of the bank; what was moved away was emptied from where it lay.
            EXPECT_EQ(user.messages, c.messages) << user.messages.joinIntoString("\n");
            EXPECT_TRUE(presettest::findTemporaries(setting.fixture.presets).isEmpty())
                << presettest::findTemporaries(setting.fixture.presets).joinIntoString(", ");
            EXPECT_TRUE(Setting::filesBelow(setting.moved).isEmpty())
                << Setting::filesBelow(setting.moved).joinIntoString(", ");
            continue;
        }

        // Each save survives once, below the bank's name; the link is left as it is, never entered.
        EXPECT_EQ(user.messages, c.messages) << user.messages.joinIntoString("\n");
        for (int i = 0; i < kSaves.size(); ++i)
            EXPECT_EQ(setting.pads.getChildFile(kSaves[i]).loadFileAsString(), savedTexts[i]) << kSaves[i];
        const auto link = victim == Victim::setAside ? setting.backup : setting.backup.getChildFile("Warm");
        EXPECT_TRUE(link.isSymbolicLink() || !link.exists());
        auto everywhere = Setting::filesBelow(setting.fixture.presets.getParentDirectory());
        everywhere.addArray(Setting::filesBelow(setting.moved));
        int copies = 0;
        for (const auto& name : everywhere)
            copies += name.endsWith("/NewA.vtp") || name.endsWith("/NewB.vtp") ? 1 : 0;
        EXPECT_EQ(copies, kSaves.size());
    }
}

enum class ClaimedBy
{
    nobody,
    thisProcess,
    anotherProcess
};

struct ClaimedTemporaryCase
{
    const char* what;
    Operation operation;
    ClaimedBy claimedBy;
};

// A temporary in a bank that another operation claims (a category it set aside, here holding a preset saved after its
// question) is that operation's: the bank's delete or replace moves it back under the bank's name instead of taking
// it with the bank. One nobody claims is a leftover and goes with its folder.
TEST(PresetFolderSteps, ATemporaryAnotherOperationClaimsStaysUnderTheBanksName)
{
    const TestWatchdog watchdog("claimed temporaries inside a bank", kWatchdogSeconds);
    const ClaimedTemporaryCase cases[] = {
        {"delete, claimed in this process", Operation::remove, ClaimedBy::thisProcess},
        {"delete, claimed by another process", Operation::remove, ClaimedBy::anotherProcess},
        {"replace, claimed in this process", Operation::replace, ClaimedBy::thisProcess},
        {"delete, claimed by nobody", Operation::remove, ClaimedBy::nobody},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Setting setting;
        orvane::PresetLibrary library;
        LibraryFixture::scan(library);
        kav41test::PresetDialogs user(library, true);

        const auto temporary = setting.pads.getChildFile(".orvane-Warm.backup");
        ASSERT_TRUE(temporary.getChildFile("Warm").createDirectory().wasOk());
        const auto saved = temporary.getChildFile("Warm/Mine.vtp");
        ASSERT_TRUE(saved.replaceWithText("saved into the category"));
        std::unique_ptr<presetpaths::OperationClaim> claim;
        std::unique_ptr<presettest::ClaimsInAnotherProcess> otherProcess;
        if (c.claimedBy == ClaimedBy::thisProcess)
            claim = std::make_unique<presetpaths::OperationClaim>(temporary);
        if (c.claimedBy == ClaimedBy::anotherProcess)
            otherProcess = std::make_unique<presettest::ClaimsInAnotherProcess>(juce::Array<juce::File>{temporary});
        ASSERT_TRUE(claim == nullptr || claim->isHeld());
        ASSERT_TRUE(otherProcess == nullptr || otherProcess->isHolding());

        start(library, c.operation, setting.archive);
        ASSERT_TRUE(waitUntilDone(library));
        ASSERT_TRUE(orvane::moduleThreads::joinAll(kJoinTimeoutMs));
        // The scan that follows leaves the claimed temporary to its operation, and says nothing of it.
        LibraryFixture::scan(library);

        EXPECT_EQ(saved.loadFileAsString(), c.claimedBy == ClaimedBy::nobody ? "" : "saved into the category");
        EXPECT_FALSE(setting.pads.getChildFile("Old.vtp").exists());
        EXPECT_FALSE(setting.pads.getChildFile("Warm").exists());
        EXPECT_EQ(setting.pads.getChildFile("Category 0/Preset 0.vtp").existsAsFile(),
                  c.operation == Operation::replace);
        EXPECT_EQ(presettest::findTemporaries(setting.fixture.presets),
                  c.claimedBy == ClaimedBy::nobody ? juce::StringArray()
                                                   : juce::StringArray({"Pads/.orvane-Warm.backup"}));
        EXPECT_TRUE(user.messages.isEmpty()) << user.messages.joinIntoString("\n");
    }
}

// While the keep step moves what was saved after the question into the bank, it claims the bank, never waiting: a bank
// another operation holds gets nothing, and the replaced bank stays set aside with the save in it, as reported.
TEST(PresetFolderSteps, TheKeepStepFillsNoBankAnotherOperationHolds)
{
    const TestWatchdog watchdog("a keep step into a claimed bank", kWatchdogSeconds);
    Setting setting;
    orvane::PresetLibrary library;
    LibraryFixture::scan(library);
    kav41test::PresetDialogs user(library, true);
    juce::String savedText;
    library.confirmHandler = [&](const juce::String&, const juce::String&, std::function<void(bool)> onAnswer)
    {
        savedText = setting.fixture.writePreset("Pads/Mine.vtp", 3).loadFileAsString();
        onAnswer(true);
    };
    // Another window's operation claims the new bank as the keep step begins.
    const auto otherWindow = std::make_shared<std::unique_ptr<presetpaths::OperationClaim>>();
    library.getImportHooks().beforeKeeping = [otherWindow, pads = setting.pads]
    { *otherWindow = std::make_unique<presetpaths::OperationClaim>(pads); };

    start(library, Operation::replace, setting.archive);
    ASSERT_TRUE(waitUntilDone(library));
    ASSERT_TRUE(orvane::moduleThreads::joinAll(kJoinTimeoutMs));
    ASSERT_TRUE(*otherWindow != nullptr && (*otherWindow)->isHeld());
    otherWindow->reset();
    LibraryFixture::scan(library);

    EXPECT_FALSE(setting.pads.getChildFile("Mine.vtp").exists());
    EXPECT_EQ(setting.backup.getChildFile("Mine.vtp").loadFileAsString(), savedText);
    EXPECT_TRUE(setting.backup.getChildFile("Old.vtp").existsAsFile());
    const auto keptAt = setting.backup.getFullPathName();
    const juce::StringArray expected{
        "Imported 20 presets, but what was saved into the bank during the import could not "
        "all be moved into it: the replaced bank is kept at " +
            keptAt,
        juce::String("Kept the backup an interrupted operation left: ") + keptAt};
    EXPECT_EQ(user.messages, expected) << user.messages.joinIntoString("\n");
}
} // namespace
