// The device selector and its settings panel on a device manager running our own device type.

#include "FakeAudioDevice.h"
#include "standalone/AudioDeviceSettingsPanel.h"
#include "standalone/OrvaneAudioDeviceSelectorComponent.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

using kav41test::FakeAudioDeviceType;
using kav41test::pumpMessages;
using orvane::AudioDeviceSettingsPanel;
using orvane::OrvaneAudioDeviceSelectorComponent;

namespace
{
// Adds the "Test Audio" type, whose inputs and outputs are separate, and when numTypes > 1 also a
// "Test Duplex" type with one combined device list. It then initialises with two inputs and two
// outputs on the default devices. The empty string checks that opening succeeded, and the second
// check that the current device is a FakeAudioDevice; later tests rely on the first type being
// current.
std::unique_ptr<juce::AudioDeviceManager> makeManager(int numTypes = 1)
{
    auto manager = std::make_unique<juce::AudioDeviceManager>();
    manager->addAudioDeviceType(std::make_unique<FakeAudioDeviceType>());
    if (numTypes > 1)
        manager->addAudioDeviceType(std::make_unique<FakeAudioDeviceType>("Test Duplex", false));
    EXPECT_EQ(manager->initialise(2, 2, nullptr, true), juce::String());
    EXPECT_NE(kav41test::currentFakeDevice(*manager), nullptr);
    return manager;
}

// Reads the items by index, so the result follows the box's own order.
juce::StringArray itemTexts(const juce::ComboBox& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add(box.getItemText(i));
    return texts;
}

// Each device gets the identifier name + "-id", e.g. "Synth B" → "Synth B-id", which the MIDI
// tests compare stored choices and enabled inputs against.
juce::Array<juce::MidiDeviceInfo> devices(std::initializer_list<const char*> names)
{
    juce::Array<juce::MidiDeviceInfo> result;
    for (const auto* name : names)
        result.add({name, juce::String(name) + "-id"});
    return result;
}

// Only x decides whether a click lands on a row's tick box; y stays at 5.
juce::MouseEvent clickAt(juce::Component& component, float x)
{
    return kav41test::makeMouseEvent(component, {x, 5.0f});
}

// Builds the selector with minimum input and output counts of zero and the given maximums, and
// moves the MIDI device functions into it.
struct Selector
{
    explicit Selector(juce::AudioDeviceManager& manager, int maxInputs = 2, int maxOutputs = 2, bool midiOutput = false,
                      OrvaneAudioDeviceSelectorComponent::MidiDevices midi = {}, bool stereoPairs = false)
        : component(manager, 0, maxInputs, 0, maxOutputs, true, midiOutput, stereoPairs, false, std::move(midi))
    {
        component.setSize(500, 550); // as the settings window first sizes it
    }

    // Tests call this on the assumption that the selector always has a settings panel.
    AudioDeviceSettingsPanel& panel() { return *component.getSettingsPanel(); }

    OrvaneAudioDeviceSelectorComponent component;
};
} // namespace

// The fake device offers 8, 16, 100, 256, 512, 4096 and 8192. Only 16, 256, 512 and 4096 survive:
// 8 and 8192 lie outside 16..4096, and 100 is not a power of two. The latency text uses 48000 Hz,
// so 16 gives 0.333 ms → "0.3" and 4096 gives 85.33 ms → "85.3".
TEST(DeviceSelector, OffersOnlyThePowerOfTwoBufferSizesFrom16To4096)
{
    auto manager = makeManager();
    // The current setup is copied so the device names stay as they are, and only the rate and
    // buffer size change. This is done before the selector exists, so both boxes open on these
    // values.
    manager->setAudioDeviceSetup(
        [&]
        {
            auto setup = manager->getAudioDeviceSetup();
            setup.sampleRate = 48000.0;
            setup.bufferSize = 256;
            return setup;
        }(),
        true);
    Selector selector(*manager);

    auto* box = selector.panel().getBufferSizeBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(itemTexts(*box), juce::StringArray({"16 samples (0.3 ms)", "256 samples (5.3 ms)",
                                                  "512 samples (10.7 ms)", "4096 samples (85.3 ms)"}));
    EXPECT_EQ(box->getText(), "256 samples (5.3 ms)");

    auto* rates = selector.panel().getSampleRateBox();
    ASSERT_NE(rates, nullptr);
    // 96000 Hz is still listed even though opening at that rate fails.
    EXPECT_EQ(itemTexts(*rates), juce::StringArray({"44100 Hz", "48000 Hz", "96000 Hz"}));
    EXPECT_EQ(rates->getText(), "48000 Hz");
}

