// Control binding: user gestures reach the host as begin/value/end, host changes reach the controls within one refresh,
// the click actions of the option labels, icons, tabs and FX master switch, and the wheels.

#include "EditorTestSupport.h"

#include <vector>

namespace kav41test
{
namespace
{
// What a host sees of the processor's parameters.
struct HostRecorder : juce::AudioProcessorListener
{
    // The value is formatted to three decimals, so expected strings can be compared exactly; for
    // example, 0.25 becomes "0.250".
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        events.push_back("value " + juce::String(index) + " " + juce::String(value, 3));
    }
    // Left empty, so that only gesture and value events are recorded.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back("begin " + juce::String(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back("end " + juce::String(index));
    }

    // Events are kept in the order the processor reports them, so tests can compare whole
    // sequences.
    std::vector<juce::String> events;
};

class ControlBinding : public EditorTest
{
protected:
    // The listener is added in the constructor body, after every member, the editor included, has
    // been built. Anything reported while the editor is being constructed is therefore not
    // recorded.
    ControlBinding() { static_cast<juce::AudioProcessor&>(processor).addListener(&host); }
    ~ControlBinding() override { static_cast<juce::AudioProcessor&>(processor).removeListener(&host); }

    int indexOf(const juce::String& name) { return window.parameterIndexOf(find(processor, name)); }

    // One tick of the window's 55 ms refresh.
    void tick() { window.timerCallback(KV41PluginWindow::kRefreshTimerId); }

    // A stereo block of 256 samples with no MIDI. It lets values set from the wheels reach the
    // voice engine.
    void renderBlock()
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
    }

    KV41Processor processor;
    HostRecorder host;
    std::unique_ptr<KV41Editor> editor = std::make_unique<KV41Editor>(processor);
    KV41PluginWindow& window = editor->getWindow();
};

TEST_F(ControlBinding, AKnobDragIsOneGestureTheHostSees)
{
    auto* knob = window.findKnob("Tone");
    ASSERT_NE(knob, nullptr);
    const int index = indexOf("Tone");

    // The drag start and end calls bracket the two value changes, so all of them form one gesture:
    // begin, two values, end.
    window.sliderDragStarted(knob);
    knob->setValue(0.25, juce::sendNotificationSync);
    knob->setValue(0.75, juce::sendNotificationSync);
    window.sliderDragEnded(knob);

    const std::vector<juce::String> expected{"begin " + juce::String(index), "value " + juce::String(index) + " 0.250",
                                             "value " + juce::String(index) + " 0.750", "end " + juce::String(index)};
    EXPECT_EQ(host.events, expected);
    EXPECT_FLOAT_EQ(find(processor, "Tone")->getValue(), 0.75f);
}

TEST_F(ControlBinding, ASwitchClickIsACompleteGesture)
{
    auto* button = window.findButton("Organ II");
    ASSERT_NE(button, nullptr);
    const int index = indexOf("Organ II");

    // The toggle is flipped without notification, as a click would do, and then buttonClicked is
    // called by hand. The expected result is exactly one begin/value/end triple.
    button->setToggleState(true, juce::dontSendNotification);
    window.buttonClicked(button);

    const std::vector<juce::String> expected{"begin " + juce::String(index), "value " + juce::String(index) + " 1.000",
                                             "end " + juce::String(index)};
    EXPECT_EQ(host.events, expected);
}

TEST_F(ControlBinding, HostChangesReachTheControlsWithinOneRefresh)
{
    find(processor, "Organ Volume")->setValueNotifyingHost(0.2f);
    find(processor, "Strings 4")->setValueNotifyingHost(1.0f);
    find(processor, "Drive Mix")->setValueNotifyingHost(0.9f);
    // setValueNotifyingHost reports these changes to the recorder, so the list is cleared.
    // Anything recorded after this point would come from the refresh.
    host.events.clear();

    tick();

    EXPECT_NEAR(window.findKnob("Organ Volume")->getValue(), 0.2, 1e-6);
    EXPECT_TRUE(window.findButton("Strings 4")->getToggleState());
    EXPECT_NEAR(window.findKnob("Drive Mix")->getValue(), 0.9, 1e-6);
    EXPECT_TRUE(host.events.empty()) << "a refresh never reaches the host";
}

