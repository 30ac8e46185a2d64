#include "PresetImportSupport.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

// What the library waits for on the message thread while a scan is held in a read: a rescan that waits for the held
// scan to stop, and the question before replacing a bank that waits for the scan to end. Both wait on the library's
// own timer, so they go with the library.
namespace
{
using presettest::LibraryFixture;

constexpr int kArchivePresets = 20;
constexpr int kListedPresets = 40;
constexpr int kArchiveReadMs = 500; // more than reading a small archive and reporting it takes
constexpr int kQuestionTimeoutMs = orvane::PresetLibrary::kQuestionScanWaitMs + 10000;

// Lets a held scan go and waits for every thread, whether the test passed or not.
struct ReleaseScanAtEnd
{
    std::shared_ptr<presettest::ScanProbe>& probe;

    ~ReleaseScanAtEnd()
    {
        if (probe != nullptr)
            probe->held = false;
        orvane::moduleThreads::joinAll(orvane::moduleThreads::kModuleExitWaitMs);
    }
};

// Keeps every status text and when and how the question was asked; answers it with yes.
class WatchedLibrary : public orvane::PresetLibrary
{
public:
    WatchedLibrary()
    {
        messageHandler = [this](const juce::String& text) { messages.add(text); };
        confirmHandler = [this](const juce::String&, const juce::String&, std::function<void(bool)> onAnswer)
        {
            askedAtMs = juce::Time::getMillisecondCounter();
            scanEndedWhenAsked = isScanReady;
            importingWhenAsked = isImporting();
            ++questions;
            onAnswer(true);
        };
    }

    void setStatusText(const juce::String& text) override
    {
        PresetLibrary::setStatusText(text);
        texts.add(text);
    }

    juce::StringArray texts, messages;
    int questions = 0;
    juce::uint32 askedAtMs = 0;
    bool scanEndedWhenAsked = false, importingWhenAsked = false;
};

// A bank "Pads" and a bank "Keys", and an archive of kArchivePresets presets that replaces "Pads".
juce::File writeBanksAndArchive(LibraryFixture& fixture)
{
    fixture.writePreset("Keys/k.vtp");
    for (int i = 0; i < kListedPresets; ++i)
        fixture.writePreset("Pads/Old " + juce::String(i) + ".vtp");
    return presettest::writeBankArchive(fixture.home.homeFolder().getChildFile("pads.zip"), kArchivePresets);
}

// Starts a scan that reads every preset afresh and holds it in its first read; heldThroughStop as for a hung file
// system, which a request to stop does not end.
void holdAScan(orvane::PresetLibrary& library, presettest::ScanProbe& probe, bool heldThroughStop)
{
    probe.held = true;
    probe.heldThroughStop = heldThroughStop;
    library.hasCompletedScan = false;
    library.rescanPresets();
    ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return probe.readsUnderway.load() == 1; }));
}

struct QuestionCase
{
    const char* what;
    bool scanEnds; // the held scan is let go while the question waits; else it outlasts the question's wait
};