TEST(DeviceSelector, ChoosingABufferSizeReconfiguresTheDevice)
{
    auto manager = makeManager();
    Selector selector(*manager);

    // The item ids are the sample counts, so id 512 means 512 samples. The pump delivers the
    // reconfiguration that follows.
    selector.panel().getBufferSizeBox()->setSelectedId(512, juce::sendNotificationSync);
    pumpMessages(50);
    EXPECT_EQ(manager->getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 512);
    EXPECT_EQ(selector.panel().getBufferSizeBox()->getSelectedId(), 512);
}

// With only one type, no type box is made and the panel starts 15 pixels down, across the full
// 500-pixel width.
TEST(DeviceSelector, ASingleDeviceTypeShowsNoTypeBoxAndThePanelStartsAt15)
{
    auto manager = makeManager();
    Selector selector(*manager);
    EXPECT_EQ(selector.component.getDeviceTypeComboBox(), nullptr);
    EXPECT_EQ(selector.panel().getY(), 15);
    EXPECT_EQ(selector.panel().getWidth(), 500);
}

TEST(DeviceSelector, SeveralDeviceTypesAreOfferedAndSwitchThePanel)
{
    auto manager = makeManager(2);
    Selector selector(*manager);
    auto* types = selector.component.getDeviceTypeComboBox();
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(itemTexts(*types), juce::StringArray({"Test Audio", "Test Duplex"}));
    EXPECT_EQ(types->getText(), "Test Audio");
    EXPECT_NE(selector.panel().getInputDeviceBox(), nullptr);

    // Id 2 is the second type. "Test Duplex" reports no separate inputs and outputs.
    types->setSelectedId(2, juce::sendNotificationSync);
    pumpMessages(50);
    EXPECT_EQ(manager->getCurrentAudioDeviceType(), "Test Duplex");
    // Without separate inputs and outputs: one "Device:" box, no input box and no meter.
    auto& panel = selector.panel();
    ASSERT_NE(panel.getOutputDeviceBox(), nullptr);
    EXPECT_EQ(panel.getInputDeviceBox(), nullptr);
    EXPECT_EQ(panel.getInputLevelMeter(), nullptr);
}

// A maximum of zero inputs removes every input control. The output list still names all three
// device channels, even though at most two can be ticked.
TEST(DeviceSelector, NoInputChannelsMeansNoInputBoxMeterOrChannelList)
{
    auto manager = makeManager();
    Selector selector(*manager, 0, 2);
    auto& panel = selector.panel();
    EXPECT_NE(panel.getOutputDeviceBox(), nullptr);
    EXPECT_NE(panel.getTestButton(), nullptr);
    EXPECT_EQ(panel.getInputDeviceBox(), nullptr);
    EXPECT_EQ(panel.getInputLevelMeter(), nullptr);
    EXPECT_EQ(panel.getInputChannelList(), nullptr);
    ASSERT_NE(panel.getOutputChannelList(), nullptr);
    EXPECT_EQ(panel.getOutputChannelList()->getItems(), juce::StringArray({"Out 1", "Out 2", "Out 3"}));
}

TEST(DeviceSelector, StereoPairsListPairsAndTickBothChannels)
{
    auto manager = makeManager();
    // Stereo pairs with up to four outputs: the three outputs become "Out 1 + 2" and a lone "Out
    // 3", and the two inputs join after their common word into "input 11 + 12".
    Selector selector(*manager, 2, 4, false, {}, true);
    auto* outputs = selector.panel().getOutputChannelList();
    ASSERT_NE(outputs, nullptr);
    EXPECT_EQ(outputs->getItems(), juce::StringArray({"Out 1 + 2", "Out 3"}));
    auto* inputs = selector.panel().getInputChannelList();
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(inputs->getItems(), juce::StringArray({"input 11 + 12"}));

    // Row 1 is "Out 3". Ticking it adds channel 2 to channels 0 and 1, which initialise opened;
    // three is within the maximum of four.
    outputs->flipEnablement(1);
    pumpMessages(50);
    const auto active = manager->getCurrentAudioDevice()->getActiveOutputChannels();
    EXPECT_TRUE(active[0] && active[1] && active[2]) << active.toString(2);
}

