#include "PresetImportSupport.h"
#include "PresetSetAsideSupport.h"
#include "PresetTestSupport.h"
#include "support/JoiningThread.h"
#include "support/TestWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

// What a delete and a replace do at the edges of the sequence they share (set aside at the commit, then keep, rename
// to be removed and remove on a thread): when the module's threads are asked to stop, when no thread can be started,
// when the bank is a link, and when another window's operation holds the bank.
namespace
{
using kav41test::TestWatchdog;
using presettest::LibraryFixture;
using presettest::Operation;
using Tree = std::map<juce::String, juce::MemoryBlock>;

constexpr int kWatchdogSeconds = 60;
constexpr int kJoinTimeoutMs = 20000;
constexpr int kArchivePresets = 20;
constexpr int kLargeBankFolders = 20;
constexpr int kLargeBankPresetsPerFolder = 25;

const char* const kNotDeleted = "Could not delete preset location";
const char* const kRestoredNote = "Restored \"Pads\" from the backup an interrupted operation left";
const char* const kKeptNote = "Kept the backup an interrupted operation left: ";

// A bank of kLargeBankFolders folders of presets, and another bank beside it.
void writeLargeBank(LibraryFixture& fixture)
{
    fixture.writePreset("Keys/k.vtp");
    for (int folder = 0; folder < kLargeBankFolders; ++folder)
        for (int preset = 0; preset < kLargeBankPresetsPerFolder; ++preset)
            fixture.writePreset("Pads/Warm " + juce::String(folder) + "/Old " + juce::String(preset) + ".vtp");
}

// Starts the operation on the bank "Pads", the user answering yes to every question (after onQuestion, when given).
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

// A question handler that runs onQuestion (when set) before it answers, and notes each question and message.
struct User
{
    User(orvane::PresetLibrary& library, bool reply)
    {
        library.confirmHandler =
            [this, reply](const juce::String& title, const juce::String&, std::function<void(bool)> onAnswer)
        {
            titles.add(title);
            if (onQuestion)
                onQuestion();
            onAnswer(reply);
        };
        library.messageHandler = [this](const juce::String& text) { messages.add(text); };
    }

    std::function<void()> onQuestion;
    juce::StringArray titles, messages;
};

// The module's threads being asked to stop, held there: a thread of the module that ends only when released keeps
// moduleThreads::stopAndJoinAll waiting on a thread of the test, so every thread launched meanwhile is asked to stop at
// once. end() (or the destructor) releases it and joins.
class StopUnderway
{
public:
    StopUnderway()
    {
        const auto shared = events;
        orvane::moduleThreads::launch("KAV41 held stop",
                                      [shared]
                                      {
                                          while (!orvane::moduleThreads::stopRequested() && !shared->release.wait(1))
                                          {
                                          }
                                          shared->stopSeen.signal();
                                          shared->release.wait(kJoinTimeoutMs);
                                      });
        stopper = std::thread([this] { joined = orvane::moduleThreads::stopAndJoinAll(kJoinTimeoutMs); });
        underway = events->stopSeen.wait(kJoinTimeoutMs);
    }

    ~StopUnderway() { end(); }

    bool end()
    {
        events->release.signal();
        if (stopper.joinable())
            stopper.join();
        return joined;
    }

    bool underway = false;

private:
    struct Events
    {
        juce::WaitableEvent stopSeen{true}, release{true};
    };
    std::shared_ptr<Events> events = std::make_shared<Events>();
    std::thread stopper;
    std::atomic<bool> joined{false};
};

// Holds a hook on an operation's thread, the first time it is called, until the module's threads are asked to stop.
struct HoldUntilStop
{
    juce::WaitableEvent reached{true};
    std::atomic<bool> first{true}, released{false};

