#include "PresetImportSupport.h"
#include "PresetTestSupport.h"
#include "support/TestWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Two operations on one tree, one inside the other's folder: a category's delete and its bank's delete or replace,
// in either order, in one window, two windows or two processes; a move into a folder a delete's keep step refills; and
// two operations that pick one temporary's name at once. No preset saved after the questions is lost or kept twice.

namespace
{
using kav41test::TestWatchdog;
using orvane::PresetLibrary;
using presettest::LibraryFixture;

constexpr int kWatchdogSeconds = 180;
constexpr int kJoinTimeoutMs = 20000;
constexpr int kWarmPresets = 200;
constexpr int kArchivePresets = 20;
constexpr int kOtherProcessStartMs = 30000;

const char* const kBankNotDeleted =
    "Could not delete preset location: another window is changing this bank; try again when it is done";
const char* const kBankNotReplaced =
    "Could not install imported preset bank: another window is changing this bank; try again when it is done";
const char* const kCategoryKept = "Kept 2 presets saved into the category during the deletion";
const char* const kOtherProcessVariable = "KAV41_NESTED_OTHER_PROCESS"; // the control folder of the other process

// Holds an operation's thread at its first call until released, or until kJoinTimeoutMs passed, so a failing test
// never hangs. Shared with the threads that call it.
struct Hold
{
    juce::WaitableEvent reached{true}, released{true};
    std::atomic<bool> first{true};

    void operator()()
    {
        if (!first.exchange(false))
            return;
        reached.signal();
        released.wait(kJoinTimeoutMs);
    }

    // A call for a library's seams.
    static std::function<void()> callOf(const std::shared_ptr<Hold>& hold)
    {
        return [hold] { (*hold)(); };
    }
};

// Releases the hold and joins every thread the operations started, however the test ends.
struct ThreadsJoined
{
    explicit ThreadsJoined(std::shared_ptr<Hold> heldBy)
        : hold(std::move(heldBy))
    {
    }
    ~ThreadsJoined()
    {
        hold->released.signal();
        orvane::moduleThreads::joinAll(kJoinTimeoutMs);
    }
    std::shared_ptr<Hold> hold;
};

// The user of one or more windows: keeps each question unanswered until answerAll, and notes every message.
struct User
{
    void attach(PresetLibrary& library)
    {
        library.confirmHandler =
            [this](const juce::String& title, const juce::String&, std::function<void(bool)> onAnswer)
        {
            titles.add(title);
            unanswered.push_back(std::move(onAnswer));
        };
        library.messageHandler = [this](const juce::String& text) { messages.add(text); };
    }

    // Answers yes to every question asked so far, in the order they were asked.
    void answerAll()
    {
        const auto answers = std::move(unanswered);
        unanswered.clear();
        for (const auto& answer : answers)
            answer(true);
    }