// A maximum of three outputs lets channel 2 be added without another being dropped. The device
// starts with only two of its three outputs active.
TEST(DeviceSelector, ClickOnTheTickFlipsAChannelAClickBesideItOnlySelects)
{
    auto manager = makeManager();
    Selector selector(*manager, 2, 3);
    auto* outputs = selector.panel().getOutputChannelList();
    ASSERT_NE(outputs, nullptr);
    // The list box also serves as its own model.
    auto& model = *outputs;
    const auto activeOutputs = [&] { return manager->getCurrentAudioDevice()->getActiveOutputChannels(); };
    ASSERT_FALSE(activeOutputs()[2]);

    // x = row height + 10 lies just right of the tick box, which ends at x = row height, so this
    // click only selects row 2.
    model.listBoxItemClicked(2, clickAt(*outputs, (float)outputs->getRowHeight() + 10.0f));
    pumpMessages(50);
    EXPECT_FALSE(activeOutputs()[2]);
    EXPECT_TRUE(outputs->isRowSelected(2));

    // x = 4 falls inside the tick box, so the row flips.
    model.listBoxItemClicked(2, clickAt(*outputs, 4.0f));
    pumpMessages(50);
    EXPECT_TRUE(activeOutputs()[2]);

    // A double click flips the row wherever it lands, even at x = 200.
    model.listBoxItemDoubleClicked(2, clickAt(*outputs, 200.0f));
    pumpMessages(50);
    EXPECT_FALSE(activeOutputs()[2]);

    model.returnKeyPressed(2);
    pumpMessages(50);
    EXPECT_TRUE(activeOutputs()[2]);
}

// A row number outside a tick list (a stale row of a list that has since shrunk) changes nothing in the device
// manager; a row inside still flips.
TEST(DeviceSelector, ARowOutsideATickListFlipsNothing)
{
    // Counts change broadcasts from the device manager.
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback(juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    } counter;

    auto manager = makeManager();
    OrvaneAudioDeviceSelectorComponent::MidiDevices midi;
    midi.listInputs = [] { return devices({"Synth A", "Synth B"}); };
    Selector selector(*manager, 2, 3, false, midi);
    auto* outputs = selector.panel().getOutputChannelList();
    auto* midiInputs = selector.component.getMidiInputSelectorListBox();
    ASSERT_NE(outputs, nullptr);
    ASSERT_NE(midiInputs, nullptr);
    const auto activeOutputs = [&] { return manager->getCurrentAudioDevice()->getActiveOutputChannels(); };
    const auto before = activeOutputs();
    // Messages queued while the selector was built are delivered before the counter listens, so
    // only changes caused by the flips below are counted.
    pumpMessages(50);
    manager->addChangeListener(&counter);

    // Both the output channel list and the MIDI input list are tried with -1, one past the last
    // row and 1000.
    const std::pair<orvane::TickListBox*, int> lists[] = {{outputs, outputs->getNumRows()},
                                                          {midiInputs, midiInputs->getNumRows()}};
    for (const auto& [list, rows] : lists)
        for (const int row : {-1, rows, 1000})
            list->flipEnablement(row);
    pumpMessages(50);
    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(activeOutputs(), before) << activeOutputs().toString(2);
    for (const auto& name : {"Synth A", "Synth B"})
        EXPECT_FALSE(manager->isMidiInputDeviceEnabled(juce::String(name) + "-id")) << name;

    // Row 2 lies inside the list. A nonzero count here shows the counter does see real changes, so
    // the zero above means something.
    outputs->flipEnablement(2);
    pumpMessages(50);
    EXPECT_GT(counter.changes, 0);
    EXPECT_TRUE(activeOutputs()[2]);
    manager->removeChangeListener(&counter);
}