    void operator()()
    {
        if (!first.exchange(false))
            return;
        reached.signal();
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)kJoinTimeoutMs;
        while (!orvane::moduleThreads::stopRequested() && !released && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep(1);
    }
};

// Calls its function when it goes.
struct ScopeExit
{
    explicit ScopeExit(std::function<void()> onExit)
        : call(std::move(onExit))
    {
    }
    ~ScopeExit() { call(); }
    std::function<void()> call;
};

enum class StopAt
{
    theCheck,      // the delete's check of the tree
    keepingBegins, // the first step on the thread after the commit: what was not agreed is looked for
    firstKept      // one saved preset has been moved, another is still to go
};

struct StopCase
{
    const char* what;
    Operation operation;
    StopAt at;
};

// A stop request of the module's threads ends each step of a delete or a replace between its file steps, and what the
// stopped step leaves is what a crash there would: the check leaves everything as it was; a stop once the folder is set
// aside leaves it aside, whole, for the next scan to restore; a stop part-way through the keeping leaves a backup that
// the next scan keeps and reports. No preset, saved after the question or not, is lost.
TEST(PresetSetAside, AStopRequestEndsEachStepLeavingWhatACrashWould)
{
    const TestWatchdog watchdog("stop requests of deletes and replaces", kWatchdogSeconds);
    const StopCase cases[] = {
        {"delete, stopped while the tree is checked", Operation::remove, StopAt::theCheck},
        {"delete, stopped as the keeping begins", Operation::remove, StopAt::keepingBegins},
        {"delete, stopped after one saved preset was moved back", Operation::remove, StopAt::firstKept},
        {"replace, stopped as the keeping begins", Operation::replace, StopAt::keepingBegins},
        {"replace, stopped after one saved preset was moved", Operation::replace, StopAt::firstKept},
    };
    const juce::StringArray saved{"Pads/Mine.vtp", "Pads/Warm 3/Mine 2.vtp"};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LibraryFixture fixture;
        writeLargeBank(fixture);
        const auto archive =
            presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);
        const auto pads = fixture.presets.getChildFile("Pads");

        orvane::PresetLibrary library;
        LibraryFixture::scan(library);
        User user(library, true);
        // Everything on disk once the question is answered: with two presets saved meanwhile, except for the check.
        auto before = presettest::snapshotTree(fixture.presets);
        if (c.at != StopAt::theCheck)
            user.onQuestion = [&]
            {
                for (const auto& path : saved)
                    fixture.writePreset(path, 4, "mine");
                before = presettest::snapshotTree(fixture.presets);
            };
        const auto hold = std::make_shared<HoldUntilStop>();
        const auto held = [hold] { (*hold)(); };
        std::unique_ptr<StopUnderway> stop;
        // However the row ends, no thread it started is left: the hold and the stop let go, and all are joined.
        const ScopeExit threadsJoined(
            [&]
            {
                hold->released = true;
                stop.reset();
                orvane::moduleThreads::joinAll(kJoinTimeoutMs);
            });

        if (c.at == StopAt::theCheck)
            stop = std::make_unique<StopUnderway>();
        if (c.at == StopAt::firstKept)
        {
            library.afterDeletionRename = held;
            library.getImportHooks().afterRename = held;
        }
        if (c.at == StopAt::keepingBegins && c.operation == Operation::replace)
            library.getImportHooks().beforeKeeping = held;

