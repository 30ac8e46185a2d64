// The tuning page: note knobs, reset, randomiser and the global switch.

#include "EditorTestSupport.h"

namespace kav41test
{
namespace
{
// Each test gets a fresh processor and editor. Members initialise in declaration order, so the
// processor exists before the editor is built on it, and the editor exists before `panel` binds to
// its window's tuning panel. `panel` refers into the editor, so it must not be used after
// `editor.reset()`.
class TuningPanel : public EditorTest
{
protected:
    KV41Processor processor;
    std::unique_ptr<KV41Editor> editor = std::make_unique<KV41Editor>(processor);
    KV41Tuning& panel = editor->getWindow().tuningPanel;

    int gesturesEnded = 0;
};

TEST_F(TuningPanel, NoteKnobsSitLikeAKeyboardOctave)
{
    // White-key knobs step 37 px apart, with a double step between notes 4 and 5 (485 to 559)
    // where a keyboard has no black key. Black keys (1, 3, 6, 8, 10) sit at y 11 and white keys at
    // y 81.
    const int xs[] = {337, 374, 411, 448, 485, 559, 596, 633, 670, 707, 744, 781};
    for (int note = 0; note < KV41Tuning::kNumNotes; ++note)
    {
        const bool black = note == 1 || note == 3 || note == 6 || note == 8 || note == 10;
        EXPECT_EQ(panel.noteKnobs[(size_t)note].getPosition(), juce::Point<int>(xs[note], black ? 11 : 81)) << note;
        EXPECT_EQ(panel.noteKnobs[(size_t)note].parameter, processor.keyTunings[(size_t)note]);
    }
    // The 12 note knobs come first, so the tune knob is at index 12 and the amount knob at index
    // 15.
    EXPECT_EQ(panel.knobs.size(), 16);
    EXPECT_EQ(panel.knobs[12], &panel.tuneKnob);
    EXPECT_EQ(panel.knobs[15], &panel.amountKnob);
    // There is one caption per note plus seven other captions.
    EXPECT_EQ(panel.labels.size(), 12 + 7);

    panel.setSize(856, 164); // a second layout builds no second set of captions
    // Running `initUI` again after a resize must reuse the captions, so the count stays at 19.
    panel.initUI();
    EXPECT_EQ(panel.labels.size(), 12 + 7);
}

TEST_F(TuningPanel, ResetCentresEveryNote)
{
    // Every note starts off-centre, so the reset has something to undo.
    for (auto* tuning : processor.keyTunings)
        tuning->setValueNotifyingHost(0.9f);
    panel.resetButton.onClick();
    for (auto* tuning : processor.keyTunings)
        EXPECT_FLOAT_EQ(tuning->getValue(), 0.5f);
}

TEST_F(TuningPanel, RandomStaysWithinTheAmount)
{
    struct Case
    {
        double amount;
        float low, high;
    };
    // An amount `a` keeps each note within 0.5 ± a/2. For example, 0.1 gives 0.45 to 0.55, 1.0
    // allows the full 0 to 1 range, and 0 pins every note at the centre.
    const Case cases[] = {{0.0, 0.5f, 0.5f}, {0.1, 0.45f, 0.55f}, {1.0, 0.0f, 1.0f}};

    for (const auto& c : cases)
    {
        // The value is set without a notification, so only the click handler reads it.
        panel.amountKnob.setValue(c.amount, juce::dontSendNotification);
        for (int round = 0; round < 20; ++round)
        {
            panel.randomButton.onClick();
            for (auto* tuning : processor.keyTunings)
            {
                // The 1e-6 margin absorbs float rounding at the bounds.
                EXPECT_GE(tuning->getValue(), c.low - 1e-6f) << c.amount;
                EXPECT_LE(tuning->getValue(), c.high + 1e-6f) << c.amount;
            }
        }
    }

    // Every note gets its own draw.
    panel.amountKnob.setValue(1.0, juce::dontSendNotification);
    panel.randomButton.onClick();
    // Two independent draws over the full range are almost never equal, so equality would mean one
    // draw was shared by all notes.
    EXPECT_NE(processor.keyTunings[0]->getValue(), processor.keyTunings[1]->getValue());
}

TEST_F(TuningPanel, RandomAmountReadsAsAWholePercent)
{
    // The amount defaults to 0.1. A value of 0.999 shows as 99%, so the fraction is dropped rather
    // than rounded up. Text without a percent sign parses as a fraction, so "25" gives 0.25.
    EXPECT_FLOAT_EQ(panel.randomAmount->getValue(), 0.1f);
    EXPECT_EQ(panel.randomAmount->getText(0.999f, 10), "99%");
    EXPECT_FLOAT_EQ(panel.randomAmount->getValueForText("25"), 0.25f);
}

TEST_F(TuningPanel, TheGlobalSwitchIsSavedOnClick)
{
    // The toggle is set silently, then the click handler is called directly, as a click would.
    panel.globalTuningSwitch.setToggleState(true, juce::dontSendNotification);
    panel.globalTuningSwitch.onClick();
    EXPECT_TRUE(processor.globalTuning);

    // Destroying the editor straight away shows the setting was written on the click itself, not
    // on close.
    editor.reset(); // closing the editor right away loses nothing
    auto xml = readProductSettings();
    ASSERT_NE(xml, nullptr);
    // The default of -1 tells a missing attribute apart from a saved 0.
    EXPECT_EQ(xml->getIntAttribute("GlobalTuning", -1), 1);

    // A new processor picks up the saved switch, and a new editor shows it.
    KV41Processor next;
    EXPECT_TRUE(next.globalTuning);
    KV41Editor reopened(next);
    EXPECT_TRUE(reopened.getWindow().tuningPanel.globalTuningSwitch.getToggleState());
}

TEST_F(TuningPanel, KnobsFollowTheHostOnTheTuningPage)
{
    editor->getWindow().selectPage(KV41PluginWindow::tunePage);
    processor.keyTunings[4]->setValueNotifyingHost(0.8f);
    // The refresh timer callback is invoked directly, so the test need not wait for the timer.
    editor->getWindow().timerCallback(KV41PluginWindow::kRefreshTimerId);
    EXPECT_NEAR(panel.noteKnobs[4].getValue(), 0.8, 1e-6);
}
} // namespace
} // namespace kav41test