    std::vector<std::function<void(bool)>> unanswered;
    juce::StringArray titles, messages;
};

enum class Operation
{
    deleteWarm, // the category Pads/Warm
    deleteCold, // the category Pads/Cold
    deleteBank,
    replaceBank // by an archive of a bank "Pads"
};

juce::File folderOf(const LibraryFixture& fixture, Operation operation)
{
    const auto pads = fixture.presets.getChildFile("Pads");
    return operation == Operation::deleteWarm   ? pads.getChildFile("Warm")
           : operation == Operation::deleteCold ? pads.getChildFile("Cold")
                                                : pads;
}

// Starts an operation and runs the message loop until its question is asked.
bool askFor(PresetLibrary& library, User& user, Operation operation, const juce::File& archive)
{
    const auto asked = user.unanswered.size();
    if (operation == Operation::replaceBank)
        library.importChosenArchive(archive);
    else if (operation == Operation::deleteBank)
        library.confirmDeletePresetLocation(library.resolvePresetLocation("Pads", {}), "Bank", "Pads", true);
    else
    {
        const juce::String category(operation == Operation::deleteWarm ? "Warm" : "Cold");
        library.confirmDeletePresetLocation(library.resolvePresetLocation("Pads", category), "Category", category,
                                            true);
    }
    return LibraryFixture::pumpUntil([&] { return user.unanswered.size() > asked; });
}

bool isBusy(const PresetLibrary& library)
{
    return library.isDeleting() || library.isImporting();
}

// Every file below folder, by relative path, sorted; links are listed, never followed.
juce::StringArray filesIn(const juce::File& folder)
{
    juce::StringArray files;
    for (const auto& item :
         juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        files.add(item.getFile().getRelativePathFrom(folder));
    files.sort(false);
    return files;
}

// The lines of a description of lists that appear more than once.
juce::StringArray listedTwice(const juce::StringArray& lines)
{
    juce::StringArray twice;
    for (int i = 0; i < lines.size(); ++i)
        if (lines.indexOf(lines[i], false, i + 1) >= 0)
            twice.addIfNotAlreadyThere(lines[i]);
    return twice;
}

// Saves presets as the plug-in would, noting their bytes.
struct Saves
{
    void save(LibraryFixture& fixture, const juce::StringArray& paths)
    {
        for (const auto& path : paths)
            bytes[path] = fixture.writePreset(path, 4, "mine").loadFileAsString();
    }

    std::map<juce::String, juce::String> bytes; // by relative path
};

// What a row must end with: exactly these files, each save once with its bytes and listed once, nothing listed twice,
// no temporary, and lists that match a fresh scan of the disk.
void expectTheEnd(PresetLibrary& library, const LibraryFixture& fixture, const Saves& saves,
                  juce::StringArray expectedFiles)
{
    expectedFiles.sort(false);
    EXPECT_EQ(filesIn(fixture.presets).joinIntoString("\n"), expectedFiles.joinIntoString("\n"));
    const auto listed = presettest::describeLists(library);
    const auto fresh = presettest::describeFreshScan(library);
    for (const auto& [path, text] : saves.bytes)
    {
        const auto file = fixture.presets.getChildFile(path);
        EXPECT_EQ(file.loadFileAsString(), text) << path;
        int lines = 0;
        for (const auto& line : fresh)
            lines += line.startsWith("preset|" + file.getFullPathName() + "|") ? 1 : 0;
        EXPECT_EQ(lines, 1) << path;
    }
    EXPECT_EQ(listedTwice(listed).joinIntoString("\n"), "");
    EXPECT_EQ(listedTwice(fresh).joinIntoString("\n"), "");
    EXPECT_EQ(listed.joinIntoString("\n"), fresh.joinIntoString("\n"));
    EXPECT_EQ(presettest::findTemporaries(fixture.presets).joinIntoString(", "), "");
}

// Pads holds Old.vtp, Cold/c.vtp and Warm with kWarmPresets presets; Keys/k.vtp lies beside it.
void writeBanks(LibraryFixture& fixture)
{
    fixture.writePreset("Keys/k.vtp");
    fixture.writePreset("Pads/Old.vtp");
    fixture.writePreset("Pads/Cold/c.vtp");
    for (int i = 0; i < kWarmPresets; ++i)
        fixture.writePreset("Pads/Warm/Old " + juce::String(i) + ".vtp");
}

enum class SecondAsked
{
    withTheFirst,       // both questions answered together; both commits run in one poll of the library
    whileTheFirstIsHeld // the first operation's thread is held after its first kept preset
};

struct NestedCase
{
    const char* what;
    Operation first, second;
    SecondAsked when;
    bool secondInAnotherWindow;
    juce::StringArray savedAfterFirst, savedAfterSecond;
    juce::StringArray files; // on disk at the end
    juce::StringArray messages;
};

// An operation on a folder and one on a folder around it or inside it never run at once: the later commit is refused
// at once, saying why, or finds its folder gone. The earlier one keeps what was saved after its question, whichever
// came first, and two operations side by side in one bank both go ahead.
TEST(PresetNestedOperations, AnOperationInsideAnotherOperationsFolderLosesNoSave)
{
    const TestWatchdog watchdog("nested operations", kWatchdogSeconds);
    const juce::StringArray newAB{"Pads/Warm/NewA.vtp", "Pads/Warm/NewB.vtp"};
    const juce::StringArray newC{"Pads/Warm/NewC.vtp"};
    const juce::StringArray padsKept{"Keys/k.vtp", "Pads/Old.vtp", "Pads/Cold/c.vtp", newAB[0], newAB[1]};
    const juce::StringArray padsKeptAndC{"Keys/k.vtp", "Pads/Old.vtp", "Pads/Cold/c.vtp", newAB[0], newAB[1], newC[0]};
    const NestedCase cases[] = {
        {"a category's delete, then its bank's delete, both answered before either commit",
         Operation::deleteWarm,
         Operation::deleteBank,
         SecondAsked::withTheFirst,
         false,
         {},
         newAB,
         padsKept,
         {kBankNotDeleted, kCategoryKept}},
        {"a category's delete, then its bank replaced, both answered before either commit",
         Operation::deleteWarm,
         Operation::replaceBank,
         SecondAsked::withTheFirst,
         false,
         {},
         newAB,
         padsKept,
         {kBankNotReplaced, kCategoryKept}},
        {"a category's delete held mid-keep, then its bank's delete",
         Operation::deleteWarm,
         Operation::deleteBank,
         SecondAsked::whileTheFirstIsHeld,
         false,
         newAB,
         newC,
         padsKeptAndC,
         {kBankNotDeleted, kCategoryKept}},
        {"a category's delete held mid-keep, then its bank replaced",
         Operation::deleteWarm,
         Operation::replaceBank,
         SecondAsked::whileTheFirstIsHeld,
         false,
         newAB,
         newC,
         padsKeptAndC,
         {kBankNotReplaced, kCategoryKept}},
        {"a category's delete held mid-keep, then another window deletes its bank",
         Operation::deleteWarm,
         Operation::deleteBank,
         SecondAsked::whileTheFirstIsHeld,
         true,
         newAB,
         newC,
         padsKeptAndC,
         {kBankNotDeleted, kCategoryKept}},
        {"a bank's delete, then a category's delete in it, both answered before either commit",
         Operation::deleteBank,
         Operation::deleteWarm,
         SecondAsked::withTheFirst,
         false,
         {},
         newAB,
         {"Keys/k.vtp", newAB[0], newAB[1]},
         {"Preset location does not exist", "Kept 2 presets saved into the bank during the deletion"}},
        {"two categories of one bank deleted, both answered before either commit",
         Operation::deleteWarm,
         Operation::deleteCold,
         SecondAsked::withTheFirst,
         false,
         {},
         newAB,
         {"Keys/k.vtp", "Pads/Old.vtp", newAB[0], newAB[1]},
         {kCategoryKept}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LibraryFixture fixture;
        writeBanks(fixture);
        const auto archive =
            presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);

        PresetLibrary library;
        std::unique_ptr<PresetLibrary> otherWindow;
        if (c.secondInAnotherWindow)
            otherWindow = std::make_unique<PresetLibrary>();
        auto& secondWindow = otherWindow != nullptr ? *otherWindow : library;
        User user;
        for (auto* window : {&library, &secondWindow})
        {
            user.attach(*window);
            LibraryFixture::scan(*window);
        }

        // The first operation's thread holds after its first kept preset (after its first rename when it keeps
        // nothing); an import unpacks its last preset only once that thread is held.
        const auto hold = std::make_shared<Hold>();
        const ThreadsJoined joined(hold);
        library.afterDeletionRename = Hold::callOf(hold);
        secondWindow.getImportHooks().afterEntry = [hold](int done)
        {
            if (done == kArchivePresets)
                hold->reached.wait(kJoinTimeoutMs);
        };

        Saves saves;
        ASSERT_TRUE(askFor(library, user, c.first, archive));
        if (c.when == SecondAsked::whileTheFirstIsHeld)
        {
            user.answerAll();
            saves.save(fixture, c.savedAfterFirst);
            ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return hold->reached.wait(0); }));
        }
        ASSERT_TRUE(askFor(secondWindow, user, c.second, archive));
        user.answerAll();
        saves.save(fixture, c.savedAfterSecond);
        if (c.when == SecondAsked::withTheFirst && c.second != Operation::replaceBank)
        {
            ASSERT_TRUE(orvane::moduleThreads::joinAll(kJoinTimeoutMs)); // both checked: one poll commits both
        }

