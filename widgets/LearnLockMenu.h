#pragma once

#include "widgets/ActionMessages.h"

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

    // What a chosen item does on a control with learnState, removeLearnRequested and sendActionMessage: the control's
    // state changes first (setLocked(bool) for Lock and Unlock), then the owner is told. False for ids it does not
    // know (0 = dismissed included), which change nothing.
    template <typename Control, typename SetLocked>
    static bool applyResult(Control& control, int result, LockIds lockIds, LearnIds learnIds, SetLocked&& setLocked)
    {
        if (result == lockIds.lock || result == lockIds.unlock)
        {
            setLocked(result == lockIds.lock);
            control.sendActionMessage(ActionMessages::lockParameterUpdate);
        }
        else if (result == lockIds.lockAll)
        {
            control.sendActionMessage(ActionMessages::lockParameterAll);
        }
        else if (result == lockIds.unlockAll)
        {
            control.sendActionMessage(ActionMessages::unlockParameterAll);
        }
        else if (result == learnIds.learn)
        {
            control.learnState = 1;
            control.sendActionMessage(ActionMessages::midiLearning);
        }
        else if (result == learnIds.stopLearning)
        {
            control.learnState = 0;
            control.sendActionMessage(ActionMessages::midiLearnCancel);
        }
        else if (result == learnIds.removeController)
        {
            control.learnState = 0;
            control.removeLearnRequested = true;
            control.sendActionMessage(ActionMessages::removeMidiLearned);
        }
        else
        {
            return false;
        }

        return true;
    }
};
} // namespace orvane
