// MIDI learn and parameter lock from the controls' menus, as the window handles their action messages.

#include "EditorTestSupport.h"

#include "widgets/ActionMessages.h"

namespace kav41test
{
namespace
{
// Members are initialised in the order they are declared. The processor must exist before the
// editor, and the editor before the window reference taken from it.
class LearnAndLock : public EditorTest
{
protected:
    LearnAndLock()
    {
        // No inputs, two outputs, 48 kHz and 256-sample blocks, matching the two-channel,
        // 256-sample buffer that sendController passes to processBlock.
        processor.setPlayConfigDetails(0, 2, 48000.0, 256);
        processor.prepareToPlay(48000.0, 256);
    }

    // A learn result shows on the controls and in the map file only after this refresh tick, not
    // straight after the audio block.
    void tick() { window.timerCallback(KV41PluginWindow::kRefreshTimerId); }

    // A block carrying one controller message, as a MIDI keyboard sends it.
    void sendController(int controller, int value)
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        // The controller arrives on MIDI channel 1 at the first sample of the block.
        midi.addEvent(juce::MidiMessage::controllerEvent(1, controller, value), 0);
        processor.processBlock(buffer, midi);
    }

    // "Learn..." on a knob: the knob sets its state, then tells the window.
    void learn(orvane::OrvaneKnob& knob)
    {
        // State 1 is set before the message is sent, so the window finds the knob already learning
        // when it handles midiLearning. After a successful learn the tests expect state 2.
        knob.learnState = 1;
        window.actionListenerCallback(orvane::ActionMessages::midiLearning);
    }

    // The learned assignments are stored here, one attribute per parameter name whose value is the
    // controller number.
    juce::File mapFile() const { return home.dataFolder().getChildFile("Settings/KAV-41.vml"); }

    KV41Processor processor;
    std::unique_ptr<KV41Editor> editor = std::make_unique<KV41Editor>(processor);
    KV41PluginWindow& window = editor->getWindow();
};

TEST_F(LearnAndLock, TheNextControllerMovesTheLearningParameter)
{
    auto& tone = *window.findKnob("Tone");
    learn(tone);
    // The processor holds the learning parameter as an index, which must equal the window's index
    // for the knob's parameter.
    EXPECT_EQ(processor.midiLearn.pendingLearnParameter.load(), window.parameterIndexOf(tone.parameter));

    sendController(74, 100);
    tick();

    EXPECT_EQ(tone.learnedController, 74);
    EXPECT_EQ(tone.learnState, 2);
    ASSERT_TRUE(mapFile().existsAsFile());
    auto xml = juce::parseXML(mapFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getIntAttribute("Tone", -1), 74);

    // Once learned, value 0 on controller 74 moves Tone straight to its lowest normalised value.
    sendController(74, 0);
    EXPECT_NEAR(tone.parameter->getValue(), 0.0f, 1e-6) << "controller 74 now drives Tone";
}

TEST_F(LearnAndLock, AControllerLearnedForASecondParameterMovesToIt)
{
    auto& tone = *window.findKnob("Tone");
    auto& bias = *window.findKnob("Bias");
    learn(tone);
    sendController(74, 100);
    tick();
    learn(bias);
    sendController(74, 90);
    tick();

    // Learning 74 for Bias takes it away from Tone, so one controller drives only one parameter.
    EXPECT_EQ(tone.learnedController, -1);
    EXPECT_EQ(bias.learnedController, 74);
    const float toneBefore = tone.parameter->getValue();
    sendController(74, 10);
    EXPECT_FLOAT_EQ(tone.parameter->getValue(), toneBefore);
    // 10 / 127 is about 0.0787, the normalised value Bias must reach.
    EXPECT_NEAR(bias.parameter->getValue(), 10.0f / 127.0f, 1e-3);
}

TEST_F(LearnAndLock, StopLearningAndRemove)
{
    auto& bias = *window.findKnob("Bias");
    learn(bias);
    // Clearing the knob's state before sending midiLearnCancel follows the same order as learn():
    // the knob first, then the window.
    bias.learnState = 0;
    window.actionListenerCallback(orvane::ActionMessages::midiLearnCancel);
    // A controller that arrives after the cancel must not be learned by anything.
    sendController(11, 64);
    tick();
    EXPECT_EQ(bias.learnedController, -1) << "nothing learned after Stop Learning";

    learn(bias);
    sendController(11, 64);
    tick();
    ASSERT_EQ(bias.learnedController, 11);

    bias.learnState = 0;
    // A removal needs both the knob's request flag and the message. The window clears the flag
    // once the removal is handled.
    bias.removeLearnRequested = true;
    window.actionListenerCallback(orvane::ActionMessages::removeMidiLearned);
    EXPECT_EQ(bias.learnedController, -1);
    EXPECT_FALSE(bias.removeLearnRequested);
    const float before = bias.parameter->getValue();
    sendController(11, 127);
    EXPECT_FLOAT_EQ(bias.parameter->getValue(), before) << "controller 11 drives nothing";
    auto xml = juce::parseXML(mapFile());
    ASSERT_NE(xml, nullptr);
    // Removing the assignment also deletes the Bias attribute from the map file.
    EXPECT_FALSE(xml->hasAttribute("Bias"));
}

TEST_F(LearnAndLock, ASwitchLearnsToo)
{
    auto& organII = *window.findButton("Organ II");
    organII.learnState = 1;
    window.actionListenerCallback(orvane::ActionMessages::midiLearning);
    sendController(20, 127);
    tick();
    EXPECT_EQ(organII.learnedController, 20);
    EXPECT_EQ(organII.learnState, 2);
}

TEST_F(LearnAndLock, LockAllIsSavedAndSkippedByAPresetLoad)
{
    window.actionListenerCallback(orvane::ActionMessages::lockParameterAll);

    const auto locked = processor.getLockedParameters();
    EXPECT_TRUE(locked.contains("Tone"));
    EXPECT_TRUE(locked.contains("Organ II"));
    EXPECT_TRUE(locked.contains("Echo Rate"));
    EXPECT_FALSE(locked.contains("Bypass"));
    EXPECT_FALSE(locked.contains("Key Tuning C")) << "the tuning panel's knobs have no lock";
    // The 35 knobs plus 13 switches are locked. The bypass and the tuning panel's knobs are left
    // out of this list.
    EXPECT_EQ(locked.size(), 35 + 13);
    // The lock string is the locked names joined with "|". The same string must appear in the
    // saved state.
    EXPECT_EQ(processor.getParameterLock(), locked.joinIntoString("|"));

    juce::MemoryBlock state;
    processor.getStateInformation(state);
    auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("ParameterLock"), locked.joinIntoString("|"));

