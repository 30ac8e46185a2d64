/*
 * Holds one optional modifier-key override in a function-local static, and get() prefers it to the
 * system's realtime state. ScopedOverride copies the prior value on entry and puts it back on
 * exit, so nested scopes unwind in reverse order.
 */
#include "widgets/RealtimeModifiers.h"

namespace orvane
{
std::optional<juce::ModifierKeys>& RealtimeModifiers::overrideSlot()
{
    static std::optional<juce::ModifierKeys> slot;
    return slot;
}

juce::ModifierKeys RealtimeModifiers::get()
{
    if (const auto& keys = overrideSlot())
        return *keys;

    return juce::ModifierKeys::getCurrentModifiersRealtime();
}

juce::ModifierKeys RealtimeModifiers::swapForLeftHanded(juce::ModifierKeys keys, bool leftHanded)
{
    if (!leftHanded)
        return keys;

    int flags = keys.getRawFlags();

    // If right is held, it becomes left. Otherwise left is cleared and right is set, so a left
    // press, or no press at all, reads as a right click.
    if (keys.isRightButtonDown())
        flags = (flags & ~juce::ModifierKeys::rightButtonModifier) | juce::ModifierKeys::leftButtonModifier;
    else
        flags = (flags & ~juce::ModifierKeys::leftButtonModifier) | juce::ModifierKeys::rightButtonModifier;

    return juce::ModifierKeys(flags);
}

void RealtimeModifiers::setOverride(std::optional<juce::ModifierKeys> keys)
{
    overrideSlot() = keys;
}

RealtimeModifiers::ScopedOverride::ScopedOverride(juce::ModifierKeys keys)
    : previous(overrideSlot())
{
    setOverride(keys);
}

RealtimeModifiers::ScopedOverride::~ScopedOverride()
{
    setOverride(previous);
}
} // namespace orvane