TEST_F(ControlBinding, OptionLabelsAndIconsSetTheirSwitch)
{
    struct Case
    {
        int label; // index into optionLabels
        const char* parameter;
        float value;
    };
    // Each label sets its parameter to a fixed value. For example, label 1 sets Envelope Mode to
    // 0.5, label 0 sets it to 1.0 and label 2 sets it to 0.0.
    const Case cases[] = {{1, "Envelope Mode", 0.5f}, {0, "Envelope Mode", 1.0f}, {2, "Envelope Mode", 0.0f},
                          {4, "Ensemble Mode", 0.0f}, {3, "Ensemble Mode", 1.0f}, {6, "Transpose", 0.0f},
                          {5, "Transpose", 1.0f}};

    for (const auto& c : cases)
    {
        auto* label = window.optionLabels[(size_t)c.label];
        label->mouseDown(mouseEventAt(*label, {5.0f, 5.0f}, {5.0f, 5.0f}));
        EXPECT_FLOAT_EQ(find(processor, c.parameter)->getValue(), c.value) << label->getText();
        tick();
        EXPECT_EQ(label->findColour(juce::Label::textColourId), window.highlightColour) << label->getText();
    }

    // "KEEP" lights alone.
    window.optionLabels[1]->mouseDown(mouseEventAt(*window.optionLabels[1], {5.0f, 5.0f}, {5.0f, 5.0f}));
    tick();
    // After the refresh, the other two envelope labels are back to the caption colour.
    EXPECT_EQ(window.optionLabels[0]->findColour(juce::Label::textColourId), window.captionColour);
    EXPECT_EQ(window.optionLabels[2]->findColour(juce::Label::textColourId), window.captionColour);
    EXPECT_NEAR(window.findKnob("Envelope Mode")->getValue(), 0.5, 1e-6);

    // The three icons set the vibrato wave to 0, 0.5 and 1.0, and after a refresh exactly one icon
    // is selected.
    for (int icon = 0; icon < 3; ++icon)
    {
        window.waveformIcons[(size_t)icon].mouseDown(
            mouseEventAt(window.waveformIcons[(size_t)icon], {2.0f, 2.0f}, {2.0f, 2.0f}));
        EXPECT_FLOAT_EQ(processor.vibratoWave->getValue(), icon * 0.5f);
        tick();
        for (int other = 0; other < 3; ++other)
            EXPECT_EQ(window.waveformIcons[(size_t)other].selected, other == icon);
    }
}

TEST_F(ControlBinding, TabsSwitchAndStoreThePage)
{
    struct Case
    {
        orvane::OrvaneButton* tab;
        int page;
    };
    // The effects tab appears twice: clicking the tab of the page already shown keeps page 2 and
    // leaves the tab on.
    const Case cases[] = {{&window.tuneTab, 1}, {&window.fxTab, 2}, {&window.fxTab, 2}, {&window.keysTab, 0}};

    for (const auto& c : cases)
    {
        // Reproduces the toggle that a real click makes before onClick runs.
        c.tab->setToggleState(!c.tab->getToggleState(), juce::dontSendNotification); // the click's own toggle
        c.tab->onClick();
        EXPECT_EQ(processor.page.load(), c.page);
        EXPECT_EQ(window.keyboard.isVisible(), c.page == 0);
        EXPECT_EQ(window.tuningPanel.isVisible(), c.page == 1);
        EXPECT_EQ(window.routingWindow.isVisible(), c.page == 2);
        EXPECT_EQ(window.fxMasterButton.isVisible(), c.page == 2);
        EXPECT_EQ(window.pitchWheel.isVisible(), c.page < 2);
        EXPECT_TRUE(c.tab->getToggleState()) << "the tab of the page shown stays on";
        tick();
        EXPECT_EQ(window.keysTabCaption->findColour(juce::Label::textColourId) == window.highlightColour, c.page == 0);
    }

    // The page is stored with the host state and reopened.
    processor.page.store(2);
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    KV41Processor restored;
    restored.setStateInformation(state.getData(), (int)state.getSize());
    KV41Editor reopened(restored);
    EXPECT_TRUE(reopened.getWindow().routingWindow.isVisible());
    EXPECT_FALSE(reopened.getWindow().keyboard.isVisible());
    EXPECT_TRUE(reopened.getWindow().fxTab.getToggleState());
}

