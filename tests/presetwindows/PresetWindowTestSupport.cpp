#include "PresetWindowTestSupport.h"

#include "presets/PresetMetadata.h"

namespace presetwindowtest
{
juce::StringArray describeMenu(const juce::PopupMenu& menu, const juce::String& indent)
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.add(indent + "--");
        else if (item.isSectionHeader)
            lines.add(indent + "#" + item.text);
        else
            lines.add(indent + item.text + "|" + juce::String(item.itemID));

        if (item.subMenu != nullptr)
            lines.addArray(describeMenu(*item.subMenu, indent + ">"));
    }
    return lines;
}

juce::Component* findMenuWindow(const juce::Component& owner)
{
    auto& desktop = juce::Desktop::getInstance();
    juce::Component* menuWindow = nullptr;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent(i); window != &owner && window->isShowing())
            menuWindow = window;
    return menuWindow;
}

void type(juce::TextEditor& field, const juce::String& text)
{
    field.setText(text, true);
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
}

juce::File writePreset(const juce::File& file, int rating, const juce::String& tags, const juce::String& author)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KAV-41 Volume=\"0.5\"/>\n");
    if (rating != 0 || tags.isNotEmpty() || author.isNotEmpty())
        writePresetMetadata(file, {rating, tags, author});
    return file;
}
} // namespace presetwindowtest