        // The second operation is refused, finds its folder gone or sets it aside while the first is held.
        const auto secondFolder = folderOf(fixture, c.second);
        EXPECT_TRUE(LibraryFixture::pumpUntil(
            [&] { return !isBusy(secondWindow) || !secondFolder.exists() || !user.messages.isEmpty(); }));
        hold->released.signal();
        ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return !isBusy(library) && !isBusy(secondWindow); }));
        LibraryFixture::scan(library);

        EXPECT_EQ(user.messages, c.messages) << user.messages.joinIntoString("\n");
        expectTheEnd(library, fixture, saves, c.files);
    }
}

// Calls afterCreatingFolder after each folder a file operation made.
class RefillingLibrary : public PresetLibrary
{
public:
    std::function<void(const juce::File& folder)> afterCreatingFolder;

protected:
    bool createFolder(const juce::File& folder) override
    {
        const bool made = PresetLibrary::createFolder(folder);
        if (made && afterCreatingFolder)
            afterCreatingFolder(folder);
        return made;
    }
};

struct RefilledMoveCase
{
    const char* what;
    Operation operation; // of window A on the bank
    bool moveInAnotherWindow;
    const char* message;
};

// Window A deletes or replaces bank Pads; presets named k.vtp are saved into two of its categories after the question.
// A's keep step is held once it has put one of them back, which made its category folder again. Window B, whose lists
// still show the other category, moves Keys/k.vtp there and makes that folder; A's keep step then puts the other save
// into it, and B finds the name taken. Undoing the move removes only the folder B made while empty: both saves stay.
TEST(PresetNestedOperations, AFailedMoveLeavesWhatAKeepStepPutIntoItsFolder)
{
    const TestWatchdog watchdog("a move into a refilled folder", kWatchdogSeconds);
    const RefilledMoveCase cases[] = {
        {"delete, the move from another window", Operation::deleteBank, true,
         "Kept 2 presets saved into the bank during the deletion"},
        {"delete, the move from the same window", Operation::deleteBank, false,
         "Kept 2 presets saved into the bank during the deletion"},
        {"replace, the move from the same window", Operation::replaceBank, false,
         "Imported 20 presets. Kept 2 presets saved into the bank during the import"},
    };
    const juce::StringArray saved{"Pads/Warm/k.vtp", "Pads/Cold/k.vtp"};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LibraryFixture fixture;
        for (const auto* path : {"Keys/k.vtp", "Pads/Old.vtp", "Pads/Warm/w.vtp", "Pads/Cold/c.vtp"})
            fixture.writePreset(path);
        const auto keysPreset = fixture.presets.getChildFile("Keys/k.vtp");
        const auto keysBytes = keysPreset.loadFileAsString();
        const auto archive =
            presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);

        RefillingLibrary library;
        std::unique_ptr<RefillingLibrary> otherWindow;
        if (c.moveInAnotherWindow)
            otherWindow = std::make_unique<RefillingLibrary>();
        auto& mover = otherWindow != nullptr ? *otherWindow : library;
        User user;
        user.attach(library);
        LibraryFixture::scan(library);
        LibraryFixture::scan(mover);

        const auto hold = std::make_shared<Hold>();
        const ThreadsJoined joined(hold);
        library.afterDeletionRename = Hold::callOf(hold);
        library.getImportHooks().afterRename = Hold::callOf(hold);

        Saves saves;
        ASSERT_TRUE(askFor(library, user, c.operation, archive));
        user.answerAll();
        saves.save(fixture, saved);
        ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return hold->reached.wait(0); }));

        // The category the keep step has not made again yet.
        const auto pads = fixture.presets.getChildFile("Pads");
        juce::StringArray missing;
        for (const auto* category : {"Warm", "Cold"})
            if (!pads.getChildFile(category).exists())
                missing.add(category);
        ASSERT_EQ(missing.size(), 1) << missing.joinIntoString(", ");
        const auto refilled = pads.getChildFile(missing[0]);

        mover.afterCreatingFolder = [&](const juce::File& folder)
        {
            if (folder != refilled)
                return;
            hold->released.signal();
            EXPECT_TRUE(LibraryFixture::pumpUntil([&] { return refilled.getChildFile("k.vtp").exists(); }));
        };
        const auto moved = mover.movePreset(keysPreset, mover.resolvePresetLocation("Pads", missing[0]));
        mover.afterCreatingFolder = nullptr;
        ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return !isBusy(library) && !isBusy(mover); }));
        LibraryFixture::scan(library);

        EXPECT_EQ(moved.getErrorMessage(), "A preset with this name already exists");
        EXPECT_EQ(user.messages, juce::StringArray({c.message})) << user.messages.joinIntoString("\n");
        EXPECT_EQ(keysPreset.loadFileAsString(), keysBytes);
        juce::StringArray files{"Keys/k.vtp", saved[0], saved[1]};
        if (c.operation == Operation::replaceBank)
            for (int i = 0; i < kArchivePresets; ++i)
                files.add("Pads/Category " + juce::String(i % 10) + "/Preset " + juce::String(i) + ".vtp");
        expectTheEnd(library, fixture, saves, files);
    }
}