// The question before replacing a bank waits for the running scan, so it names the bank as that scan lists it, but no
// longer than kQuestionScanWaitMs. Meanwhile the import counts as running, and afterwards it replaces the bank. A
// rescan the import asks for while the held scan goes on waits for it with a note and restarts once it has ended.
TEST(PresetWaiting, TheQuestionWaitsForTheScanAtMostItsTime)
{
    const QuestionCase cases[] = {
        {"the scan ends", true},
        {"the scan outlasts the wait", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LibraryFixture fixture;
        const auto archive = writeBanksAndArchive(fixture);
        const auto other = fixture.home.homeFolder().getChildFile("strings.zip");
        presettest::writeZip(other, {{"Strings/s.vtp", "s"}});

        std::shared_ptr<presettest::ScanProbe> probe;
        const ReleaseScanAtEnd release{probe};
        WatchedLibrary library;
        probe = presettest::attachScanProbe(library);
        LibraryFixture::scan(library);
        holdAScan(library, *probe, !c.scanEnds);

        const auto startMs = juce::Time::getMillisecondCounter();
        library.importChosenArchive(archive);
        kav41test::pumpMessages(kArchiveReadMs);
        EXPECT_EQ(library.questions, 0);
        EXPECT_TRUE(library.isImporting());
        library.importChosenArchive(other);
        EXPECT_EQ(library.messages, juce::StringArray({"A preset import is still running"}));

        if (c.scanEnds)
            probe->held = false;
        ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return library.questions > 0; }, kQuestionTimeoutMs));
        EXPECT_EQ(library.scanEndedWhenAsked, c.scanEnds);
        EXPECT_FALSE(library.importingWhenAsked);
        if (!c.scanEnds)
        {
            EXPECT_GE(library.askedAtMs - startMs, (juce::uint32)orvane::PresetLibrary::kQuestionScanWaitMs);
        }

        ASSERT_TRUE(presettest::waitForImport(library));
        EXPECT_EQ(library.questions, 1);
        EXPECT_EQ(library.lastImportResult.getErrorMessage(), "");
        EXPECT_TRUE(fixture.presets.getChildFile("Pads/Category 0/Preset 0.vtp").existsAsFile());
        EXPECT_FALSE(fixture.presets.getChildFile("Pads/Old 0.vtp").exists());

        // The rescan after the import starts at once when the scan has ended; else it waits, with a note, and starts
        // once the held scan has ended. The result is shown when the bank is in place and when the old one is gone.
        probe->held = false;
        ASSERT_TRUE(LibraryFixture::pumpUntil([&] { return library.isScanReady; }));
        const juce::StringArray tail =
            c.scanEnds ? juce::StringArray{"Scanning presets...", "Imported 20 presets", "Imported 20 presets"}
                       : juce::StringArray{"Waiting for the preset scan to stop...", "Imported 20 presets",
                                           "Imported 20 presets", "Scanning presets..."};
        juce::StringArray lastTexts;
        for (int i = juce::jmax(0, library.texts.size() - tail.size()); i < library.texts.size(); ++i)
            lastTexts.add(library.texts[i]);
        EXPECT_EQ(lastTexts.joinIntoString(" | "), tail.joinIntoString(" | "));
        EXPECT_EQ(presettest::describeLists(library), presettest::describeFreshScan(library));
    }
}

struct GoingCase
{
    const char* what;
    bool question; // the question waits for the scan; else a rescan waits for the held scan to stop
};

// A library destroyed while it waits leaves nothing behind: no thread once the held scan returns, nothing of it that
// a timer of JUCE's could still call, and nothing of what the question held (its archive, plan and entries).
TEST(PresetWaiting, ALibraryGoesWhileItWaitsAndLeavesNothingBehind)
{
    // The rescan last: no message is handled after it, so anything it left to a timer is still there, and a leak
    // checker finds it, when the process ends.
    const GoingCase cases[] = {
        {"the question waits for the scan", true},
        {"a rescan waits for the held scan", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LibraryFixture fixture;
        const auto archive = writeBanksAndArchive(fixture);
        // Every copy of the archive's File shares its name: the test's own ones are all that should remain.
        const auto archiveHolders = archive.getFullPathName().getReferenceCount();

        std::shared_ptr<presettest::ScanProbe> probe;
        const ReleaseScanAtEnd release{probe};
        {
            auto library = std::make_unique<WatchedLibrary>();
            probe = presettest::attachScanProbe(*library);
            LibraryFixture::scan(*library);
            holdAScan(*library, *probe, true);

            if (c.question)
            {
                library->importChosenArchive(archive);
                kav41test::pumpMessages(kArchiveReadMs);
                EXPECT_EQ(library->questions, 0);
                EXPECT_TRUE(library->isImporting());
            }
            else
            {
                library->rescanPresets();
                EXPECT_EQ(library->statusText, "Waiting for the preset scan to stop...");
            }
        }

        // No message is handled from here on: whatever the library left to a timer would still be there.
        const auto reads = probe->reads.load();
        probe->held = false;
        EXPECT_TRUE(orvane::moduleThreads::joinAll(orvane::moduleThreads::kModuleExitWaitMs));
        EXPECT_EQ(archive.getFullPathName().getReferenceCount(), archiveHolders);
        EXPECT_EQ(probe->reads.load(), reads);
        EXPECT_TRUE(presettest::findTemporaries(fixture.presets).isEmpty());
    }
}
} // namespace
