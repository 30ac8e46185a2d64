/*
 * Turns mouse and computer-keyboard input into note-on and note-off calls on a shared
 * juce::MidiKeyboardState, and redraws keys from that same state. Mouse events go through
 * updatePointer, which keeps, for each pointer slot, the note under it (notesUnderMouse) and the
 * note it holds (notesHeldByMouse). A note-off is sent only when no other slot still holds that
 * note. Key presses go through keyStateChanged, which compares each mapped key's down state with
 * the keysPressed bitset. The state's listener callbacks only clear the noPendingUpdates flag;
 * timerCallback then rescans the visible range on the message thread and repaints the keys whose
 * lit state changed.
 */
#include "widgets/OrvaneMidiKeyboardComponent.h"

namespace orvane
{
namespace
{
// Each character is mapped in order to an offset from C, from 0 up to 16. With the default base
// octave of 6, 'a' plays note 72 and ';' plays note 88 (see keyStateChanged).
constexpr auto kMappedKeys = "awsedftgyhujkolp;";
const juce::Colour kHeldColour{0xffffa500};
const juce::Colour kBackgroundColour{0xff2c2c2d};
const juce::Colour kWhiteKeyColour{0xffeeede2};
constexpr float kKeyCorner = 4.0f;
constexpr float kHeldBlackKeyCorner = 3.0f;
constexpr float kMaxLabelHeight = 12.0f;

using KeyColours = juce::MidiKeyboardComponent;

// A rounded rectangle with only its two bottom corners rounded.
juce::Path bottomRoundedRect(juce::Rectangle<float> r, float corner)
{
    juce::Path path;
    path.addRoundedRectangle(r.getX(), r.getY(), r.getWidth(), r.getHeight(), corner, corner, false, false, true, true);
    return path;
}
} // namespace

OrvaneMidiKeyboardComponent::OrvaneMidiKeyboardComponent(juce::MidiKeyboardState& stateToUse,
                                                         Orientation keyboardOrientation)
    : juce::KeyboardComponentBase(keyboardOrientation)
    , state(stateToUse)
{
    // The listener is removed in the destructor, so the state passed in must outlive this
    // component.
    state.addListener(this);

    int offset = 0;

    for (const char* c = kMappedKeys; *c != 0; ++c)
        setKeyPressForNote(juce::KeyPress(*c, 0, 0), offset++);

    // Both per-pointer arrays get exactly kNumPointers entries of -1, meaning no note.
    // updatePointer reads them with getUnchecked, so they must be filled before any mouse event
    // arrives.
    notesUnderMouse.insertMultiple(0, -1, kNumPointers);
    notesHeldByMouse.insertMultiple(0, -1, kNumPointers);

    colourChanged();
    setWantsKeyboardFocus(true);
    startTimerHz(kRefreshHz);

    setColour(KeyColours::keyDownOverlayColourId, kHeldColour);
    setColour(upDownButtonBackgroundColourId, juce::Colour(0xff555555).withAlpha(0.85f));
    setColour(upDownButtonArrowColourId, juce::Colour(0xffffffff));

    // The line is brought in front of the other children, such as the scroll buttons. Because
    // noteAndVelocityAt skips positions over click-taking children, the top pixel row plays
    // nothing.
    addAndMakeVisible(topLine);
    topLine.toFront(false);
}

OrvaneMidiKeyboardComponent::~OrvaneMidiKeyboardComponent()
{
    state.removeListener(this);
}

void OrvaneMidiKeyboardComponent::setVelocity(float newVelocity, bool useMousePosition)
{
    velocity = newVelocity;
    useMousePositionForVelocity = useMousePosition;
}

void OrvaneMidiKeyboardComponent::setMidiChannel(int channel)
{
    // Asking for the current channel changes nothing. Otherwise every note in use is released on
    // the old channel before switching, so no note-on is left without its note-off. The channel is
    // clamped to 1..16, so 20 becomes 16.
    if (channel == midiChannel)
        return;

    releaseNotesInUse();
    midiChannel = juce::jlimit(1, 16, channel);
}

void OrvaneMidiKeyboardComponent::setMidiChannelsToDisplay(int mask)
{
    // Clearing the flag makes the next timer tick rescan all keys against the new mask, even if no
    // note event arrives.
    displayedChannelMask = mask;
    noPendingUpdates.store(false);
}

void OrvaneMidiKeyboardComponent::setKeyPressForNote(const juce::KeyPress& key, int offsetFromC)
{
    // Removing first leaves one key per offset, so a new key replaces the old one.
    // keyPressNoteOffsets and keyPresses are parallel arrays: index i pairs a key with its offset,
    // and both must change together.
    removeKeyPressForNote(offsetFromC);
    keyPressNoteOffsets.add(offsetFromC);
    keyPresses.add(key);
}

void OrvaneMidiKeyboardComponent::removeKeyPressForNote(int offsetFromC)
{
    // The loop runs backwards so that removing index i does not shift entries it has not yet
    // visited.
    for (int i = keyPressNoteOffsets.size(); --i >= 0;)
    {
        if (keyPressNoteOffsets.getUnchecked(i) == offsetFromC)
        {
            keyPressNoteOffsets.remove(i);
            keyPresses.remove(i);
        }
    }
}

void OrvaneMidiKeyboardComponent::clearKeyMappings()
{
    // Releasing must come before clearing, because afterwards keyStateChanged can no longer find
    // the keys whose note-offs are still owed.
    releaseNotesInUse();
    keyPressNoteOffsets.clear();
    keyPresses.clear();
}

void OrvaneMidiKeyboardComponent::setKeyPressBaseOctave(int octave)
{
    // Only read by keyStateChanged, where note = 12 * octave + offset.
    keyMappingOctave = octave;
}

void OrvaneMidiKeyboardComponent::releaseNotesInUse()
{
    // First sends a note-off for every note held from the computer keyboard. Then it releases each
    // pointer's held note and forgets what each pointer hovers over.
    if (keysPressed.any())
    {
        for (int note = 127; note >= 0; --note)
            if (keysPressed[static_cast<size_t>(note)])
                state.noteOff(midiChannel, note, 0.0f);

        keysPressed.reset();
    }

    for (int i = notesHeldByMouse.size(); --i >= 0;)
    {
        const int held = notesHeldByMouse.getUnchecked(i);

        if (held >= 0)
        {
            state.noteOff(midiChannel, held, 0.0f);
            notesHeldByMouse.set(i, -1);
        }

        notesUnderMouse.set(i, -1);
    }
}

//======================================================================================================================
juce::KeyboardComponentBase::NoteAndVelocity OrvaneMidiKeyboardComponent::noteAndVelocityAt(juce::Point<float> position)
{
    // Positions outside the bounds, or over a visible child that takes clicks, give note -1 with
    // velocity 0.
    if (!getLocalBounds().toFloat().contains(position))
        return {-1, 0.0f};

    for (auto* child : getChildren())
    {
        bool clicksOnChild = false, clicksOnGrandchildren = false;
        child->getInterceptsMouseClicks(clicksOnChild, clicksOnGrandchildren);

        if (child->isVisible() && clicksOnChild && child->getBounds().toFloat().contains(position))
            return {-1, 0.0f};
    }

    // Black keys lie over the white ones, so they are tried first.
    for (const bool black : {true, false})
    {
        for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
        {
            if (juce::MidiMessage::isMidiNoteBlack(note) != black)
                continue;

            const auto key = getRectangleForKey(note);

            if (!key.contains(position))
                continue;

            // Distance from the key's top edge along its length.
            float fromTop = 0.0f, length = 1.0f;

            // fromTop is measured from whichever edge holds the key's top in this orientation.
            switch (getOrientation())
            {
                case verticalKeyboardFacingLeft:
                    fromTop = key.getRight() - position.x;
                    length = key.getWidth();
                    break;
                case verticalKeyboardFacingRight:
                    fromTop = position.x - key.getX();
                    length = key.getWidth();
                    break;
                case horizontalKeyboard:
                    fromTop = position.y - key.getY();
                    length = key.getHeight();
                    break;
            }

            // Velocity is fromTop / length, never below 0, and length is floored at 1 so a
            // zero-size key cannot divide by zero. For a horizontal key at y 0 with height 80, a
            // click at y 60 gives 0.75.
            return {note, juce::jmax(0.0f, fromTop / juce::jmax(1.0f, length))};
        }
    }

    return {-1, 0.0f};
}

void OrvaneMidiKeyboardComponent::repaintNote(int note)
{
    // Note -1 and notes outside the visible range are ignored, so callers can pass "no note"
    // without checking.
    if (getRangeStart() <= note && note <= getRangeEnd())
        repaint(getRectangleForKey(note).getSmallestIntegerContainer());
}

bool OrvaneMidiKeyboardComponent::isNoteUnderAnyPointer(int note) const
{
    return notesUnderMouse.contains(note);
}

void OrvaneMidiKeyboardComponent::updatePointer(const juce::MouseEvent& e, bool isDown)
{
    // Converts the event to local coordinates and uses the mouse source's index as the pointer
    // slot.
    updatePointer(e.getEventRelativeTo(this).position, isDown, e.source.getIndex());
}

void OrvaneMidiKeyboardComponent::updatePointer(juce::Point<float> position, bool isDown, int pointerIndex)
{
    // Pointers whose index is kNumPointers or more are dropped entirely: they neither hover nor
    // play.
    if (!juce::isPositiveAndBelow(pointerIndex, kNumPointers))
        return;

    const auto info = noteAndVelocityAt(position);
    const int newNote = info.note;
    const int oldNote = notesUnderMouse.getUnchecked(pointerIndex);
    const int oldHeld = notesHeldByMouse.getUnchecked(pointerIndex);
    // With position-based velocity, a click 75% down a key after setVelocity(0.8, true) gives 0.6.
    // Otherwise every event uses a flat 0.8.
    const float eventVelocity = useMousePositionForVelocity ? info.velocity * velocity : velocity;

    // Hover tracking updates whether or not the button is down.
    if (oldNote != newNote)
    {
        repaintNote(oldNote);
        repaintNote(newNote);
        notesUnderMouse.set(pointerIndex, newNote);
    }

    if (isDown)
    {
        // A note-on whose MIDI velocity is 0 would be a note-off: such a position plays nothing.
        const int noteToHold = juce::MidiMessage::floatValueToMidiByte(eventVelocity) > 0 ? newNote : -1;

        // noteToHold is -1 off the keys or at a zero-velocity position, so moving there releases
        // this pointer's old note, just like leaving the keyboard.
        if (noteToHold != oldHeld)
        {
            if (oldHeld >= 0)
            {
                notesHeldByMouse.set(pointerIndex, -1);

                // The slot is cleared before the contains check, so only other pointers count: a
                // note shared by two pointers keeps sounding until the last one lets go.
                if (!notesHeldByMouse.contains(oldHeld))
                    state.noteOff(midiChannel, oldHeld, eventVelocity);
            }

            // A note already held by another pointer is not retriggered, and this slot stays -1.
            // The note then ends when the pointer that holds it lets go.
            if (noteToHold >= 0 && !notesHeldByMouse.contains(noteToHold))
            {
                state.noteOn(midiChannel, noteToHold, eventVelocity);
                notesHeldByMouse.set(pointerIndex, noteToHold);
            }
        }
    }
    else if (oldHeld >= 0)
    {
        // On a move, exit or up, the held note is released, using the event's velocity as the
        // release velocity.
        notesHeldByMouse.set(pointerIndex, -1);

        if (!notesHeldByMouse.contains(oldHeld))
            state.noteOff(midiChannel, oldHeld, eventVelocity);
    }
}

void OrvaneMidiKeyboardComponent::mouseMove(const juce::MouseEvent& e)
{
    updatePointer(e, false);
}

void OrvaneMidiKeyboardComponent::mouseEnter(const juce::MouseEvent& e)
{
    updatePointer(e, false);
}

void OrvaneMidiKeyboardComponent::mouseExit(const juce::MouseEvent& e)
{
    updatePointer(e, false);
}

void OrvaneMidiKeyboardComponent::mouseDown(const juce::MouseEvent& e)
{
    // Presses off the keys do nothing, not even a hover update. mouseDownOnKey can veto a press;
    // by default it accepts any note.
    const int note = noteAndVelocityAt(e.position).note;

    if (note >= 0 && mouseDownOnKey(note, e))
        updatePointer(e, true);
}

void OrvaneMidiKeyboardComponent::mouseDrag(const juce::MouseEvent& e)
{
    const int note = noteAndVelocityAt(e.position).note;

    // A drag off the keys does not call updatePointer, so the held note keeps sounding until the
    // pointer reaches another key or the button is released.
    if (note >= 0 && mouseDraggedToKey(note, e))
        updatePointer(e, true);
}

void OrvaneMidiKeyboardComponent::mouseUp(const juce::MouseEvent& e)
{
    // The release is handled first, then the key under the pointer, if any, is reported to the
    // mouseUpOnKey hook.
    updatePointer(e, false);
    const int note = noteAndVelocityAt(e.position).note;

    if (note >= 0)
        mouseUpOnKey(note, e);
}

//======================================================================================================================
bool OrvaneMidiKeyboardComponent::keyPressed(const juce::KeyPress& key)
{
    // Only claims the mapped keys. Notes actually start and stop in keyStateChanged, which runs on
    // both presses and releases.
    return keyPresses.contains(key);
}

bool OrvaneMidiKeyboardComponent::keyStateChanged(bool)
{
    bool used = false;

    for (int i = keyPresses.size(); --i >= 0;)
    {
        // With octave 6 and offset 4 ('d'), the note is 76. Results outside 0..127 are skipped.
        const int note = 12 * keyMappingOctave + keyPressNoteOffsets.getUnchecked(i);

        if (!juce::isPositiveAndBelow(note, 128))
            continue;

        const auto bit = static_cast<size_t>(note);

        // Comparing with keysPressed sends a note only when the state changes, so repeated calls
        // for a key that stays down send nothing more. The method returns true only if some note
        // started or stopped.
        if (keyPresses.getReference(i).isCurrentlyDown())
        {
            if (!keysPressed[bit])
            {
                keysPressed.set(bit);
                // Computer-keyboard notes use the flat velocity; there is no position to scale it
                // by.
                state.noteOn(midiChannel, note, velocity);
                used = true;
            }
        }
        else if (keysPressed[bit])
        {
            keysPressed.reset(bit);
            state.noteOff(midiChannel, note, 0.0f);
            used = true;
        }
    }

    return used;
}

void OrvaneMidiKeyboardComponent::focusLost(FocusChangeType)
{
    // Notes held from the computer keyboard keep sounding until their keys are released.
}

void OrvaneMidiKeyboardComponent::resized()
{
    // The line runs along the top edge whatever the orientation, and it is laid out before the
    // base class lays out its own children.
    topLine.setBounds(0, 0, getWidth(), 1);
    juce::KeyboardComponentBase::resized();
}

void OrvaneMidiKeyboardComponent::colourChanged()
{
    // The component counts as opaque only when whiteNoteColourId is fully opaque.
    setOpaque(findColour(KeyColours::whiteNoteColourId).isOpaque());
    repaint();
}

//======================================================================================================================
void OrvaneMidiKeyboardComponent::handleNoteOn(juce::MidiKeyboardState*, int, int, float)
{
    // Only the atomic flag is touched here, so this is fine on whatever thread plays the note. The
    // repaint happens later, in timerCallback.
    noPendingUpdates.store(false);
}

void OrvaneMidiKeyboardComponent::handleNoteOff(juce::MidiKeyboardState*, int, int, float)
{
    noPendingUpdates.store(false);
}

void OrvaneMidiKeyboardComponent::timerCallback()
{
    // exchange(true) reads and clears the pending flag in one step. A note event arriving during
    // the scan sets it false again, which triggers another scan on the next tick.
    if (noPendingUpdates.exchange(true))
        return;

    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
    {
        const bool isOn = state.isNoteOnForChannels(displayedChannelMask, note);
        const auto bit = static_cast<size_t>(note);

        // keysDrawnDown caches each key's lit state, so only keys whose state changed are
        // repainted.
        if (keysDrawnDown[bit] != isOn)
        {
            keysDrawnDown.set(bit, isOn);
            repaintNote(note);
        }
    }
}

//======================================================================================================================
void OrvaneMidiKeyboardComponent::drawKeyboardBackground(juce::Graphics& g, juce::Rectangle<float>)
{
    g.fillAll(kBackgroundColour);
}

void OrvaneMidiKeyboardComponent::drawWhiteKey(int note, juce::Graphics& g, juce::Rectangle<float> area)
{
    drawWhiteNote(note, g, area, state.isNoteOnForChannels(displayedChannelMask, note), isNoteUnderAnyPointer(note),
                  findColour(KeyColours::keySeparatorLineColourId), findColour(KeyColours::textLabelColourId));
}

void OrvaneMidiKeyboardComponent::drawBlackKey(int note, juce::Graphics& g, juce::Rectangle<float> area)
{
    drawBlackNote(note, g, area, state.isNoteOnForChannels(displayedChannelMask, note), isNoteUnderAnyPointer(note),
                  findColour(KeyColours::blackNoteColourId));
}

void OrvaneMidiKeyboardComponent::drawWhiteNote(int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                                bool, juce::Colour, juce::Colour textColour)
{
    // Insetting by 1 px on every side leaves background-coloured gaps between neighbouring keys.
    g.setColour(isDown ? kHeldColour : kWhiteKeyColour);
    g.fillPath(bottomRoundedRect(
        {area.getX() + 1.0f, area.getY() + 1.0f, area.getWidth() - 2.0f, area.getHeight() - 2.0f}, kKeyCorner));

    const auto text = getWhiteNoteText(note);

    if (text.isEmpty())
        return;

    // Font height is 0.9 of the key width, capped at kMaxLabelHeight: a 10 px key gets 9, a 20 px
    // key gets 12.
    g.setFont(juce::Font(juce::jmin(kMaxLabelHeight, 0.9f * getKeyWidth())));
    g.setColour(textColour);
    g.drawText(text,
               juce::Rectangle<float>(area.getX() + 1.0f, area.getY(), area.getWidth() - 1.0f, area.getHeight() - 2.0f),
               juce::Justification::centredBottom, false);
}

void OrvaneMidiKeyboardComponent::drawBlackNote(int, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool,
                                                juce::Colour noteFillColour)
{
    g.setColour(noteFillColour);
    // The black key is drawn full width and 1 px down. When held, a highlight inset 2 px at each
    // side covers it, leaving a dark rim.
    g.fillPath(bottomRoundedRect({area.getX(), area.getY() + 1.0f, area.getWidth(), area.getHeight()}, kKeyCorner));

    if (isDown)
    {
        g.setColour(kHeldColour);
        g.fillPath(
            bottomRoundedRect({area.getX() + 2.0f, area.getY() + 1.0f, area.getWidth() - 4.0f, area.getHeight() - 2.0f},
                              kHeldBlackKeyCorner));
    }
}

juce::String OrvaneMidiKeyboardComponent::getWhiteNoteText(int note)
{
    // Only C keys are labelled; note 60 with a middle-C octave of 3 gives "C3".
    if (note % 12 == 0)
        return juce::MidiMessage::getMidiNoteName(note, true, true, getOctaveForMiddleC());

    return {};
}

void OrvaneMidiKeyboardComponent::drawUpDownButton(juce::Graphics& g, int width, int height, bool isMouseOver,
                                                   bool isButtonPressed, bool movesOctavesUp)
{
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    juce::Path body;
    // The corner next to the keys stays square: the top left for the button that moves up, else the top right.
    body.addRoundedRectangle(1.0f, 0.0f, w, h - 1.0f, kKeyCorner, kKeyCorner, !movesOctavesUp, movesOctavesUp, true,
                             true);
    g.setColour(findColour(upDownButtonBackgroundColourId));
    g.fillPath(body);

    // The unit triangle points right at angle 0, and it is rotated about its centre to point the
    // way the button scrolls.
    float angle = 0.0f;

    switch (getOrientation())
    {
        case horizontalKeyboard:
            angle = movesOctavesUp ? 0.0f : juce::MathConstants<float>::pi;
            break;
        case verticalKeyboardFacingLeft:
            angle = movesOctavesUp ? juce::MathConstants<float>::halfPi : 1.5f * juce::MathConstants<float>::pi;
            break;
        case verticalKeyboardFacingRight:
            angle = movesOctavesUp ? 1.5f * juce::MathConstants<float>::pi : juce::MathConstants<float>::halfPi;
            break;
    }

    juce::Path arrow;
    arrow.addTriangle(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    arrow.applyTransform(juce::AffineTransform::rotation(angle, 0.5f, 0.5f));

    // Arrow opacity is 1 while pressed, 0.6 on hover and 0.4 otherwise.
    const float alpha = isButtonPressed ? 1.0f : (isMouseOver ? 0.6f : 0.4f);
    g.setColour(findColour(upDownButtonArrowColourId).withAlpha(alpha));
    // The arrow is scaled to fit inside the button with a margin, keeping its proportions.
    g.fillPath(arrow, arrow.getTransformToScaleToFit(1.0f, 1.0f, w - 2.0f, h - 2.0f, true));
}
} // namespace orvane
