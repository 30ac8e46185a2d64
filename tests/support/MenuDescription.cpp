/*
 * Describes a menu as text by walking its items in order. Separators become "--", and every other
 * item goes through itemText. A submenu is described by the same function and is then either
 * folded into its item's entry or appended after it.
 */
#include "support/MenuDescription.h"

namespace kav41test
{
juce::StringArray describeMenu(const juce::PopupMenu& menu, const MenuItemText& itemText, SubmenuLayout layout)
{
    juce::StringArray entries;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            entries.add("--");
            continue;
        }

        const auto text = itemText(item);
        if (item.subMenu == nullptr)
        {
            entries.add(text);
            continue;
        }

        // The recursion passes the same itemText and layout down, so nested levels read the same
        // way. With followingLines, each level adds one more ">".
        const auto submenu = describeMenu(*item.subMenu, itemText, layout);
        if (layout == SubmenuLayout::inBraces)
        {
            entries.add(text + ">{" + submenu.joinIntoString(" | ") + "}");
            continue;
        }

        entries.add(text);
        for (const auto& entry : submenu)
            entries.add(">" + entry);
    }
    return entries;
}
} // namespace kav41test