        start(library, c.operation, archive);
        if (c.at == StopAt::keepingBegins && c.operation == Operation::remove)
        {
            // The check has ended; the commit, on the message thread, starts the keeping while the stop is underway.
            ASSERT_TRUE(orvane::moduleThreads::joinAll(kJoinTimeoutMs));
            stop = std::make_unique<StopUnderway>();
        }
        ASSERT_TRUE(stop == nullptr || stop->underway);
        if (c.at == StopAt::firstKept || c.operation == Operation::replace)
        {
            ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return hold->reached.wait(0); }));
            EXPECT_TRUE(orvane::moduleThreads::stopAndJoinAll(kJoinTimeoutMs));
        }
        ASSERT_TRUE(waitUntilDone(library));
        EXPECT_TRUE(stop == nullptr || stop->end());

        // What a crash at that point leaves, and what the next scan makes of it.
        const auto temporaries = presettest::findTemporaries(fixture.presets);
        LibraryFixture::scan(library);
        const auto backup = fixture.presets.getChildFile(".orvane-Pads.backup");

        if (c.at == StopAt::theCheck)
        {
            EXPECT_EQ(user.messages, juce::StringArray({kNotDeleted})) << user.messages.joinIntoString("\n");
            EXPECT_TRUE(temporaries.isEmpty()) << temporaries.joinIntoString(", ");
            EXPECT_TRUE(presettest::snapshotTree(fixture.presets) == before);
            continue;
        }

        if (c.operation == Operation::remove && c.at == StopAt::keepingBegins)
        {
            // Set aside whole; the scan brings it back under its name.
            EXPECT_EQ(temporaries, juce::StringArray({backup.getFileName()}));
            EXPECT_EQ(user.messages, juce::StringArray({kRestoredNote})) << user.messages.joinIntoString("\n");
            EXPECT_TRUE(presettest::findTemporaries(fixture.presets).isEmpty());
            EXPECT_TRUE(presettest::snapshotTree(fixture.presets) == before);
            continue;
        }

        // The rest of the bank, saves not yet moved included, is the backup beside the bank's name, kept and
        // reported: the replaced bank once the new one is in place, or the deleted one once a save went back.
        ASSERT_EQ(temporaries.size(), 1) << temporaries.joinIntoString(", ");
        EXPECT_EQ(temporaries[0].upToFirstOccurrenceOf("/", false, false), backup.getFileName());
        juce::StringArray expectedMessages;
        if (c.operation == Operation::replace)
            expectedMessages.add(
                juce::String("Imported 20 presets") +
                (c.at == StopAt::firstKept ? ". Kept 1 preset saved into the bank during the import" : "") +
                ", but the replaced bank could not be removed from " + backup.getFullPathName());
        expectedMessages.add(kKeptNote + backup.getFullPathName());
        EXPECT_EQ(user.messages, expectedMessages) << user.messages.joinIntoString("\n");

        juce::StringArray savesInPlace;
        for (const auto& item : before)
        {
            const auto inside = item.first.fromFirstOccurrenceOf("Pads/", false, false);
            if (!item.first.startsWith("Pads/") || inside.isEmpty() || inside.endsWith("/"))
                continue;
            const auto inPlace = pads.getChildFile(inside);
            const bool savedInPlace = saved.contains(item.first) && inPlace.existsAsFile();
            if (savedInPlace)
                savesInPlace.add(item.first);
            juce::MemoryBlock found;
            (savedInPlace ? inPlace : backup.getChildFile(inside)).loadFileAsData(found);
            EXPECT_EQ(found, item.second) << item.first;
        }
        EXPECT_EQ(savesInPlace, c.at == StopAt::firstKept ? juce::StringArray{"Pads/Mine.vtp"} : juce::StringArray());
        EXPECT_EQ(pads.getChildFile("Category 0/Preset 0.vtp").existsAsFile(), c.operation == Operation::replace);
    }
}

struct RefusedLaunchCase
{
    const char* what;
    bool asked;          // through the question (the check on a thread), else deletePresetLocation
    bool refuseTheCheck; // the check's thread, else the removal's
};

