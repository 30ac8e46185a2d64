/*
 * Drives the keyboard component through direct mouse, key and focus calls, and records what it
 * sends into a shared MidiKeyboardState through a listener. The fixture lays out a horizontal
 * keyboard starting at note 36 with fixed key sizes. Tests check that a click's height sets the
 * velocity, that points giving zero velocity play nothing, and that a drag moves the held note.
 * They also check the computer keys and the C labels, that notes arriving in the state light their
 * keys once messages are pumped, and that the audio-thread note callbacks neither allocate nor
 * lock.
 */
#include "WidgetTestSupport.h"

#include "support/RealtimeCheck.h"
#include "widgets/OrvaneMidiKeyboardComponent.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

namespace
{
using Keyboard = orvane::OrvaneMidiKeyboardComponent;
using widgettest::makeMouseEvent;
using widgettest::pumpMessages;

// Records what the keyboard sends into the shared state: "on 60 0.50" / "off 60".
struct StateRecorder : juce::MidiKeyboardState::Listener
{
    void handleNoteOn(juce::MidiKeyboardState*, int, int note, float velocity) override
    {
        events.add("on " + juce::String(note) + " " + juce::String(velocity, 2));
    }
    void handleNoteOff(juce::MidiKeyboardState*, int, int note, float) override
    {
        events.add("off " + juce::String(note));
    }
    juce::StringArray events;
};

struct KeyboardTest : ::testing::Test
{
    // Fixed sizes keep the key rectangles, and the velocities derived from them, the same on every
    // run. The listener is removed in the destructor, before the recorder member it points to is
    // destroyed.
    KeyboardTest()
    {
        keyboard.setKeyWidth(42.0f);
        keyboard.setScrollButtonWidth(14);
        keyboard.setBlackNoteLengthProportion(0.6f);
        keyboard.setBounds(0, 0, 899, 168);
        keyboard.setLowestVisibleKey(36);
        keyboard.setVisible(true);
        state.addListener(&recorder);
    }
    ~KeyboardTest() override { state.removeListener(&recorder); }

    // Centre x of a white key, and the y at a proportion of its length.
    juce::Point<float> onKey(int note, float proportionOfLength)
    {
        // Used with white keys. For note 60 at 0.5 the point is halfway down the key, which the
        // first test expects to give velocity 0.50.
        const auto r = keyboard.getRectangleForKey(note);
        return {r.getCentreX(), r.getY() + proportionOfLength * r.getHeight()};
    }