TEST_F(ControlBinding, FxMasterRemembersWhichUnitsWereOn)
{
    // Returns one digit per unit, in the order drive, phaser, echo, spring; 1 means enabled.
    const auto enabled = [this]
    {
        juce::String on;
        for (auto* name : {"Drive Enable", "Phaser Enable", "Echo Enable", "Spring Enable"})
            on << (find(processor, name)->getValue() >= 0.5f ? "1" : "0");
        return on;
    };
    auto click = [this](bool on)
    {
        window.fxMasterButton.setToggleState(on, juce::dontSendNotification);
        window.fxMasterButton.onClick();
    };

    click(true); // all off and nothing remembered: all four on
    EXPECT_EQ(enabled(), "1111");

    // Phaser and spring are switched off before the master goes off. The master therefore
    // remembers only drive and echo as on.
    find(processor, "Phaser Enable")->setValueNotifyingHost(0.0f);
    find(processor, "Spring Enable")->setValueNotifyingHost(0.0f);
    click(false);
    EXPECT_EQ(enabled(), "0000");

    // Reopening the editor keeps the memory: drive and echo come back.
    editor.reset();
    editor = std::make_unique<KV41Editor>(processor);
    auto& reopened = editor->getWindow();
    EXPECT_FALSE(reopened.fxMasterButton.getToggleState());
    reopened.fxMasterButton.setToggleState(true, juce::dontSendNotification);
    reopened.fxMasterButton.onClick();
    EXPECT_EQ(enabled(), "1010");
}

TEST_F(ControlBinding, WheelsPlayTheEngine)
{
    processor.setPlayConfigDetails(0, 2, 48000.0, 256);
    processor.prepareToPlay(48000.0, 256);

    // The top of the wheel reads back as a display bend of +1, and 0.5 is the centre where the
    // bend is 0.
    window.pitchWheel.setValue(1.0, juce::sendNotificationSync);
    renderBlock();
    EXPECT_FLOAT_EQ(processor.voiceEngine.getPitchBendForDisplay(), 1.0f);

    // Releasing the pitch wheel returns the bend to zero by the next block. The slider itself
    // shows 0.5 after one refresh.
    window.sliderDragEnded(&window.pitchWheel); // released anywhere: back to the centre at once
    renderBlock();
    EXPECT_FLOAT_EQ(processor.voiceEngine.getPitchBendForDisplay(), 0.0f);
    tick();
    EXPECT_DOUBLE_EQ(window.pitchWheel.getValue(), 0.5);

    window.modWheel.setValue(0.6, juce::sendNotificationSync);
    renderBlock();
    EXPECT_NEAR(processor.voiceEngine.getModWheelForDisplay(), 0.6f, 1e-6);

    // MIDI from the host moves the wheels on screen.
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    // Pitch wheel value 0 is the lowest possible, so the on-screen wheel goes to 0. CC 1 at 127 is
    // a full mod wheel, so its slider passes 0.99.
    midi.addEvent(juce::MidiMessage::pitchWheel(1, 0), 0);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 127), 0);
    processor.processBlock(buffer, midi);
    tick();
    EXPECT_NEAR(window.pitchWheel.getValue(), 0.0, 1e-3);
    EXPECT_NEAR(window.modWheel.getValue(), processor.voiceEngine.getModWheelForDisplay(), 1e-3);
    EXPECT_GT(window.modWheel.getValue(), 0.99);
}

TEST_F(ControlBinding, EchoRateStepsFollowEchoSyncOnTheEffectsPage)
{
    auto* rate = window.findKnob("Echo Rate");
    ASSERT_NE(rate, nullptr);
    // A 1/21 interval splits 0..1 into 22 stops while sync is on. Turning sync off leaves the knob
    // without steps, but only after a refresh on the effects page.
    EXPECT_NEAR(rate->getInterval(), 1.0 / 21.0, 1e-12) << "Echo Sync is on by default";

    find(processor, "Echo Sync")->setValueNotifyingHost(0.0f);
    tick();
    EXPECT_NEAR(rate->getInterval(), 1.0 / 21.0, 1e-12) << "not updated off the effects page";

    window.selectPage(KV41PluginWindow::fxPage);
    tick();
    EXPECT_LT(rate->getInterval(), 1e-6);
}

TEST_F(ControlBinding, FxMasterLightsWhenAnyUnitIsOn)
{
    // Selecting the effects page and ticking once brings the master button and the module layers
    // up to date.
    window.selectPage(KV41PluginWindow::fxPage);
    tick();
    EXPECT_FALSE(window.fxMasterButton.getToggleState());
    find(processor, "Spring Enable")->setValueNotifyingHost(1.0f);
    tick();
    EXPECT_TRUE(window.fxMasterButton.getToggleState());
    EXPECT_EQ(window.fxOnCaption->findColour(juce::Label::textColourId), window.highlightColour);
    // The spring module's disabled layer hides once spring is enabled. Echo is still off, so its
    // layer stays shown.
    EXPECT_FALSE(window.routingWindow.springModule.disabledLayer.isVisible());
    EXPECT_TRUE(window.routingWindow.echoModule.disabledLayer.isVisible());
}
} // namespace
} // namespace kav41test