// When no thread can be started for a delete, it ends with a message that says so, hides nothing and is no longer
// busy: the bank stays (or goes back) under its name, with its stars.
TEST(PresetSetAside, ADeleteWhoseThreadCannotStartSaysSoAndHidesNothing)
{
    const RefusedLaunchCase cases[] = {
        {"asked, the check's thread refused", true, true},
        {"asked, the removal's thread refused", true, false},
        {"called, the removal's thread refused", false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LibraryFixture fixture;
        fixture.writePreset("Keys/k.vtp");
        fixture.writePreset("Pads/Warm/a.vtp");
        fixture.writePreset("Pads/b.vtp");
        writeFavoritesFile(orvane::PresetLibrary().getFavoritesFile(), {"Pads/b.vtp", "Keys/k.vtp"});
        orvane::PresetLibrary library;
        LibraryFixture::scan(library);
        User user(library, true);
        const auto before = presettest::snapshotTree(fixture.home.xdgFolder());
        const auto location = library.resolvePresetLocation("Pads", {});

        if (c.asked)
        {
            std::unique_ptr<orvane::moduleThreads::ScopedLaunchRefusal> refusal;
            if (c.refuseTheCheck)
                refusal = std::make_unique<orvane::moduleThreads::ScopedLaunchRefusal>();
            library.confirmDeletePresetLocation(location, "Bank", "Pads", true);
            if (!c.refuseTheCheck)
            {
                ASSERT_TRUE(orvane::moduleThreads::joinAll(kJoinTimeoutMs));
                refusal = std::make_unique<orvane::moduleThreads::ScopedLaunchRefusal>();
            }
            EXPECT_TRUE(LibraryFixture::pumpUntil([&] { return !library.isDeleting(); }));
        }
        else
        {
            const orvane::moduleThreads::ScopedLaunchRefusal refusal;
            user.messages.add(library.deletePresetLocation(location, "Bank").getErrorMessage());
        }

        EXPECT_FALSE(library.isDeleting());
        EXPECT_EQ(user.messages, juce::StringArray({"Could not delete preset location: no thread could be started"}))
            << user.messages.joinIntoString("\n");
        EXPECT_TRUE(presettest::snapshotTree(fixture.home.xdgFolder()) == before);
        EXPECT_EQ(readFavoritesFile(library.getFavoritesFile()), juce::StringArray({"Pads/b.vtp", "Keys/k.vtp"}));
    }
}

enum class LinkAppears
{
    fromTheStart,
    beforeTheAnswer, // while the question is shown
    beforeTheCommit  // after the answer: the delete's check, or the import's unpacking
};

struct LinkCase
{
    const char* what;
    Operation operation;
    LinkAppears when;
};

// Why a linked bank is left as it is, for each operation.
juce::String linkedBankMessage(Operation operation)
{
    return juce::String("Bank \"Pads\" is a link to another folder and cannot be ") +
           (operation == Operation::replace ? "replaced" : "deleted");
}

// A bank that is a symbolic link to another folder is neither replaced nor deleted through it, wherever the link
// appears: the folder it leads to and the link itself stay byte for byte as they were, and the message says why.
// Where the library can tell, it asks nothing.
TEST(PresetSetAside, ALinkedBankIsNeitherReplacedNorDeletedThrough)
{
    const LinkCase cases[] = {
        {"replace a linked bank", Operation::replace, LinkAppears::fromTheStart},
        {"delete a linked bank", Operation::remove, LinkAppears::fromTheStart},
        {"replace, the bank swapped for a link while asked", Operation::replace, LinkAppears::beforeTheAnswer},
        {"delete, the bank swapped for a link while asked", Operation::remove, LinkAppears::beforeTheAnswer},
        {"replace, the bank swapped for a link during the unpacking", Operation::replace, LinkAppears::beforeTheCommit},
        {"delete, the bank swapped for a link before the commit", Operation::remove, LinkAppears::beforeTheCommit},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LibraryFixture fixture;
        fixture.writePreset("Keys/k.vtp");
        const auto outside = fixture.home.homeFolder().getChildFile("Outside");
        outside.getChildFile("Sub").createDirectory();
        outside.getChildFile("a.vtp").replaceWithText("<S a=\"1\"/>");
        outside.getChildFile("Sub/b.vtp").replaceWithText("<S b=\"1\"/>");
        const auto pads = fixture.presets.getChildFile("Pads");
        const auto moved = fixture.home.homeFolder().getChildFile("Moved Pads");
        const auto linkPads = [&]
        {
            if (pads.isDirectory() && !pads.isSymbolicLink())
                pads.moveFileTo(moved);
            return symlink(outside.getFullPathName().toRawUTF8(), pads.getFullPathName().toRawUTF8()) == 0;
        };
        if (c.when == LinkAppears::fromTheStart)
            ASSERT_TRUE(linkPads());
        else
            fixture.writePreset("Pads/Old.vtp");
        const auto archive =
            presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);
        const auto outsideBefore = presettest::snapshotTree(outside);

        orvane::PresetLibrary library;
        LibraryFixture::scan(library);
        User user(library, true);
        const auto padsBefore = presettest::snapshotTree(pads);
        std::atomic<bool> linked{false};
        if (c.when == LinkAppears::beforeTheAnswer)
            user.onQuestion = [&] { linked = linkPads(); };
        if (c.when == LinkAppears::beforeTheCommit)
            library.getImportHooks().afterEntry = [&](int done)
            {
                if (done == 1)
                    linked = linkPads();
            };

        start(library, c.operation, archive);
        if (c.when == LinkAppears::beforeTheCommit && c.operation == Operation::remove)
        {
            ASSERT_TRUE(orvane::moduleThreads::joinAll(kJoinTimeoutMs));
            linked = linkPads();
        }
        ASSERT_TRUE(waitUntilDone(library));
        ASSERT_TRUE(c.when == LinkAppears::fromTheStart || linked.load());

        EXPECT_EQ(user.messages, juce::StringArray({linkedBankMessage(c.operation)}));
        EXPECT_TRUE(presettest::snapshotTree(outside) == outsideBefore);
        EXPECT_TRUE(pads.isSymbolicLink());
        EXPECT_EQ(pads.getNativeLinkedTarget(), outside.getFullPathName());
        EXPECT_TRUE(presettest::findTemporaries(fixture.presets).isEmpty())
            << presettest::findTemporaries(fixture.presets).joinIntoString(", ");
        if (c.when == LinkAppears::fromTheStart)
            EXPECT_TRUE(user.titles.isEmpty()) << user.titles.joinIntoString(", ");
        else
            EXPECT_TRUE(presettest::snapshotTree(moved) == padsBefore);
    }
}