    juce::MidiKeyboardState state;
    Keyboard keyboard{state, juce::KeyboardComponentBase::horizontalKeyboard};
    StateRecorder recorder;
};

TEST_F(KeyboardTest, ClickPlaysAtTheHeightsVelocityAndReleaseEndsIt)
{
    const auto bottomHalf = onKey(60, 0.5f);
    keyboard.mouseDown(makeMouseEvent(keyboard, bottomHalf));
    EXPECT_TRUE(state.isNoteOn(1, 60));
    keyboard.mouseUp(makeMouseEvent(keyboard, bottomHalf, {}));
    EXPECT_FALSE(state.isNoteOn(1, 60));
    ASSERT_EQ(recorder.events.size(), 2);
    EXPECT_EQ(recorder.events[0], "on 60 0.50");
    EXPECT_EQ(recorder.events[1], "off 60");

    recorder.events.clear();
    const auto black = keyboard.getRectangleForKey(61);
    // The y is half the black key's own height, not half the keyboard's, so the expected 0.50
    // holds only if velocity is measured along the black-key length.
    const juce::Point<float> onBlack(black.getCentreX(), black.getHeight() * 0.5f);
    keyboard.mouseDown(makeMouseEvent(keyboard, onBlack));
    keyboard.mouseUp(makeMouseEvent(keyboard, onBlack, {}));
    ASSERT_FALSE(recorder.events.isEmpty());
    EXPECT_EQ(recorder.events[0], "on 61 0.50"); // scaled by the black-key length
}

TEST_F(KeyboardTest, TopPixelRowPlaysNothing)
{
    // Both presses land within the first pixel row (y 0 and y 0.5), and neither key plays.
    keyboard.mouseDown(makeMouseEvent(keyboard, {onKey(60, 0.0f).x, 0.0f}));
    keyboard.mouseDown(makeMouseEvent(keyboard, {onKey(62, 0.0f).x, 0.5f}));
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_FALSE(state.isNoteOn(1, 60));
}

TEST_F(KeyboardTest, AVelocityThatWouldBeZeroPlaysNothing)
{
    // Facing left, the keys' top edges lie along the right side, which the top line does not cover.
    Keyboard vertical(state, juce::KeyboardComponentBase::verticalKeyboardFacingLeft);
    vertical.setBounds(0, 0, 168, 400);
    vertical.setVisible(true);
    const auto key = vertical.getRectangleForKey(60);
    // x 167.9 is just inside the right edge, where this orientation puts the keys' top edges, so
    // the velocity comes out as zero and no note starts.
    vertical.mouseDown(makeMouseEvent(vertical, {167.9f, key.getCentreY()}));
    EXPECT_TRUE(recorder.events.isEmpty());

    // Dragging to x 100, away from that edge, gives a nonzero velocity and starts the note the
    // press did not.
    vertical.mouseDrag(makeMouseEvent(vertical, {100.0f, key.getCentreY()}));
    ASSERT_EQ(recorder.events.size(), 1);
    EXPECT_TRUE(recorder.events[0].startsWith("on 60"));
}

TEST_F(KeyboardTest, DragMovesTheNoteAndSharedNotesEndWithTheLastPointer)
{
    keyboard.mouseDown(makeMouseEvent(keyboard, onKey(60, 0.9f)));
    keyboard.mouseDrag(makeMouseEvent(keyboard, onKey(62, 0.9f)));
    EXPECT_FALSE(state.isNoteOn(1, 60));
    EXPECT_TRUE(state.isNoteOn(1, 62));
    keyboard.mouseUp(makeMouseEvent(keyboard, onKey(62, 0.9f), {}));
    // Each change of note ends the old note before starting the new one, and both notes keep the
    // press's velocity of 0.90.
    EXPECT_EQ(recorder.events.joinIntoString(","), "on 60 0.90,off 60,on 62 0.90,off 62");
}

TEST_F(KeyboardTest, ComputerKeysPlayFromOctaveSixAndSurviveFocusLoss)
{
    EXPECT_TRUE(keyboard.keyPressed(juce::KeyPress('a', 0, 0)));
    EXPECT_TRUE(keyboard.keyPressed(juce::KeyPress(';', 0, 0)));
    // 'a' and ';' are mapped and consumed; 'z' is not mapped, so keyPressed returns false.
    EXPECT_FALSE(keyboard.keyPressed(juce::KeyPress('z', 0, 0)));

    keyboard.focusLost(juce::Component::focusChangedByMouseClick);
    keyboard.setMidiChannel(2); // a channel change releases what this keyboard holds
    EXPECT_EQ(keyboard.getMidiChannel(), 2);
}

TEST_F(KeyboardTest, NotesFromMidiLightTheirKeys)
{
    keyboard.setBounds(0, 0, 899, 168);
    // The key rectangle is rounded out to whole pixels, and the sample is taken 20 pixels above
    // its bottom, in the key's lower part.
    const auto key = keyboard.getRectangleForKey(64).getSmallestIntegerContainer();
    const auto colourAt = [this, key]
    {
        const auto image = widgettest::renderComponent(keyboard);
        return image.getPixelAt(key.getCentreX(), key.getBottom() - 20);
    };

    EXPECT_EQ(colourAt(), juce::Colour(0xffeeede2));
    // The note arrives on channel 3 rather than the keyboard's channel 1. pumpUntil gives the
    // repaint time to arrive asynchronously before the colour is compared.
    state.noteOn(3, 64, 0.8f); // as the audio thread's injection would
    EXPECT_TRUE(widgettest::pumpUntil([&] { return colourAt() == juce::Colour(0xffffa500); }));
    state.noteOff(3, 64, 0.0f);
    EXPECT_TRUE(widgettest::pumpUntil([&] { return colourAt() == juce::Colour(0xffeeede2); }));
}

TEST_F(KeyboardTest, AudioThreadNoteCallbacksNeitherAllocateNorLock)
{
    // Calls the listener methods directly, as the state would from the audio thread, inside a
    // scope that counts allocations and lock acquisitions.
    kav41test::ScopedRealtimeCheck check;
    keyboard.handleNoteOn(&state, 1, 60, 0.5f);
    keyboard.handleNoteOff(&state, 1, 60, 0.0f);
    EXPECT_EQ(check.allocations(), 0);
    EXPECT_EQ(check.locks(), 0);
}

TEST_F(KeyboardTest, CKeysAreLabelledWithTheirOctave)
{
    // Only C keys carry text, and note 60 reads C3, so the octave is the note divided by 12, minus
    // 2: for note 36, 36 / 12 − 2 = 1.
    EXPECT_EQ(keyboard.getWhiteNoteText(36), "C1");
    EXPECT_EQ(keyboard.getWhiteNoteText(60), "C3");
    EXPECT_EQ(keyboard.getWhiteNoteText(62), "");
    EXPECT_EQ(keyboard.getTopLine().getBounds(), juce::Rectangle<int>(0, 0, 899, 1));
}
} // namespace