juce::File controlFile(const juce::File& control, const char* name)
{
    return control.getChildFile(name);
}

const char* const kOtherProcessSaves[] = {"Pads/Warm/NewA.vtp", "Pads/Warm/NewB.vtp"};

juce::String otherProcessBytes(const juce::String& path)
{
    return "<KAV-41_SETTINGS Source=\"" + path + "\"/>";
}

// The other process of ABankIsRefusedWhileAnotherProcessDeletesOneOfItsCategories: deletes category Pads/Warm with
// the library, saves two presets into it after the answer, holds the keep step after its first kept preset until told
// to go on, and checks what it kept.
TEST(PresetNestedOperations, OtherProcessDeletesACategory)
{
    const auto* controlPath = std::getenv(kOtherProcessVariable);
    if (controlPath == nullptr)
        GTEST_SKIP() << "runs as the other process of ABankIsRefusedWhileAnotherProcessDeletesOneOfItsCategories";

    const juce::File control{juce::String(juce::CharPointer_UTF8(controlPath))};
    const auto presets = orvane::GlobalSettings().getPresetsFolder();
    PresetLibrary library;
    User user;
    user.attach(library);
    LibraryFixture::scan(library);
    const auto hold = std::make_shared<Hold>();
    const ThreadsJoined joined(hold);
    library.afterDeletionRename = Hold::callOf(hold);

    ASSERT_TRUE(askFor(library, user, Operation::deleteWarm, {}));
    user.answerAll();
    for (const auto* path : kOtherProcessSaves)
        presets.getChildFile(path).replaceWithText(otherProcessBytes(path));
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return hold->reached.wait(0); }));
    controlFile(control, "held").replaceWithText("held");

    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return controlFile(control, "go").exists(); }, kJoinTimeoutMs));
    hold->released.signal();
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return !isBusy(library); }));
    EXPECT_EQ(user.messages, juce::StringArray({kCategoryKept}));
}