// What a refused operation on the bank says, for each operation.
juce::String heldBankMessage(Operation operation)
{
    return juce::String(operation == Operation::replace ? "Could not install imported preset bank"
                                                        : "Could not delete preset location") +
           ": another window is changing this bank; try again when it is done";
}

// A bank another window's operation holds (a claim of another process) is left to it: the delete and the replace say
// so at once and touch nothing. The other process lets go only after the library has answered and is idle, so an
// operation that waited for it would answer after the release.
TEST(PresetSetAside, ABankAnotherWindowIsChangingIsRefusedAtOnce)
{
    constexpr int kReleaseGuardMs = kJoinTimeoutMs / 2; // lets an operation that waits end at all; no timing target
    const TestWatchdog watchdog("banks held by another process", kWatchdogSeconds);

    for (const auto operation : {Operation::remove, Operation::replace})
    {
        SCOPED_TRACE(operation == Operation::replace ? "replace" : "delete");
        LibraryFixture fixture;
        fixture.writePreset("Keys/k.vtp");
        fixture.writePreset("Pads/Warm/a.vtp");
        fixture.writePreset("Pads/b.vtp");
        const auto archive =
            presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);
        orvane::PresetLibrary library;
        LibraryFixture::scan(library);
        User user(library, true);
        const auto before = presettest::snapshotTree(fixture.presets);

        presettest::ClaimsInAnotherProcess otherWindow(juce::Array<juce::File>{fixture.presets.getChildFile("Pads")});
        ASSERT_TRUE(otherWindow.isHolding());
        juce::WaitableEvent answered{true};
        std::atomic<bool> released{false};
        juce::StringArray heard;
        library.messageHandler = [&](const juce::String& text)
        { heard.add(text + (released ? " (after the release)" : "")); };
        kav41test::JoiningThread releaser(
            [&]
            {
                answered.wait(kReleaseGuardMs);
                released = true;
                otherWindow.end();
            },
            [&] { answered.signal(); });

        start(library, operation, archive);
        const bool idle =
            LibraryFixture::pumpUntil([&] { return !library.isImporting() && !library.isDeleting(); }, kJoinTimeoutMs);
        const bool idleWhileHeld = idle && !released.load();
        releaser.join();

        EXPECT_TRUE(idleWhileHeld);
        EXPECT_EQ(heard, juce::StringArray({heldBankMessage(operation)}));
        EXPECT_TRUE(presettest::snapshotTree(fixture.presets) == before);
    }
}

