#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <bitset>

namespace orvane
{
// The playable on-screen keyboard. It plays notes from the mouse and the computer keyboard into the processor's shared
// keyboard state (which the processor's render merges into each block's MIDI) and lights the keys that are sounding,
// whoever plays them. Rounded keys on a dark background, orange while held, a black line along the top edge; losing
// the keyboard focus releases nothing.
//
// A position whose velocity would be sent as MIDI velocity 0 (a note-off) plays nothing.
class OrvaneMidiKeyboardComponent : public juce::KeyboardComponentBase,
                                    public juce::MidiKeyboardState::Listener,
                                    public juce::Timer
{
public:
    static constexpr int kNumPointers = 32;
    static constexpr int kRefreshHz = 20;

    // The one-pixel black line along the top edge.
    class BlackLine : public juce::Component
    {
    public:
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff000000)); }
    };

    OrvaneMidiKeyboardComponent(juce::MidiKeyboardState& state, Orientation orientation);
    ~OrvaneMidiKeyboardComponent() override;

    void setVelocity(float velocity, bool useMousePositionForVelocity);
    void setMidiChannel(int channel);
    int getMidiChannel() const noexcept { return midiChannel; }
    void setMidiChannelsToDisplay(int mask);
    void setKeyPressForNote(const juce::KeyPress& key, int offsetFromC);
    void removeKeyPressForNote(int offsetFromC);
    void clearKeyMappings();
    void setKeyPressBaseOctave(int octave);

    //==================================================================================================================
    void mouseMove(const juce::MouseEvent&) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    bool keyPressed(const juce::KeyPress&) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusLost(FocusChangeType) override;
    void resized() override;
    void colourChanged() override;

    void drawKeyboardBackground(juce::Graphics&, juce::Rectangle<float> area) override;
    void drawWhiteKey(int note, juce::Graphics&, juce::Rectangle<float> area) override;
    void drawBlackKey(int note, juce::Graphics&, juce::Rectangle<float> area) override;
    void drawUpDownButton(juce::Graphics&, int width, int height, bool isMouseOver, bool isButtonPressed,
                          bool movesOctavesUp) override;

    virtual void drawWhiteNote(int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                               juce::Colour lineColour, juce::Colour textColour);
    virtual void drawBlackNote(int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                               juce::Colour noteFillColour);
    virtual bool mouseDownOnKey(int note, const juce::MouseEvent&) { return note >= 0; }
    virtual bool mouseDraggedToKey(int note, const juce::MouseEvent&) { return note >= 0; }
    virtual void mouseUpOnKey(int, const juce::MouseEvent&) {}
    virtual juce::String getWhiteNoteText(int note);

    void timerCallback() override;
    void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float velocity) override;

    BlackLine& getTopLine() noexcept { return topLine; }

    // The note under a position and the raw velocity there (0 at the key's top edge, 1 at its far end); note -1
    // outside the keys or over a child such as the top line or a scroll button.
    NoteAndVelocity noteAndVelocityAt(juce::Point<float> position);

private:
    void releaseNotesInUse();
    void updatePointer(const juce::MouseEvent&, bool isDown);
    void updatePointer(juce::Point<float> position, bool isDown, int pointerIndex);
    void repaintNote(int note);
    bool isNoteUnderAnyPointer(int note) const;

    juce::MidiKeyboardState& state;
    int midiChannel = 1;
    int displayedChannelMask = 0xffff;
    int keyMappingOctave = 6;
    float velocity = 1.0f;
    bool useMousePositionForVelocity = true;
    juce::Array<int> notesUnderMouse;
    juce::Array<int> notesHeldByMouse;
    juce::Array<juce::KeyPress> keyPresses;
    juce::Array<int> keyPressNoteOffsets;
    std::bitset<128> keysPressed;
    std::bitset<128> keysDrawnDown;
    std::atomic<bool> noPendingUpdates{true};
    BlackLine topLine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneMidiKeyboardComponent)
};
} // namespace orvane
