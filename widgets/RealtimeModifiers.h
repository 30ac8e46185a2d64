#pragma once

#include <JuceHeader.h>

#include <optional>

namespace orvane
{
// The modifier keys and mouse buttons held right now, as the controls read them when a press arrives (not the ones the
// event carries), and the left-handed swap every parameter control applies to them.
//
// Tests replace the system's answer with a fixed one, so press paths can be driven without a real mouse.
class RealtimeModifiers
{
public:
    // juce::ModifierKeys::getCurrentModifiersRealtime, or the override while one is set.
    static juce::ModifierKeys get();

    // With leftHanded: a held right button reads as the left one; otherwise the right button is added and the left one
    // removed. Without it the keys are returned unchanged.
    static juce::ModifierKeys swapForLeftHanded(juce::ModifierKeys keys, bool leftHanded);

    // get() with the left-handed swap.
    static juce::ModifierKeys getEffective(bool leftHanded) { return swapForLeftHanded(get(), leftHanded); }

    // A press that asks for a context menu: right button or ctrl.
    static bool isPopupMenuClick(juce::ModifierKeys keys) { return keys.isRightButtonDown() || keys.isCtrlDown(); }

    // While set, get() answers with these keys instead of asking the system (message thread only).
    static void setOverride(std::optional<juce::ModifierKeys> keys);

    // Sets an override for its lifetime and restores the previous state afterwards.
    class ScopedOverride
    {
    public:
        explicit ScopedOverride(juce::ModifierKeys keys);
        ~ScopedOverride();

    private:
        std::optional<juce::ModifierKeys> previous;
        JUCE_DECLARE_NON_COPYABLE(ScopedOverride)
    };

private:
    static std::optional<juce::ModifierKeys>& overrideSlot();
};
} // namespace orvane
