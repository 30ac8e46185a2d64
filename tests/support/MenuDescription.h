#pragma once

// A popup menu as text, for tests that compare what a menu offers with what they expect. The walk through the menu is
// shared; each test folder says how one item reads.

#include <JuceHeader.h>

#include <functional>

namespace kav41test
{
// How one item (not a separator) reads.
using MenuItemText = std::function<juce::String(const juce::PopupMenu::Item&)>;

// Where the items of a submenu go.
enum class SubmenuLayout
{
    followingLines, // as entries after their item's, each with one ">" in front per level
    inBraces        // in their item's entry, after its text: "item>{first | -- | last}"
};

// One entry per item in order, depth first: "--" for a separator, itemText's words for any other item.
juce::StringArray describeMenu(const juce::PopupMenu& menu, const MenuItemText& itemText,
                               SubmenuLayout layout = SubmenuLayout::followingLines);
} // namespace kav41test