    // A preset that changes Tone leaves it alone.
    KV41Processor other;
    // The other processor saves a preset holding a different Tone value, so the load below would
    // change Tone if the lock were not honoured.
    other.tone->setValueNotifyingHost(0.1f);
    auto presetFile = home.dataFolder().getChildFile("test.vtp");
    // An empty returned string is taken to mean the save succeeded.
    ASSERT_TRUE(other.savePresetFile(presetFile).isEmpty());
    const float toneBefore = processor.tone->getValue();
    processor.loadPresetFile(presetFile);
    EXPECT_FLOAT_EQ(processor.tone->getValue(), toneBefore);

    window.actionListenerCallback(orvane::ActionMessages::unlockParameterAll);
    EXPECT_TRUE(processor.getLockedParameters().isEmpty());
    EXPECT_FALSE(window.findKnob("Tone")->locked);
}

TEST_F(LearnAndLock, UnlockAllUndoesExactlyWhatLockAllDid)
{
    // A switch whose lock badge is off cannot show or undo a lock: "Lock All" must leave it as "Unlock All" would.
    auto& organII = *window.findButton("Organ II");
    organII.lockBadgeEnabled = false;

    window.actionListenerCallback(orvane::ActionMessages::lockParameterAll);
    EXPECT_FALSE(organII.locked);
    EXPECT_FALSE(processor.getLockedParameters().contains("Organ II"));
    EXPECT_TRUE(processor.getLockedParameters().contains("Organ I"));
    // The bypass shows as locked even though it is not in the processor's locked list.
    EXPECT_TRUE(window.bypassButton.locked) << "the bypass stays out of the randomiser's reach";

    window.actionListenerCallback(orvane::ActionMessages::unlockParameterAll);
    EXPECT_TRUE(processor.getLockedParameters().isEmpty());
    EXPECT_EQ(processor.getParameterLock(), "");
    for (auto* button : window.buttons)
        EXPECT_EQ(button->locked, button == &window.bypassButton) << button->getTitle();
    for (auto* knob : window.knobs)
        EXPECT_FALSE(knob->locked);
}

TEST_F(LearnAndLock, BadgesComeBackAfterReopening)
{
    auto& tone = *window.findKnob("Tone");
    tone.setLocked(true);
    // setLocked changes only the knob, and lockParameterUpdate passes the knobs' lock states on to
    // the processor.
    window.actionListenerCallback(orvane::ActionMessages::lockParameterUpdate);
    learn(tone);
    sendController(74, 100);
    tick();

    // The old editor is destroyed before the new one is built, so the fixture's window reference
    // is no longer valid. Only reopened is used from here on.
    editor.reset();
    editor = std::make_unique<KV41Editor>(processor);
    auto& reopened = editor->getWindow();
    // The lock pass restores the badges from the processor's saved locks.
    reopened.timerCallback(KV41PluginWindow::kLockPassTimerId); // the one-shot pass 1000 ms after the set-up
    // Raising the changed flag makes the next refresh reapply the learned controllers to the new
    // controls.
    processor.midiLearn.changed = true;
    reopened.timerCallback(KV41PluginWindow::kRefreshTimerId);

    EXPECT_TRUE(reopened.findKnob("Tone")->locked);
    EXPECT_TRUE(reopened.findKnob("Tone")->lockBadge.isVisible());
    EXPECT_FALSE(reopened.findKnob("Bias")->locked);
    EXPECT_EQ(reopened.findKnob("Tone")->learnedController, 74);
}

TEST_F(LearnAndLock, BoxMessagesChangeNothing)
{
    for (const char* message : {"LockRandomUpdate", "LockRandomAll", "unLockRandomAll"})
        window.actionListenerCallback(message);
    EXPECT_TRUE(processor.getLockedParameters().isEmpty());
}
} // namespace
} // namespace kav41test
