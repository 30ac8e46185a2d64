#pragma once

#include <JuceHeader.h>

#include <memory>

namespace orvane
{
// The parameter-lock and MIDI-learn items that knobs, buttons and boxes put into their context menus. The controls
// number the items differently, so each passes its own ids.
struct LearnLockMenu
{
    struct LockIds
    {
        int lock, unlock, lockAll, unlockAll;
    };

    struct LearnIds
    {
        int learn, stopLearning, removeController;
    };

    // Knobs and parameter buttons.
    static constexpr LockIds controlLockIds{1, 2, 3, 4};
    static constexpr LearnIds controlLearnIds{5, 6, 7};
    // Combo, value and image boxes.
    static constexpr LockIds boxLockIds{5, 6, 7, 8};
    static constexpr LearnIds boxLearnIds{9, 10, 11};

    static constexpr const char* lockSubmenuTitle = "Parameter Lock";
    static constexpr const char* learnSubmenuTitle = "MIDI Learn";

    // "Unlock" with the closed padlock when locked, else "Lock" with the open padlock; a separator; "Lock All";
    // "Unlock All". The padlocks' black is drawn in iconColour.
    static void addLockItems(juce::PopupMenu& menu, bool locked, juce::Colour iconColour, LockIds ids);

    // Idle (0): "Learn..."; learning (1): "Learning..." disabled and "Stop Learning"; learned (2): "Remove CC(n)".
    // Other states add nothing.
    static void addLearnItems(juce::PopupMenu& menu, int learnState, int learnedController, LearnIds ids);

    // "Remove CC(74)" for controller 74: no space before the parenthesis.
    static juce::String removeControllerText(int controller);

    // A padlock icon from the embedded artwork (closed or open) with its black replaced by colour; null when the
    // artwork cannot be read.
    static std::unique_ptr<juce::Drawable> makePadlockIcon(bool closed, juce::Colour colour);

    // The colour the padlocks take on a control: its own label text colour or its look-and-feel's, never a parent's.
    static juce::Colour iconColourFor(const juce::Component& control);
};
} // namespace orvane