// Ends the other process on every way out of a test.
struct OtherProcess
{
    ~OtherProcess()
    {
        if (process.isRunning())
            process.kill();
        process.waitForProcessToFinish(kJoinTimeoutMs);
    }
    juce::ChildProcess process;
};

// Another process deletes a category of Pads with the library and is held in its keep step: this process's delete or
// replace of Pads is refused at once, while the other process still holds its claims, and touches nothing; the other
// process then ends its delete, keeping what was saved after its question.
TEST(PresetNestedOperations, ABankIsRefusedWhileAnotherProcessDeletesOneOfItsCategories)
{
    const TestWatchdog watchdog("an operation in another process", kWatchdogSeconds);
    const std::pair<Operation, const char*> cases[] = {{Operation::deleteBank, kBankNotDeleted},
                                                       {Operation::replaceBank, kBankNotReplaced}};

    for (const auto& [operation, refusal] : cases)
    {
        SCOPED_TRACE(refusal);
        LibraryFixture fixture;
        writeBanks(fixture);
        const auto archive =
            presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);
        const auto control = fixture.home.homeFolder().getChildFile("other process");
        ASSERT_TRUE(control.createDirectory().wasOk());
        const auto pads = fixture.presets.getChildFile("Pads");

        PresetLibrary library;
        User user;
        user.attach(library);
        LibraryFixture::scan(library);

        // The test executable again, as a process of its own (a fork after JUCE's threads exist is unsafe).
        OtherProcess other;
        kav41test::TempDataHome::set(kOtherProcessVariable, control.getFullPathName());
        const bool started = other.process.start(
            juce::StringArray{juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName(),
                              "--gtest_filter=PresetNestedOperations.OtherProcessDeletesACategory"},
            0);
        unsetenv(kOtherProcessVariable);
        ASSERT_TRUE(started);
        ASSERT_TRUE(
            LibraryFixture::pumpUntil([&] { return controlFile(control, "held").exists(); }, kOtherProcessStartMs));

        const auto hold = std::make_shared<Hold>();
        const ThreadsJoined joined(hold);
        Saves saves;
        ASSERT_TRUE(askFor(library, user, operation, archive));
        user.answerAll();
        saves.save(fixture, {"Pads/NewC.vtp"});
        ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return !isBusy(library); }));
        // The order of events: the refusal came back while the other process still held its claims.
        const bool otherStillHolding = presetpaths::isClaimed(pads) && !controlFile(control, "go").exists();

        EXPECT_EQ(user.messages, juce::StringArray({refusal})) << user.messages.joinIntoString("\n");
        EXPECT_TRUE(otherStillHolding);

        controlFile(control, "go").replaceWithText("go");
        EXPECT_TRUE(other.process.waitForProcessToFinish(kOtherProcessStartMs));
        EXPECT_EQ(other.process.getExitCode(), 0u);
        LibraryFixture::scan(library);

        for (const auto* path : kOtherProcessSaves)
            saves.bytes[path] = otherProcessBytes(path);
        expectTheEnd(library, fixture, saves,
                     {"Keys/k.vtp", "Pads/Old.vtp", "Pads/Cold/c.vtp", "Pads/NewC.vtp", kOtherProcessSaves[0],
                      kOtherProcessSaves[1]});
    }
}

