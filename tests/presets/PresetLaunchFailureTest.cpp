#include "PresetImportSupport.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What a scan or an import does when the system makes no thread for one of its steps: the step ends at once with a
// message naming the reason, nothing stays busy, the disk keeps nothing that the next scan does not tidy at once, and
// the library works afterwards.
namespace
{
using orvane::moduleThreads::ScopedLaunchRefusal;
using presettest::LibraryFixture;
using Tree = kav41test::Tree;

constexpr int kArchivePresets = 20;
constexpr int kOldPresets = 5;
constexpr int kThreadsEndTimeoutMs = 30000;
constexpr int kLongestHoldMs = 20000;

// Refuses every thread launch from now until the message loop handles its next message: switched on at a moment of
// the message thread, it covers the launch that follows in the same call and none after it.
class RefusalUntilNextMessage
{
public:
    ~RefusalUntilNextMessage()
    {
        for (auto& refusal : refusals)
            refusal->reset();
    }

    void start()
    {
        auto refusal = std::make_shared<std::optional<ScopedLaunchRefusal>>();
        refusal->emplace();
        refusals.push_back(refusal);
        juce::MessageManager::callAsync([refusal] { refusal->reset(); });
    }

private:
    std::vector<std::shared_ptr<std::optional<ScopedLaunchRefusal>>> refusals;
};

// Holds the import's thread in a hook until released; shared with the hook, so it outlives the thread's wait.
struct HookHold
{
    juce::WaitableEvent reached{true}, released{true};

    void holdHere()
    {
        reached.signal();
        released.wait(kLongestHoldMs);
    }
};

// A library whose file-system seams and status line tell the test the moment just before a step's launch, and which
// answers every question with yes.
class SeamLibrary : public orvane::PresetLibrary
{
public:
    SeamLibrary()
    {
        messageHandler = [this](const juce::String& text) { messages.add(text); };
        confirmHandler = [this](const juce::String&, const juce::String&, std::function<void(bool)> onAnswer)
        {
            if (refuseWhileAnswering)
            {
                const ScopedLaunchRefusal refusal;
                onAnswer(true);
            }
            else
            {
                onAnswer(true);
            }
        };
    }

    void setStatusText(const juce::String& text) override
    {
        PresetLibrary::setStatusText(text);
        if (onStatus)
            onStatus(text);
    }

    juce::StringArray messages;
    bool refuseWhileAnswering = false;
    std::function<void()> beforeExchange;
    std::function<bool(const juce::File& from, const juce::File& to)> failRename;
    std::function<void(const juce::String& text)> onStatus;

protected:
    presetpaths::Exchange exchangeItems(const juce::File& a, const juce::File& b) override
    {
        if (beforeExchange)
            beforeExchange();
        return PresetLibrary::exchangeItems(a, b);
    }

    bool renameItem(const juce::File& from, const juce::File& to) override
    {
        if (failRename && failRename(from, to))
            return false;
        return PresetLibrary::renameItem(from, to);
    }
};

// One case's library and what it works with.
struct Operation
{
    Operation(LibraryFixture& libraryFixture, const juce::File& bankArchive)
        : fixture(libraryFixture)
        , archive(bankArchive)
    {
        startLibrary();
    }

    void startLibrary()
    {
        library = std::make_unique<SeamLibrary>();
        probe = presettest::attachScanProbe(*library);
    }

    LibraryFixture& fixture;
    juce::File archive;
    std::unique_ptr<SeamLibrary> library;
    std::shared_ptr<presettest::ScanProbe> probe;
    std::shared_ptr<HookHold> hold = std::make_shared<HookHold>();
    RefusalUntilNextMessage refusal;

    juce::File pads() const { return fixture.presets.getChildFile("Pads"); }