// The folders another program sees opened: each watched folder that was opened since it was watched.
class FolderOpens
{
public:
    FolderOpens()
        : descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
    }
    ~FolderOpens()
    {
        if (descriptor >= 0)
            close(descriptor);
    }

    // Watches every folder directly inside parent; false when one could not be watched.
    bool watchFoldersIn(const juce::File& parent)
    {
        bool all = descriptor >= 0;
        for (const auto& folder : parent.findChildFiles(juce::File::findDirectories, false))
        {
            const int watch = inotify_add_watch(descriptor, folder.getFullPathName().toRawUTF8(), IN_OPEN);
            all = all && watch >= 0;
            names[watch] = folder.getFileName();
        }
        return all && !names.empty();
    }

    juce::StringArray opened()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t length = 0;
        while ((length = read(descriptor, buffer, sizeof(buffer))) > 0)
            for (ssize_t at = 0; at < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) != 0 && event->len == 0)
                    seen.addIfNotAlreadyThere(names[event->wd]);
                at += (ssize_t)sizeof(inotify_event) + event->len;
            }
        seen.sort(true);
        return seen;
    }

private:
    int descriptor = -1;
    std::map<int, juce::String> names;
    juce::StringArray seen;
};

// The step on the thread that compares the set-aside folder with what was agreed ends at the stop request too: asked to
// stop before it begins, it reads none of the folder's sub-folders (a large bank is not walked through to the end)
// and leaves the folder set aside whole, as a crash would.
TEST(PresetSetAside, AComparisonAskedToStopReadsNoFurtherIntoTheFolder)
{
    const TestWatchdog watchdog("stopped comparisons", kWatchdogSeconds);
    for (const auto operation : {Operation::remove, Operation::replace})
    {
        SCOPED_TRACE(operation == Operation::remove ? "delete" : "replace");
        LibraryFixture fixture;
        writeLargeBank(fixture);
        const auto archive =
            presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);
        const auto pads = fixture.presets.getChildFile("Pads");
        const auto backup = fixture.presets.getChildFile(".orvane-Pads.backup");
        const auto before = presettest::snapshotTree(pads);

        orvane::PresetLibrary library;
        LibraryFixture::scan(library);
        User user(library, true);
        FolderOpens opens;
        const auto hold = std::make_shared<HoldUntilStop>();
        std::unique_ptr<StopUnderway> stop;
        const ScopeExit threadsJoined(
            [&]
            {
                hold->released = true;
                stop.reset();
                orvane::moduleThreads::joinAll(kJoinTimeoutMs);
            });
        library.getImportHooks().beforeKeeping = [hold] { (*hold)(); };

        start(library, operation, archive);
        juce::StringArray opened;
        if (operation == Operation::remove)
        {
            // The check has ended: the keeping starts while the stop is underway.
            ASSERT_TRUE(orvane::moduleThreads::joinAll(kJoinTimeoutMs));
            ASSERT_TRUE(opens.watchFoldersIn(pads));
            stop = std::make_unique<StopUnderway>();
            ASSERT_TRUE(stop->underway);
            ASSERT_TRUE(waitUntilDone(library));
            opened = opens.opened();
        }
        else
        {
            // The new bank is in place, the old one set aside: the keeping is held until the stop.
            ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return hold->reached.wait(0); }));
            ASSERT_TRUE(opens.watchFoldersIn(backup));
            EXPECT_TRUE(orvane::moduleThreads::stopAndJoinAll(kJoinTimeoutMs));
            opened = opens.opened();
        }

        EXPECT_EQ(opened, juce::StringArray()) << opened.joinIntoString(", ");
        EXPECT_TRUE(presettest::snapshotTree(backup) == before);
    }
}