// A category whose bank another process's operation holds (a claim of another process on the bank) is left to it:
// its delete is refused at once, while the other process still holds the bank, and touches nothing.
TEST(PresetNestedOperations, ACategoryIsRefusedWhileAnotherProcessHoldsItsBank)
{
    LibraryFixture fixture;
    writeBanks(fixture);
    const auto pads = fixture.presets.getChildFile("Pads");
    PresetLibrary library;
    User user;
    user.attach(library);
    LibraryFixture::scan(library);
    const auto before = presettest::snapshotTree(fixture.presets);

    presettest::ClaimsInAnotherProcess otherWindow(juce::Array<juce::File>{pads});
    ASSERT_TRUE(otherWindow.isHolding());
    ASSERT_TRUE(askFor(library, user, Operation::deleteWarm, {}));
    user.answerAll();
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return !isBusy(library); }));
    // The order of events: the refusal came back while the other process still held the bank.
    const bool otherStillHolding = presetpaths::isClaimed(pads);
    otherWindow.end();

    EXPECT_EQ(user.messages, juce::StringArray({"Could not delete preset location: another window is changing this "
                                                "category; try again when it is done"}))
        << user.messages.joinIntoString("\n");
    EXPECT_TRUE(otherStillHolding);
    EXPECT_TRUE(presettest::snapshotTree(fixture.presets) == before);
}

// A replaced bank that another program moves away before the keep step begins stays set aside where it now lies, and
// the message names that place.
TEST(PresetNestedOperations, TheMessageNamesWhereTheReplacedBankIsKept)
{
    const TestWatchdog watchdog("a set-aside bank moved away", kWatchdogSeconds);
    LibraryFixture fixture;
    writeBanks(fixture);
    const auto archive =
        presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);
    const auto movedTo = fixture.home.homeFolder().getChildFile("Moved Pads");

    PresetLibrary library;
    User user;
    user.attach(library);
    LibraryFixture::scan(library);
    const auto hold = std::make_shared<Hold>();
    const ThreadsJoined joined(hold);
    library.getImportHooks().beforeKeeping = Hold::callOf(hold);

    ASSERT_TRUE(askFor(library, user, Operation::replaceBank, archive));
    user.answerAll();
    fixture.writePreset("Pads/Mine.vtp", 4, "mine");
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return hold->reached.wait(0); }));
    const auto backups = presettest::findTemporaries(fixture.presets);
    ASSERT_EQ(backups.size(), 1) << backups.joinIntoString(", ");
    ASSERT_TRUE(fixture.presets.getChildFile(backups[0]).moveFileTo(movedTo));
    hold->released.signal();
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return !isBusy(library); }));

    EXPECT_EQ(user.messages, juce::StringArray({"Imported 20 presets, but what was saved into the bank during the "
                                                "import could not all be moved into it: the replaced bank is kept at " +
                                                movedTo.getFullPathName()}))
        << user.messages.joinIntoString("\n");
    EXPECT_TRUE(movedTo.getChildFile("Mine.vtp").existsAsFile());
    EXPECT_EQ(presettest::findTemporaries(fixture.presets), juce::StringArray());
}

struct TakenNameCase
{
    const char* what;
    std::function<bool(const juce::File& name)> take;   // what the other instance does with the name
    std::function<bool(const juce::File& name)> create; // the step that must not share it
    juce::StringArray created;                          // what the temporary created holds, when a folder
};

bool makeFolder(const juce::File& name)
{
    return ::mkdir(name.getFullPathName().toRawUTF8(), 0777) == 0;
}