// Both tick lists paint a tick box 0.75 of the row high ending at x = row height on every row, ticked as the device
// manager says.
TEST(DeviceSelector, TickListsDrawATickBoxPerRowAsTheManagerSays)
{
    // Records each drawn tick box as its right edge x + w, its width and its ticked state, one
    // entry per call.
    struct RecordingLookAndFeel : juce::LookAndFeel_V4
    {
        void drawTickBox(juce::Graphics&, juce::Component&, float x, float, float w, float, bool ticked, bool, bool,
                         bool) override
        {
            boxes.push_back({x + w, w, ticked});
        }
        struct Box
        {
            float right, width;
            bool ticked;
        };
        std::vector<Box> boxes;
    } lookAndFeel;

    auto manager = makeManager();
    OrvaneAudioDeviceSelectorComponent::MidiDevices midi;
    midi.listInputs = [] { return devices({"Synth A", "Synth B"}); };
    Selector selector(*manager, 2, 3, false, midi);
    // The lists have no look-and-feel of their own, so they draw with their parent's.
    selector.component.setLookAndFeel(&lookAndFeel);

    struct Case
    {
        juce::ListBox* list;
        std::vector<bool> ticks;
    };
    const Case cases[] = {
        {selector.panel().getOutputChannelList(), {true, true, false}}, // the manager opens two of three outputs
        {selector.component.getMidiInputSelectorListBox(), {false, false}},
    };
    for (const auto& c : cases)
    {
        ASSERT_NE(c.list, nullptr);
        lookAndFeel.boxes.clear();
        // The snapshot paints the list off screen, and every row should draw exactly one tick box:
        // 3 for the outputs and 2 for the MIDI inputs. With a row height of 22, a box would span x
        // = 5.5 to 22, 16.5 wide.
        c.list->createComponentSnapshot(c.list->getLocalBounds());
        ASSERT_EQ(lookAndFeel.boxes.size(), c.ticks.size()) << c.list->getName();
        const auto rowHeight = (float)c.list->getRowHeight();
        for (size_t row = 0; row < c.ticks.size(); ++row)
        {
            EXPECT_FLOAT_EQ(lookAndFeel.boxes[row].right, rowHeight) << row;
            EXPECT_FLOAT_EQ(lookAndFeel.boxes[row].width, 0.75f * rowHeight) << row;
            EXPECT_EQ(lookAndFeel.boxes[row].ticked, c.ticks[row]) << row;
        }
    }
    // Clears the pointer so no component still refers to the local look-and-feel once the scope
    // ends.
    selector.component.setLookAndFeel(nullptr);
}

// Without the MIDI output flag there is no output box, but the MIDI input list is still made.
TEST(DeviceSelector, NoMidiOutputBoxUnlessAsked)
{
    auto manager = makeManager();
    Selector selector(*manager);
    EXPECT_EQ(selector.component.getMidiOutputComboBox(), nullptr);
    ASSERT_NE(selector.component.getMidiInputSelectorListBox(), nullptr);
}

// A default MIDI output whose device is missing at a refresh (unplugged for a moment) stays chosen until the user
// picks another entry.
TEST(DeviceSelector, AMissingMidiOutputKeepsTheStoredChoice)
{
    // The stored default lives in a local string, read and written through the getter and setter
    // functions handed to the selector.
    auto manager = makeManager();
    juce::String defaultOutput;
    auto outputs = devices({"Synth A", "Synth B"});
    OrvaneAudioDeviceSelectorComponent::MidiDevices midi;
    midi.listOutputs = [&] { return outputs; };
    midi.getDefaultOutput = [&] { return defaultOutput; };
    midi.setDefaultOutput = [&](const juce::String& id) { defaultOutput = id; };
    Selector selector(*manager, 2, 2, true, midi);
    auto* box = selector.component.getMidiOutputComboBox();
    ASSERT_NE(box, nullptr);

    // Id 2 is the second device, so its identifier "Synth B-id" is stored.
    box->setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(defaultOutput, "Synth B-id");

    outputs = devices({"Synth A"});
    // The broadcast makes the selector refresh its lists, and the pump delivers it. With "Synth B"
    // gone the box shows no selection (id 0), yet the stored choice stays.
    manager->sendChangeMessage();
    pumpMessages(50);
    EXPECT_EQ(defaultOutput, "Synth B-id");
    EXPECT_EQ(box->getSelectedId(), 0);

    // Once the device is back, the refresh selects it again from the stored identifier.
    outputs = devices({"Synth A", "Synth B"});
    manager->sendChangeMessage();
    pumpMessages(50);
    EXPECT_EQ(defaultOutput, "Synth B-id");
    EXPECT_EQ(box->getText(), "Synth B");

    // Picking id -1 stores an empty identifier.
    box->setSelectedId(-1, juce::sendNotificationSync);
    EXPECT_EQ(defaultOutput, juce::String());
}

