/*
 * Implements the header's helpers. The rest of the tests rely on them to read menus, find the open
 * menu window, type into fields and write minimal preset files.
 */
#include "PresetWindowTestSupport.h"

#include "presets/PresetMetadata.h"

namespace presetwindowtest
{
// A sub-menu's parent item carries id 0 here, and itemId in the row-target tests looks for that
// form.
juce::String itemWithId(const juce::PopupMenu::Item& item)
{
    return item.isSectionHeader ? "#" + item.text : item.text + "|" + juce::String(item.itemID);
}

juce::Component* findMenuWindow(const juce::Component& owner)
{
    auto& desktop = juce::Desktop::getInstance();
    juce::Component* menuWindow = nullptr;
    // Every showing desktop component other than the owner is visited and the last one kept; the
    // result is nullptr when there is none.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent(i); window != &owner && window->isShowing())
            menuWindow = window;
    return menuWindow;
}

void type(juce::TextEditor& field, const juce::String& text)
{
    field.setText(text, true);
    // setText(..., true) queues the change message, and dispatching delivers it now, as a key
    // press would.
    dispatchPendingMessages();
}

juce::File writePreset(const juce::File& file, int rating, const juce::String& tags, const juce::String& author)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KAV-41 Volume=\"0.5\"/>\n");
    // Metadata is written only when some field is set, so the default arguments give a state-only
    // file.
    if (rating != 0 || tags.isNotEmpty() || author.isNotEmpty())
        writePresetMetadata(file, {rating, tags, author});
    return file;
}
} // namespace presetwindowtest
