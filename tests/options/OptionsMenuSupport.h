#pragma once

#include "editor/EditorTestSupport.h"
#include "support/MenuDescription.h"

#include <initializer_list>
#include <vector>

namespace kav41test
{
// The item reached through submenus by its captions, or nullptr.
inline const juce::PopupMenu::Item* findItem(const juce::PopupMenu& menu, const std::vector<const char*>& path)
{
    const juce::PopupMenu* level = &menu;
    for (size_t depth = 0; depth < path.size(); ++depth)
    {
        const juce::PopupMenu::Item* found = nullptr;
        for (juce::PopupMenu::MenuItemIterator it(*level); it.next();)
            if (!it.getItem().isSeparator && it.getItem().text == path[depth])
                found = &it.getItem();

        if (found == nullptr)
            return nullptr;
        if (depth + 1 == path.size())
            return found;
        if (found->subMenu == nullptr)
            return nullptr;
        level = found->subMenu.get();
    }
    return nullptr;
}

// A menu item for describeMenu: its caption, "*" after a ticked one; one that is not enabled is marked "(off)", one
// with neither an action nor a submenu "(no action)".
inline juce::String itemWithMarks(const juce::PopupMenu::Item& item)
{
    return item.text + (item.isTicked ? "*" : "") + (item.isEnabled ? "" : "(off)") +
           (item.subMenu == nullptr && item.action == nullptr ? "(no action)" : "");
}

// Artwork passes and clipboard hand-overs on a loaded machine: the tests wait for them up to a minute.
constexpr int kSlowWaitMs = 60000;

// An editor on a processor built in a fresh data folder, and the options menu of its window.
class OptionsMenu : public EditorTest
{
protected:
    void TearDown() override
    {
        pumpUntilArtworkSettles();
        editor.reset();
        // Leave the shared cache with neutral artwork for the other tests.
        images()->requestUpdate(0.0f, 0.0f, nullptr);
    }

    KV41PluginWindow& window() { return editor->getWindow(); }
    juce::PopupMenu& menu() { return window().optionsMenu; }

    // Runs the action of the item at the path, as the menu does once it has closed.
    void choose(const std::vector<const char*>& path)
    {
        const auto* item = findItem(menu(), path);
        ASSERT_NE(item, nullptr) << juce::StringArray(path.data(), (int)path.size()).joinIntoString("/");
        ASSERT_TRUE(item->isEnabled);
        ASSERT_NE(item->action, nullptr);
        item->action();
    }

    // The processor reads the settings files again, and a new editor is opened on it.
    void reopen()
    {
        pumpUntilArtworkSettles();
        editor.reset();
        processor.loadGlobalSettings();
        editor = std::make_unique<KV41Editor>(processor);
    }

    // Waits until the artwork cache has finished its passes and the window has been rebuilt.
    bool pumpUntilArtworkSettles()
    {
        const bool finished = pumpUntil([] { return !images()->isThreadRunning(); }, kSlowWaitMs);
        pumpMessages(20);
        return finished;
    }

    juce::File makerSettingsFile() const { return home.dataFolder().getChildFile("Settings/Vantreo.vts"); }
    std::unique_ptr<juce::XmlElement> readMakerSettings() const { return juce::parseXML(makerSettingsFile()); }
    void writeMakerSettings(const juce::String& attributes)
    {
        makerSettingsFile().getParentDirectory().createDirectory();
        makerSettingsFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VANTREO_GLOBAL_SETTINGS " +
                                            attributes + "/>\r\n");
    }

    KV41Processor processor;
    std::unique_ptr<KV41Editor> editor = std::make_unique<KV41Editor>(processor);
};
} // namespace kav41test