    // Lets every held thread go and waits for all of them, so no case leaves one behind, failed or not.
    ~Operation()
    {
        probe->held = false;
        hold->released.signal();
        orvane::moduleThreads::joinAll(kThreadsEndTimeoutMs);
    }
};

// What the lists show once a scan could not start.
enum class Lists
{
    notAScan,
    asBefore, // the last complete scan's, which the scan was checking
    empty     // the scan had begun afresh
};

enum class Outcome
{
    unchanged, // the disk as before the operation
    replaced,  // "Pads" holds the imported bank; everything else as before
    replacedKeepingTheOldBankAside
};

struct LaunchCase
{
    const char* what;
    bool bankExists; // "Pads" exists before the import
    std::function<void(Operation&)> run;
    // What the library (or, once it went, a new one after its scan) showed, in order; "<presets>" stands for the
    // presets folder.
    std::vector<const char*> messages;
    const char* aside; // the one temporary the failure leaves, until the next scan; empty for none
    Outcome outcome;
    Lists lists = Lists::notAScan;
};

// Every path "Pads/Category c/Preset p.vtp" of writeBankArchive below the bank, as listEverything lists them.
juce::StringArray importedPads()
{
    juce::StringArray names;
    for (int i = 0; i < kArchivePresets; ++i)
    {
        const auto category = "Category " + juce::String(i % 10) + "/";
        names.addIfNotAlreadyThere(category);
        names.add(category + "Preset " + juce::String(i) + ".vtp");
    }
    names.sort(false);
    return names;
}

Tree without(Tree tree, const juce::String& prefix)
{
    for (auto it = tree.begin(); it != tree.end();)
        it = it->first.startsWith(prefix) ? tree.erase(it) : std::next(it);
    return tree;
}

// Stops pumping as soon as the import's thread reaches the hook, lets it end without the message loop (so the task
// never reports it), and destroys the library while no thread can be started.
void destroyWithTheStepUnreported(Operation& run)
{
    run.library->importChosenArchive(run.archive);
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return run.hold->reached.wait(0); }, kThreadsEndTimeoutMs));
    run.hold->released.signal();
    ASSERT_TRUE(orvane::moduleThreads::joinAll(kThreadsEndTimeoutMs));

    const ScopedLaunchRefusal refusal;
    run.library.reset();
}

