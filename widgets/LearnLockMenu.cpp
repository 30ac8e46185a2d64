/*
 * Fills popup menus with the lock and MIDI-learn items, builds the padlock icons by decoding
 * embedded SVG resources and recolouring them, and reads a control's label text colour for those
 * icons.
 */
#include "widgets/LearnLockMenu.h"

#include "BinaryData.h"

namespace orvane
{
void LearnLockMenu::addLockItems(juce::PopupMenu& menu, bool locked, juce::Colour iconColour, LockIds ids)
{
    if (locked)
        menu.addItem(ids.unlock, "Unlock", true, false, makePadlockIcon(true, iconColour));
    else
        menu.addItem(ids.lock, "Lock", true, false, makePadlockIcon(false, iconColour));

    menu.addSeparator();
    menu.addItem(ids.lockAll, "Lock All");
    menu.addItem(ids.unlockAll, "Unlock All");
}

void LearnLockMenu::addLearnItems(juce::PopupMenu& menu, int learnState, int learnedController, LearnIds ids)
{
    switch (learnState)
    {
        case 0:
            menu.addItem(ids.learn, "Learn...");
            break;
        case 1:
            // The third argument disables the item, so it only reports the state.
            menu.addItem(ids.learn, "Learning...", false);
            menu.addItem(ids.stopLearning, "Stop Learning");
            break;
        case 2:
            menu.addItem(ids.removeController, removeControllerText(learnedController));
            break;
        default:
            break;
    }
}

juce::String LearnLockMenu::removeControllerText(int controller)
{
    // addLearnItems calls this only in the learned state, with the stored controller number.
    return "Remove CC(" + juce::String(controller) + ")";
}

std::unique_ptr<juce::Drawable> LearnLockMenu::makePadlockIcon(bool closed, juce::Colour colour)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(closed ? "locksolid_svg" : "unlocksolid_svg", size);

    // A missing or empty resource yields no icon rather than a decode attempt.
    if (data == nullptr || size <= 0)
        return nullptr;

    auto icon = juce::Drawable::createFromImageData(data, static_cast<size_t>(size));

    // Only pixels drawn in exact black change; other colours in the artwork keep their own.
    if (icon != nullptr)
        icon->replaceColour(juce::Colours::black, colour);

    return icon;
}

juce::Colour LearnLockMenu::iconColourFor(const juce::Component& control)
{
    return control.findColour(juce::Label::textColourId, false);
}
} // namespace orvane
