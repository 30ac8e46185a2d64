// The editor's options menu inside the standalone application: it starts with the audio/MIDI settings and the MIDI
// channel, which opens the settings window and filters what the instrument plays.

#include "FakeAudioDevice.h"
#include "SettingsWindowLookup.h"
#include "options/OptionsMenuSupport.h"
#include "standalone/OrvaneStandaloneFilterWindow.h"
#include "support/SignalAnalysis.h"

namespace
{
using kav41test::findItem;
using kav41test::findSettingsWindow;

juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}

// Makes JUCE report a standalone application, as it does in the app itself, for the object's lifetime.
class ScopedStandaloneApplication
{
public:
    // The function's address only has to be non-null in createInstance; no application object is
    // ever made from it.
    ScopedStandaloneApplication() { juce::JUCEApplicationBase::createInstance = &noApplication; }
    // Resetting to null on the way out means that code running after the fixture no longer sees a
    // standalone application.
    ~ScopedStandaloneApplication() { juce::JUCEApplicationBase::createInstance = nullptr; }
};

class StandaloneOptionsMenu : public ::testing::Test
{
protected:
    // The window is shown and messages are pumped first, so that its holder exists before its
    // device manager is used. Adding the fake device type and selecting it then makes the tests
    // run on that type.
    void SetUp() override
    {
        mainWindow = std::make_unique<orvane::OrvaneStandaloneFilterWindow>("KAV-41", juce::Colours::black, nullptr);
        mainWindow->setVisible(true);
        kav41test::pumpMessages(100);

        auto& devices = mainWindow->getPluginHolder()->deviceManager;
        devices.addAudioDeviceType(std::make_unique<kav41test::FakeAudioDeviceType>());
        devices.setCurrentAudioDeviceType("Test Audio", true);
    }

    void TearDown() override
    {
        // A settings window left open is still modal, so it is closed, and the pump lets that take
        // effect, before the main window and its holder go away.
        if (auto* settingsWindow = findSettingsWindow())
            settingsWindow->exitModalState(0);
        kav41test::pumpMessages(100);
        mainWindow.reset();
    }

    // The content component is taken to be the editor, and the window and processor accessors
    // below both reach their objects through it.
    KV41Editor& editor() { return *dynamic_cast<KV41Editor*>(mainWindow->getContentComponent()); }
    KV41PluginWindow& window() { return editor().getWindow(); }
    KV41Processor& processor() { return editor().getProcessor(); }

    // The menu is rebuilt on each call so that its items and ticks reflect the current state. On a
    // failed lookup, the message names the path, as in "MIDI Channel/5", and the ASSERT returns
    // from this helper before any action runs.
    void choose(const std::vector<const char*>& path)
    {
        window().initMorePopupMenu();
        const auto* item = findItem(window().optionsMenu, path);
        ASSERT_NE(item, nullptr) << juce::StringArray(path.data(), (int)path.size()).joinIntoString("/");
        item->action();
    }

    // The level of a note played on a MIDI channel, through the instrument's own block processing.
    double levelOfNoteOnChannel(int channel)
    {
        auto& instrument = processor();
        // No inputs, two outputs, 48 kHz and blocks of 256 samples. Forty blocks make 10240
        // samples, about 213 ms, after a note-on at the first sample. The result is the highest
        // per-block RMS of the left channel.
        instrument.setPlayConfigDetails(0, 2, 48000.0, 256);
        instrument.prepareToPlay(48000.0, 256);
        juce::AudioBuffer<float> block(2, 256);
        double level = 0.0;
        for (int i = 0; i < 40; ++i)
        {
            juce::MidiBuffer midi;
            if (i == 0)
                midi.addEvent(juce::MidiMessage::noteOn(channel, 60, (juce::uint8)100), 0);
            instrument.processBlock(block, midi);
            level = juce::jmax(level, kav41test::rms(block.getReadPointer(0), block.getNumSamples()));
        }
        // Released and left to fade, so the next measurement starts from silence.
        for (int i = 0; i < 400; ++i)
        {
            juce::MidiBuffer midi;
            if (i == 0)
                midi.addEvent(juce::MidiMessage::noteOff(channel, 60), 0);
            instrument.processBlock(block, midi);
        }
        return level;
    }

    kav41test::TempDataHome dataHome;
    ScopedStandaloneApplication standalone;
    std::unique_ptr<orvane::OrvaneStandaloneFilterWindow> mainWindow;
};