// A stranger's folder under the set-aside name (another program moved the set-aside bank away and put a folder of
// its own there before the thread's step) is not the claimed one: nothing in it is moved or removed.
TEST(PresetSetAside, AFolderPutInTheSetAsideFoldersPlaceIsLeftAlone)
{
    const TestWatchdog watchdog("folders put in the set-aside folder's place", kWatchdogSeconds);
    // Renames through the library's seam, and tells the test after each.
    class RenameWatchingLibrary : public orvane::PresetLibrary
    {
    public:
        std::function<void(const juce::File& to)> afterRename;

    protected:
        bool renameItem(const juce::File& from, const juce::File& to) override
        {
            const bool renamed = PresetLibrary::renameItem(from, to);
            if (renamed && afterRename)
                afterRename(to);
            return renamed;
        }
    };

    for (const auto operation : {Operation::remove, Operation::replace})
    {
        SCOPED_TRACE(operation == Operation::remove ? "delete" : "replace");
        LibraryFixture fixture;
        fixture.writePreset("Keys/k.vtp");
        fixture.writePreset("Pads/Warm/a.vtp");
        fixture.writePreset("Pads/b.vtp");
        const auto archive =
            presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);
        const auto pads = fixture.presets.getChildFile("Pads");
        const auto backup = fixture.presets.getChildFile(".orvane-Pads.backup");
        const auto movedAway = fixture.home.homeFolder().getChildFile("Moved Pads");

        // The stranger's folder: a preset the listing never held, and a file that would go with its folder.
        const auto stranger = fixture.home.homeFolder().getChildFile("Stranger");
        ASSERT_TRUE(stranger.createDirectory().wasOk());
        ASSERT_TRUE(stranger.getChildFile("Mine.vtp").replaceWithText("<S v=\"2\"/>"));
        ASSERT_TRUE(stranger.getChildFile("readme.txt").replaceWithText("mine too"));
        const auto strangerTree = presettest::snapshotTree(stranger);

        RenameWatchingLibrary library;
        LibraryFixture::scan(library);
        User user(library, true);
        std::atomic<bool> substituted{false};
        const auto substitute = [&]
        {
            if (!substituted.exchange(true))
                substituted = backup.moveFileTo(movedAway) && stranger.moveFileTo(backup);
        };
        if (operation == Operation::remove)
            library.afterRename = [&](const juce::File& to)
            {
                if (to == backup)
                    substitute();
            };
        else
            library.getImportHooks().beforeKeeping = substitute;
        const ScopeExit threadsJoined([] { orvane::moduleThreads::joinAll(kJoinTimeoutMs); });

        start(library, operation, archive);
        ASSERT_TRUE(waitUntilDone(library));
        ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return library.isScanReady; }));
        ASSERT_TRUE(orvane::moduleThreads::joinAll(kJoinTimeoutMs));
        ASSERT_TRUE(substituted.load());

        // Whole, under the set-aside name or under the bank's, when the scan brought it back there.
        EXPECT_TRUE(presettest::snapshotTree(backup.isDirectory() ? backup : pads) == strangerTree)
            << user.messages.joinIntoString("\n");
        EXPECT_TRUE(movedAway.getChildFile("Warm/a.vtp").existsAsFile());
    }
}
} // namespace