// Each place a scan or an import launches a thread, with the system refusing a thread at that moment only.
TEST(PresetLaunchFailure, EveryStepWithoutAThreadEndsCleanly)
{
    const std::vector<LaunchCase> cases = {
        {"a scan",
         false,
         [](Operation& run)
         {
             const ScopedLaunchRefusal refusal;
             run.library->rescanPresets();
         },
         {"Could not scan presets: no thread could be started"},
         "",
         Outcome::unchanged,
         Lists::asBefore},
        {"a rescan that waited for a held scan",
         false,
         [](Operation& run)
         {
             auto& library = *run.library;
             run.probe->held = run.probe->heldThroughStop = true;
             library.hasCompletedScan = false; // every preset is read again, so the scan can be held in a read
             library.rescanPresets();
             ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return run.probe->readsUnderway.load() == 1; }));
             library.rescanPresets();
             EXPECT_EQ(library.statusText, "Waiting for the preset scan to stop...");

             const ScopedLaunchRefusal refusal;
             run.probe->held = false;
             EXPECT_TRUE(LibraryFixture::pumpUntil([&] { return !library.isScanning; }));
         },
         {"Could not scan presets: no thread could be started"},
         "",
         Outcome::unchanged,
         Lists::empty},
        {"reading the archive",
         false,
         [](Operation& run)
         {
             const ScopedLaunchRefusal refusal;
             run.library->importChosenArchive(run.archive);
         },
         {"Could not read the preset archive: no thread could be started"},
         "",
         Outcome::unchanged},
        {"unpacking a new bank",
         false,
         [](Operation& run)
         {
             const auto plan = run.library->makeImportPlan(run.archive, run.library->getImportRootFolder());
             const ScopedLaunchRefusal refusal;
             EXPECT_EQ(run.library->importPresetArchive(run.archive, plan, false).getErrorMessage(), "");
         },
         {"Could not import presets: no thread could be started"},
         "",
         Outcome::unchanged},
        {"unpacking a replacing bank after the question",
         true,
         [](Operation& run)
         {
             run.library->refuseWhileAnswering = true;
             presettest::importChosenAndWait(*run.library, run.archive);
         },
         {"Could not import presets: no thread could be started"},
         "",
         Outcome::unchanged},
        {"keeping what was saved into the replaced bank",
         true,
         [](Operation& run)
         {
             run.library->beforeExchange = [&run] { run.refusal.start(); };
             presettest::importChosenAndWait(*run.library, run.archive);
         },
         {"Imported 20 presets, but what was saved into the bank during the import could not all be moved into it "
          "(no thread could be started): the replaced bank is kept at <presets>/.orvane-Pads.backup",
          "Kept the backup an interrupted operation left: <presets>/.orvane-Pads.backup"},
         ".orvane-Pads.backup",
         Outcome::replacedKeepingTheOldBankAside},
        {"removing a bank that could not be installed",
         false,
         [](Operation& run)
         {
             run.library->failRename = [&run](const juce::File& from, const juce::File& to)
             {
                 if (to != run.pads() || !from.getFileName().endsWith(presetpaths::importingSuffix))
                     return false;
                 run.refusal.start();
                 return true;
             };
             presettest::importChosenAndWait(*run.library, run.archive);
         },
         {"Could not install imported preset bank", "Removed 1 item left by interrupted operations"},
         ".orvane-Pads.importing.deleting",
         Outcome::unchanged},
        {"removing the replaced bank",
         true,
         [](Operation& run)
         {
             run.library->onStatus = [&run, started = false](const juce::String& text) mutable
             {
                 if (!started && text.startsWith("Imported "))
                     run.refusal.start();
                 started = started || text.startsWith("Imported ");
             };
             presettest::importChosenAndWait(*run.library, run.archive);
         },
         {"Imported 20 presets, but the replaced bank could not be removed from <presets>/.orvane-Pads.deleting",
          "Removed 1 item left by interrupted operations"},
         ".orvane-Pads.deleting",
         Outcome::replaced},
        {"removing an unpacked bank nobody installs, the library gone",
         false,
         [](Operation& run)
         {
             run.library->getImportHooks().afterEntry = [hold = run.hold](int done)
             {
                 if (done == kArchivePresets)
                     hold->holdHere();
             };
             destroyWithTheStepUnreported(run);
         },
         {"Removed 1 item left by interrupted operations"},
         ".orvane-Pads.importing.deleting",
         Outcome::unchanged},
        {"removing the replaced bank set aside, the library gone",
         true,
         [](Operation& run)
         {
             run.library->getImportHooks().beforeKeeping = [hold = run.hold] { hold->holdHere(); };
             destroyWithTheStepUnreported(run);
         },
         {"Removed 1 item left by interrupted operations"},
         ".orvane-Pads.deleting",
         Outcome::replaced},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LibraryFixture fixture;
        fixture.writePreset("Keys/k.vtp");
        if (c.bankExists)
            for (int i = 0; i < kOldPresets; ++i)
                fixture.writePreset("Pads/Old " + juce::String(i) + ".vtp");
        const auto home = fixture.home.homeFolder();
        const auto other = home.getChildFile("strings.zip");
        presettest::writeZip(other, {{"Strings/s.vtp", "s"}});

        Operation run(fixture, presettest::writeBankArchive(home.getChildFile("pads.zip"), kArchivePresets));
        LibraryFixture::scan(*run.library);
        const auto before = kav41test::snapshotTree(fixture.presets);
        const auto oldPads = kav41test::snapshotTree(run.pads());
        const auto listsBefore = presettest::describeLists(*run.library);
        juce::StringArray expectedMessages;
        for (const auto* message : c.messages)
            expectedMessages.add(juce::String(message).replace("<presets>", fixture.presets.getFullPathName()));

        c.run(run);

        // The operation has ended: nothing busy, its message first, nothing left that the next scan keeps.
        if (run.library != nullptr)
        {
            auto& library = *run.library;
            EXPECT_TRUE(
                LibraryFixture::pumpUntil([&] { return !library.isImporting() && !library.isScanning; }, 10000));
            EXPECT_EQ(library.messages[0], expectedMessages[0]);
            if (c.lists == Lists::asBefore)
            {
                EXPECT_EQ(presettest::describeLists(library), listsBefore);
            }
            if (c.lists == Lists::empty)
            {
                EXPECT_TRUE(library.presets.isEmpty());
                EXPECT_TRUE(library.presetFolders.isEmpty());
            }
        }
        juce::StringArray aside;
        if (*c.aside != 0)
            aside.add(c.aside);
        EXPECT_EQ(presettest::findTemporaries(fixture.presets), aside);

        // The next scan tidies what is left, and the library lists the disk.
        if (run.library == nullptr)
            run.startLibrary();
        auto& library = *run.library;
        LibraryFixture::scan(library);
        EXPECT_EQ(library.messages.joinIntoString("\n"), expectedMessages.joinIntoString("\n"));

        const bool keptAside = c.outcome == Outcome::replacedKeepingTheOldBankAside;
        EXPECT_EQ(presettest::findTemporaries(fixture.presets).joinIntoString(", "),
                  juce::String(keptAside ? c.aside : ""));
        const auto after = kav41test::snapshotTree(fixture.presets);
        if (c.outcome == Outcome::unchanged)
        {
            EXPECT_EQ(after, before);
        }
        else
        {
            EXPECT_EQ(presettest::listEverything(run.pads()).joinIntoString(", "), importedPads().joinIntoString(", "));
            EXPECT_EQ(without(without(after, "Pads/"), ".orvane-"), without(before, "Pads/"));
        }
        if (keptAside)
        {
            EXPECT_EQ(kav41test::snapshotTree(fixture.presets.getChildFile(c.aside)), oldPads);
        }
        EXPECT_EQ(presettest::describeLists(library), presettest::describeFreshScan(library));

        // The next import works.
        presettest::importChosenAndWait(library, other);
        EXPECT_EQ(library.lastImportResult.getErrorMessage(), "");
        EXPECT_EQ(fixture.presets.getChildFile("Strings/s.vtp").loadFileAsString(), "s");
        EXPECT_FALSE(library.isImporting());
    }
}
} // namespace