TEST_F(StandaloneOptionsMenu, StartsWithTheAudioMidiSettingsAndTheMidiChannel)
{
    // Only the first four entries are compared, so items further down can change without touching
    // this test. Separators read as "--".
    window().initMorePopupMenu();
    juce::StringArray head;
    for (juce::PopupMenu::MenuItemIterator it(window().optionsMenu); it.next() && head.size() < 4;)
        head.add(it.getItem().isSeparator ? "--" : it.getItem().text);
    EXPECT_EQ(head.joinIntoString(" | "), "Audio/MIDI Settings | MIDI Channel | -- | BBD Noise");

    juce::StringArray channels;
    // A ticked channel gets a trailing "*", so the expected string also shows that "All" is the
    // default choice.
    for (juce::PopupMenu::MenuItemIterator it(*findItem(window().optionsMenu, {"MIDI Channel"})->subMenu); it.next();)
        channels.add(it.getItem().isSeparator ? "--" : it.getItem().text + (it.getItem().isTicked ? "*" : ""));
    EXPECT_EQ(channels.joinIntoString(" "), "All* -- 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16");
}

TEST_F(StandaloneOptionsMenu, TheSettingsItemOpensTheSettingsWindow)
{
    EXPECT_EQ(findSettingsWindow(), nullptr);
    choose({"Audio/MIDI Settings"});
    kav41test::pumpMessages(300);

    auto* settingsWindow = findSettingsWindow();
    ASSERT_NE(settingsWindow, nullptr);
    EXPECT_TRUE(settingsWindow->isCurrentlyModal());
    EXPECT_NE(
        dynamic_cast<orvane::OrvaneStandalonePluginHolder::SettingsComponent*>(settingsWindow->getContentComponent()),
        nullptr);
}

TEST_F(StandaloneOptionsMenu, TheMidiChannelIsSavedTickedAndFiltersWhatIsPlayed)
{
    // The reference level is taken with all channels accepted. Every later check is a fraction of
    // it, so the test does not depend on the instrument's absolute loudness.
    const double anyChannel = levelOfNoteOnChannel(3);
    ASSERT_GT(kav41test::gainToDb(anyChannel), -40.0) << "with all channels, a note on channel 3 sounds";

    // Choosing a channel both sets the processor and writes the settings file under the temporary
    // data home, which is read back here.
    choose({"MIDI Channel", "5"});
    EXPECT_EQ(processor().midiChannel, 5);
    const auto file = dataHome.dataFolder().getChildFile("Settings/KAV-41.vts");
    const auto settings = juce::parseXML(file);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getIntAttribute("MIDIchannel"), 5);

    window().initMorePopupMenu();
    // The menu is rebuilt to confirm that the tick follows the stored channel rather than the
    // default.
    EXPECT_TRUE(findItem(window().optionsMenu, {"MIDI Channel", "5"})->isTicked);
    EXPECT_FALSE(findItem(window().optionsMenu, {"MIDI Channel", "All"})->isTicked);

    // Below 1% of the reference level is at least 40 dB down, so a note on another channel must be
    // effectively silent.
    EXPECT_LT(levelOfNoteOnChannel(3), anyChannel * 0.01) << "channel 3 is filtered out";
    EXPECT_GT(levelOfNoteOnChannel(5), anyChannel * 0.5);

    choose({"MIDI Channel", "All"});
    // "All" is stored as -1, the same value the channel menu reads as unticked channels.
    EXPECT_EQ(juce::parseXML(file)->getIntAttribute("MIDIchannel"), -1);
    EXPECT_GT(levelOfNoteOnChannel(3), anyChannel * 0.5);
}

TEST_F(StandaloneOptionsMenu, AWindowSizeResizesTheMainWindow)
{
    choose({"Window Size", "125%"});
    kav41test::pumpMessages(100);
    // These sizes are the 125% ones. The main window must also grow by its own left and right
    // borders around the content.
    EXPECT_EQ(mainWindow->getContentComponent()->getWidth(), 1375);
    EXPECT_EQ(mainWindow->getContentComponent()->getHeight(), 893);
    EXPECT_EQ(mainWindow->getWidth(), 1375 + mainWindow->getBorderThickness().getLeftAndRight());
    // The size is set back to 100% before teardown.
    choose({"Window Size", "100%"});
}
} // namespace