TEST(DeviceSelector, WithoutMidiOutputsTheBoxHoldsOnlyTheNoneEntry)
{
    auto manager = makeManager();
    OrvaneAudioDeviceSelectorComponent::MidiDevices midi;
    midi.listOutputs = [] { return juce::Array<juce::MidiDeviceInfo>(); };
    Selector selector(*manager, 2, 2, true, midi);
    EXPECT_EQ(itemTexts(*selector.component.getMidiOutputComboBox()), juce::StringArray({"<< none >>"}));
}

// With no inputs the list is two rows high, and with six it is capped at four, plus 2 pixels. For
// 24-pixel rows that gives 50 and 98. The component ends 30 pixels below the list.
TEST(DeviceSelector, TheMidiInputListIsTwoToFourRowsHigh)
{
    auto manager = makeManager();
    for (const auto& names : {std::vector<const char*>{}, std::vector<const char*>{"1", "2", "3", "4", "5", "6"}})
    {
        OrvaneAudioDeviceSelectorComponent::MidiDevices midi;
        // The names are captured by value, because the function is kept by the selector after the
        // loop variable is gone.
        midi.listInputs = [names]
        {
            juce::Array<juce::MidiDeviceInfo> result;
            for (auto* n : names)
                result.add({n, n});
            return result;
        };
        // A fresh selector is built for each case on the same manager.
        Selector selector(*manager, 2, 2, false, midi);
        auto* list = selector.component.getMidiInputSelectorListBox();
        const int rows = names.empty() ? 2 : 4;
        EXPECT_EQ(list->getHeight(), rows * list->getRowHeight() + 2) << names.size() << " inputs";
        EXPECT_EQ(selector.component.getHeight(), list->getBottom() + 6 + 24);
    }
}

TEST(DeviceSelector, TheInputMeterDrawsTheCubeRootOfTheManagersLevel)
{
    struct RecordingLookAndFeel : juce::LookAndFeel_V4
    {
        void drawLevelMeter(juce::Graphics&, int, int, float level) override { drawnLevel = level; }
        float drawnLevel = -1.0f;
    } lookAndFeel;

    auto manager = makeManager();
    Selector selector(*manager);
    auto* meter = selector.panel().getInputLevelMeter();
    ASSERT_NE(meter, nullptr);

    // The meter is put in a visible desktop window because, as the end of the test shows, it
    // stores zero once it is no longer showing.
    juce::Component window;
    window.setLookAndFeel(&lookAndFeel);
    window.setSize(500, 600);
    window.addAndMakeVisible(selector.component);
    window.addToDesktop(0);
    window.setVisible(true);

    // Fifty blocks of constant 0.5 input raise the manager's input level above 0.01.
    for (int block = 0; block < 50; ++block)
        kav41test::currentFakeDevice(*manager)->renderBlock(0.5f);
    const auto level = (float)manager->getInputLevelGetter()->getCurrentLevel();
    ASSERT_GT(level, 0.01f);

    // The meter stores the manager's level as it is, but draws its cube root, e.g. 0.125 would be
    // drawn as 0.5.
    meter->pollLevel();
    EXPECT_FLOAT_EQ(meter->getStoredLevel(), level);
    meter->createComponentSnapshot(meter->getLocalBounds());
    EXPECT_NEAR(lookAndFeel.drawnLevel, std::cbrt(level), 1e-5f);

    window.setVisible(false);
    meter->pollLevel();
    EXPECT_EQ(meter->getStoredLevel(), 0.0f);
    window.removeFromDesktop();
    window.setLookAndFeel(nullptr);
}

// 96000 Hz is the fake device's failing rate, so the reconfiguration fails with an error.
TEST(DeviceSelector, AFailingDeviceChoiceShowsTheErrorBox)
{
    auto manager = makeManager();
    Selector selector(*manager);

    selector.panel().getSampleRateBox()->setSelectedId(96000, juce::sendNotificationSync);
    pumpMessages(50);

    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent(0);
    auto* alert = dynamic_cast<juce::AlertWindow*>(modal);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Error when trying to open audio device!");
    // Closing the alert keeps it from staying modal past this test.
    alert->exitModalState(0);
    pumpMessages(50);
}
