#pragma once

#include "processor/GlobalSettings.h"

#include <JuceHeader.h>

#include <functional>
#include <set>
#include <string>

namespace orvane
{
// The preset name box of the top bar: a label with the current preset's name, a folder-tree popup menu of the "*.vtp"
// files below the presets folder and the same files as a flat list in menu order, through which previous and next
// step with wrap-around. Every selection made through the box is announced with a change message; the owner loads the
// preset when the message arrives (getSelectedPresetPath). Message thread only.
class ComboboxSubmenu : public juce::Component, public juce::ChangeBroadcaster, public juce::Timer
{
public:
    static constexpr int openPresetsFolderId = 99999;
    static constexpr int kDeferredRebuildMs = 1000;
    static constexpr int kMenuItemHeight = 24;

    ComboboxSubmenu();
    ~ComboboxSubmenu() override;

    void applyLookAndFeel(juce::LookAndFeel* newLookAndFeel);
    void lookAndFeelChanged() override;
    void resized() override;
    void setLabelFont(const juce::Font& font);
    void mouseDown(const juce::MouseEvent& event) override;

    static void menuItemChosen(int result, ComboboxSubmenu* box);
    void selectItem(int id);
    void selectNextPreset();
    void selectPreviousPreset();
    juce::String getSelectedPresetPath() const;

    // Shows a preset: path unchanged when showAsGiven, else the named file, selecting its item when it is in the list.
    void setCurrentPreset(juce::String path, bool showAsGiven, bool rebuildFirst);
    // deferred: forgets the selection and rebuilds once, kDeferredRebuildMs after the last request.
    void rebuildMenu(bool deferred);

    void setPresetsFolder(const juce::String& folder);
    void setRootFolders(const juce::StringArray& folders);
    void setExcludedFolderNames(const juce::StringArray& names);
    void setSkipFoldersWithoutPresets(bool flag) { skipFoldersWithoutPresets = flag; }
    void setModified(bool flag);

    // The folder the menu shows and "Open presets folder" reveals.
    juce::File getPresetsFolder() const;

    void timerCallback() override;

    // When set, a press calls it instead of opening the menu.
    std::function<void()> onClick;

    bool menuBuilt = false;
    bool modified = false;
    juce::Label label;
    juce::PopupMenu menu;
    juce::StringArray presetPaths;
    juce::String customPresetsFolder;
    juce::StringArray excludedFolderNames;
    bool skipFoldersWithoutPresets = false;
    juce::StringArray rootFolders;
    int nextItemId = 1;
    int currentItemId = -1;
    GlobalSettings settings;

protected:
    // Opens the desktop's file manager on the presets folder; a seam for tests.
    virtual void revealPresetsFolder();

private:
    void addFolderToMenu(juce::PopupMenu& parentMenu, const juce::File& folder);
    void addPresetItems(juce::PopupMenu& target, const juce::File& folder);
    juce::String pathForId(int id) const;

    // Real paths of the folders this rebuild has entered: a symbolic link back up the tree is entered only once.
    std::set<std::string> visitedFolders;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ComboboxSubmenu)
    JUCE_DECLARE_NON_COPYABLE(ComboboxSubmenu)
};
} // namespace orvane
