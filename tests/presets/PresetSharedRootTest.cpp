#include "PresetImportSupport.h"
#include "PresetTestSupport.h"
#include "processor/KV41Processor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

// Two libraries in two processes on one preset root: one replaces or deletes a bank while the other rescans and saves
// into it with the plug-in's own save steps. No preset the other was told was saved after the question is lost.

namespace
{
using presettest::LibraryFixture;

const char* const kPeerVariable = "KAV41_SAVING_PEER"; // the control folder of the second process
constexpr int kOldPresets = 300;
constexpr int kArchivePresets = 300;
constexpr int kPeerStartTimeoutMs = 30000;
constexpr int kPeerLongestRunMs = 15000; // the peer stops by itself after this, whatever happens here
constexpr int kAfterTheOperationMs = 300;
constexpr int kAnswerAfterMs = 250;

juce::File controlFile(const juce::File& control, const char* name)
{
    return control.getChildFile(name);
}

void appendLine(const juce::File& file, const juce::String& line)
{
    juce::FileOutputStream out(file);
    out.writeText(line + "\n", false, false, nullptr);
    out.flush();
}

// A bank name listed on two rows; empty when none is.
juce::String findBankListedTwice(const orvane::PresetLibrary& library)
{
    std::set<juce::String> names;
    for (const auto& row : library.bankList)
        if (!names.insert(row.name).second)
            return row.name;
    return {};
}

// The second process: rescans every 20-50 ms and saves into "Pads" every 25-60 ms as the plug-in's save window does,
// noting each save it was told succeeded with the time it began.
TEST(PresetSharedRoot, SavingPeer)
{
    const auto* controlPath = std::getenv(kPeerVariable);
    if (controlPath == nullptr)
        GTEST_SKIP() << "runs as the second process of SavesOfTheOtherProcessSurvive";

    const auto control = juce::File(juce::String(juce::CharPointer_UTF8(controlPath)));
    const auto presets = orvane::GlobalSettings().getPresetsFolder();
    orvane::PresetLibrary library;
    KV41Processor saver;
    juce::Random random;
    appendLine(controlFile(control, "ready"), "ready");

    const auto start = juce::Time::getMillisecondCounter();
    auto nextScan = start, nextSave = start;
    for (int saved = 0; !controlFile(control, "stop").exists() &&
                        juce::Time::getMillisecondCounter() - start < (juce::uint32)kPeerLongestRunMs;)
    {
        presettest::dispatchPendingMessages();
        const auto now = juce::Time::getMillisecondCounter();

        if (now >= nextScan)
        {
            if (library.isScanReady)
                if (const auto twice = findBankListedTwice(library); twice.isNotEmpty())
                    appendLine(controlFile(control, "listed twice"), twice);
            library.rescanPresets();
            nextScan = now + (juce::uint32)random.nextInt({20, 51});
        }

        if (now >= nextSave)
        {
            const auto folder = presets.getChildFile(saved % 2 == 0 ? "Pads" : "Pads/Category 1");
            const auto file = folder.getChildFile("Peer " + juce::String(saved++) + ".vtp");
            const auto began = juce::Time::currentTimeMillis();
            const bool written = (folder.isDirectory() || folder.createDirectory().wasOk()) &&
                                 saver.savePresetFile(file).isEmpty() &&
                                 writePresetMetadata(file, {0, {}, "peer"}).wasOk();
            if (written)
                appendLine(controlFile(control, "saved"), juce::String(began) + "|" + file.getFullPathName());
            nextSave = now + (juce::uint32)random.nextInt({25, 61});
        }

        juce::Thread::sleep(1);
    }
}

TEST(PresetSharedRoot, SavesOfTheOtherProcessSurviveAReplaceOrADelete)
{
    for (const bool replace : {true, false})
    {
        const juce::String what(replace ? "replace" : "delete");
        LibraryFixture fixture;
        fixture.writePreset("Keys/k.vtp");
        for (int i = 0; i < kOldPresets; ++i)
            fixture.writePreset("Pads/Category " + juce::String(i % 5) + "/Old " + juce::String(i) + ".vtp");
        const auto archive =
            presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);
        const auto control = fixture.home.homeFolder().getChildFile("peer");
        ASSERT_TRUE(control.createDirectory().wasOk());

        // The test executable again, as a process of its own (a fork after JUCE's threads exist is unsafe).
        kav41test::TempDataHome::set(kPeerVariable, control.getFullPathName());
        juce::ChildProcess peer;
        const bool started = peer.start(
            juce::StringArray{juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName(),
                              "--gtest_filter=PresetSharedRoot.SavingPeer"},
            0);
        unsetenv(kPeerVariable);
        ASSERT_TRUE(started) << what;
        ASSERT_TRUE(
            LibraryFixture::pumpUntil([&] { return controlFile(control, "ready").exists(); }, kPeerStartTimeoutMs))
            << what;

        orvane::PresetLibrary library;
        juce::StringArray messages;
        juce::int64 askedMs = 0;
        bool answered = false;
        library.messageHandler = [&](const juce::String& text) { messages.add(text); };
        // The user takes a moment to answer, as from a dialog.
        library.confirmHandler = [&](const juce::String&, const juce::String&, std::function<void(bool)> onAnswer)
        {
            askedMs = juce::Time::currentTimeMillis();
            juce::Timer::callAfterDelay(kAnswerAfterMs,
                                        [&answered, onAnswer]
                                        {
                                            onAnswer(true);
                                            answered = true;
                                        });
        };
        LibraryFixture::scan(library);

        if (replace)
            library.importChosenArchive(archive);
        else
            library.confirmDeletePresetLocation(library.resolvePresetLocation("Pads", {}), "Bank", "Pads", true);
        ASSERT_TRUE(LibraryFixture::pumpUntil(
            [&] { return answered && !library.isImporting() && !library.isDeleting(); }, 60000))
            << what;
        if (replace)
        {
            EXPECT_TRUE(library.lastImportResult.wasOk()) << library.lastImportResult.getErrorMessage();
        }

        kav41test::pumpMessages(kAfterTheOperationMs);
        appendLine(controlFile(control, "stop"), "stop");
        EXPECT_TRUE(peer.waitForProcessToFinish(kPeerLongestRunMs + 10000)) << what;
        EXPECT_EQ(peer.getExitCode(), 0u) << what;
        LibraryFixture::scan(library);

        // Every save told done after the question is on disk, in "Pads" (whatever happened to the bank); the peer
        // saved both into the bank and into its category after the question.
        juce::StringArray lines, foldersSavedInto;
        controlFile(control, "saved").readLines(lines);
        lines.removeEmptyStrings();
        for (const auto& line : lines)
        {
            if (line.upToFirstOccurrenceOf("|", false, false).getLargeIntValue() < askedMs)
                continue;
            const juce::File saved(line.fromFirstOccurrenceOf("|", false, false));
            EXPECT_EQ(readPresetMetadata(saved).author, "peer") << what << ": " << saved.getFullPathName();
            foldersSavedInto.addIfNotAlreadyThere(saved.getParentDirectory().getRelativePathFrom(fixture.presets));
        }
        foldersSavedInto.sort(false);
        EXPECT_EQ(foldersSavedInto.joinIntoString(", "), "Pads, Pads/Category 1") << what;

        EXPECT_FALSE(controlFile(control, "listed twice").exists()) << what;
        EXPECT_EQ(findBankListedTwice(library), "") << what;
        EXPECT_TRUE(presettest::findTemporaries(fixture.presets).isEmpty())
            << what << ": " << presettest::findTemporaries(fixture.presets).joinIntoString(", ");
        if (replace)
        {
            EXPECT_TRUE(fixture.presets.getChildFile("Pads/Category 1/Preset 1.vtp").existsAsFile());
        }
        else
        {
            EXPECT_FALSE(fixture.presets.getChildFile("Pads/Category 1/Old 1.vtp").exists())
                << messages.joinIntoString("\n");
        }
    }
}
} // namespace