bool makeFile(const juce::File& name)
{
    const int descriptor = ::open(name.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return descriptor >= 0 && ::close(descriptor) == 0;
}

// A temporary's name taken between the pick and the step that makes it (by another instance that picked it too) is
// never shared: the step fails, and the next number is taken.
TEST(PresetNestedOperations, ATemporaryNameTakenMeanwhileGivesWayToTheNextNumber)
{
    LibraryFixture fixture;
    const auto pads = fixture.presets.getChildFile("Pads");
    const auto source = fixture.presets.getChildFile("Source");
    const TakenNameCase cases[] = {
        {"a staging folder", makeFolder, makeFolder, {}},
        {"a copy being written", makeFile, makeFile, {}},
        {"a folder set aside",
         makeFolder,
         [&](const juce::File& name) { return presetpaths::renameWithoutReplacing(source, name); },
         {"ours.vtp"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        fixture.presets.deleteRecursively();
        ASSERT_TRUE(source.createDirectory().wasOk());
        ASSERT_TRUE(source.getChildFile("ours.vtp").replaceWithText("ours"));

        juce::File taken;
        const auto created =
            createTemporarySibling(pads, presetpaths::importingSuffix,
                                   [&](const juce::File& name)
                                   {
                                       if (taken == juce::File() && c.take(name))
                                       {
                                           taken = name;
                                           if (name.isDirectory())
                                               name.getChildFile("theirs.vtp").replaceWithText("theirs");
                                           else
                                               name.replaceWithText("theirs");
                                       }
                                       return c.create(name);
                                   });

        EXPECT_EQ(taken.getFileName(), ".orvane-Pads.importing");
        EXPECT_EQ(created.getFileName(), ".orvane-Pads.importing-2");
        EXPECT_EQ((taken.isDirectory() ? taken.getChildFile("theirs.vtp") : taken).loadFileAsString(), "theirs");
        if (created.isDirectory())
        {
            EXPECT_EQ(filesIn(created), c.created);
        }
        else
        {
            EXPECT_EQ(created.getSize(), 0);
        }
    }
}

// Makes another instance's staging folder, with a file in it, at the first ".importing" name the library picks,
// just before the library makes it.
class RacingLibrary : public PresetLibrary
{
public:
    juce::File theirs;

protected:
    bool createFolder(const juce::File& folder) override
    {
        if (theirs == juce::File() && folder.getFileName().startsWith(".orvane-Pads.importing"))
        {
            theirs = folder;
            folder.createDirectory();
            folder.getChildFile("theirs.vtp").replaceWithText("theirs");
        }
        return PresetLibrary::createFolder(folder);
    }
};

// Two instances importing a bank of one name at once each unpack into a staging folder of their own: the import
// installs only its archive, and neither its success nor its failure's clean-up touches the other's folder.
TEST(PresetNestedOperations, TwoImportsOfOneBankNeverShareAStagingFolder)
{
    for (const bool fails : {false, true})
    {
        SCOPED_TRACE(fails ? "the unpacking fails" : "the import installs");
        LibraryFixture fixture;
        fixture.writePreset("Keys/k.vtp");
        const auto archive = fixture.home.homeFolder().getChildFile("pads.zip");
        if (fails)
            presettest::writeZip(archive, {{"Pads/a.vtp", "<S a=\"1\"/>"}, {"Pads/b.vtp", "<S b=\"1\"/>", false, 99}});
        else
            presettest::writeBankArchive(archive, kArchivePresets);

        RacingLibrary library;
        LibraryFixture::scan(library);
        const auto result = presettest::importAndWait(
            library, archive, library.makeImportPlan(archive, library.getImportRootFolder()), false);
        ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return !isBusy(library) && library.isScanReady; }));

        EXPECT_EQ(result.wasOk(), !fails) << result.getErrorMessage();
        EXPECT_EQ(library.theirs.getFileName(), ".orvane-Pads.importing");
        EXPECT_EQ(filesIn(library.theirs), juce::StringArray({"theirs.vtp"}));
        EXPECT_EQ(library.theirs.getChildFile("theirs.vtp").loadFileAsString(), "theirs");
        EXPECT_EQ(presettest::findTemporaries(fixture.presets).joinIntoString(", "), ".orvane-Pads.importing");
        EXPECT_EQ(filesIn(fixture.presets.getChildFile("Pads")).size(), fails ? 0 : kArchivePresets);
        EXPECT_FALSE(fixture.presets.getChildFile("Pads/theirs.vtp").exists());
    }
}
} // namespace
