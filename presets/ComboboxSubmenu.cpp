/*
 * Builds a popup menu of preset files from the root folders, or from the presets folder when no
 * roots are set, and shows the chosen preset's name on a label. Each preset gets a sequential item
 * id from 1 upward, and presetPaths holds its path at index id - 1. A chosen id goes through
 * selectItem, which rebuilds the menu, finds the file's new id, updates the label and sends a
 * change message. visitedFolders holds resolved real paths so that no folder is listed twice
 * during one rebuild. A deferred rebuild forgets the selection and runs later from the timer.
 */
#include "presets/ComboboxSubmenu.h"

#include "presets/PresetLibrary.h"
#include "presets/PresetPaths.h"

#include <climits>
#include <cstdlib>

namespace orvane
{
namespace
{
constexpr float kLabelFontHeight = 14.0f;
const juce::Colour kLabelTextColour{0xffd2d2d2};
const juce::String kPresetWildcard{"*.vtp"};

// The folder's path with every symbolic link resolved, or its full path when it cannot be resolved.
std::string realFolderPath(const juce::File& folder)
{
    char resolved[PATH_MAX];
    // realpath fails, for example when the folder does not exist, and the unresolved path is then
    // used as the key instead.
    if (::realpath(folder.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return resolved;
    return folder.getFullPathName().toStdString();
}

juce::Array<juce::File> sortedChildren(const juce::File& folder, int whatToFind, const juce::String& wildcard)
{
    // The listing is not recursive, and it is sorted with PresetLibrary's ordering, so item ids
    // follow that order.
    auto children = folder.findChildFiles(whatToFind, false, wildcard, juce::File::FollowSymlinks::yes);
    PresetLibrary::sortFilesByName(children);
    return children;
}
} // namespace

ComboboxSubmenu::ComboboxSubmenu()
{
    addAndMakeVisible(label);
    label.setJustificationType(juce::Justification::centred);
    label.setInterceptsMouseClicks(false, false);
    label.setFont(juce::Font(kLabelFontHeight, juce::Font::plain));
    label.setColour(juce::Label::textColourId, kLabelTextColour);
    // The popup borrows the component's look-and-feel so that it is drawn like the box.
    menu.setLookAndFeel(&getLookAndFeel());
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

ComboboxSubmenu::~ComboboxSubmenu()
{
    // Detaches both before they are destroyed, so neither keeps a look-and-feel pointer.
    label.setLookAndFeel(nullptr);
    menu.setLookAndFeel(nullptr);
}

void ComboboxSubmenu::applyLookAndFeel(juce::LookAndFeel* newLookAndFeel)
{
    label.setLookAndFeel(newLookAndFeel);
    menu.setLookAndFeel(newLookAndFeel);
}

void ComboboxSubmenu::lookAndFeelChanged()
{
    menu.setLookAndFeel(&getLookAndFeel());
}

void ComboboxSubmenu::resized()
{
    label.setBounds(0, 0, getWidth(), getHeight());
}

void ComboboxSubmenu::setLabelFont(const juce::Font& font)
{
    label.setFont(font);
    repaint();
}

void ComboboxSubmenu::mouseDown(const juce::MouseEvent&)
{
    // When onClick is set, it replaces the menu completely.
    if (onClick)
        return onClick();

    // menuItemChosen is handed no box once the box has gone.
    juce::WeakReference<ComboboxSubmenu> box(this);
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetComponent(this)
                           .withMinimumWidth(getWidth())
                           .withMaximumNumColumns(2)
                           .withStandardItemHeight(kMenuItemHeight),
                       [box](int result) { menuItemChosen(result, box.get()); });
}

void ComboboxSubmenu::menuItemChosen(int result, ComboboxSubmenu* box)
{
    // A result of 0 means the menu was dismissed without a choice.
    if (result != 0 && box != nullptr)
        box->selectItem(result);
}

void ComboboxSubmenu::selectItem(int id)
{
    if (id == openPresetsFolderId)
        return revealPresetsFolder();

    currentItemId = id;
    // The path is taken before the rebuild, so the selection follows the file to its position in the new list.
    setCurrentPreset(pathForId(id), false, true);
    sendChangeMessage();
}

// A step stores the id it lands on first: stepping onto the presets-folder item reveals the folder and stays there.
void ComboboxSubmenu::selectNextPreset()
{
    // After a deferred rebuild request the selection is forgotten: stepping from it would load no preset at all.
    if (currentItemId < 0)
        return;
    // Wraps around: with three presets, nextItemId is 4, so stepping from 3 goes back to 1.
    currentItemId = currentItemId + 1 >= nextItemId ? 1 : currentItemId + 1;
    selectItem(currentItemId);
}

void ComboboxSubmenu::selectPreviousPreset()
{
    // Going back from 1 wraps to nextItemId - 1, the last id assigned.
    currentItemId = currentItemId - 1 <= 0 ? nextItemId - 1 : currentItemId - 1;
    selectItem(currentItemId);
}

juce::String ComboboxSubmenu::pathForId(int id) const
{
    // An id outside 1..nextItemId-1 gives an empty path, which loads nothing.
    return id > 0 && id < nextItemId ? presetPaths[id - 1] : juce::String();
}

juce::String ComboboxSubmenu::getSelectedPresetPath() const
{
    return pathForId(currentItemId);
}

void ComboboxSubmenu::setCurrentPreset(juce::String path, bool showAsGiven, bool rebuildFirst)
{
    if (rebuildFirst)
        rebuildMenu(false);

    // The raw text is shown as given, and the selection id is left unchanged.
    if (showAsGiven)
        return label.setText(path, juce::dontSendNotification);
    if (path == "Init")
    {
        label.setText("Init", juce::dontSendNotification);
        currentItemId = 1;
        return;
    }

    // Paths here are this platform's: no drive prefix to strip, only separators to unify.
    path = presetpaths::normalise(path);
    const juce::File file(juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File());
    if (file.existsAsFile())
    {
        label.setText(file.getFileNameWithoutExtension(), juce::dontSendNotification);
        // A path missing from the list gives indexOf -1, so the id becomes 0, which pathForId
        // treats as no selection.
        currentItemId = presetPaths.indexOf(path) + 1;
    }
    else
    {
        // For a file that does not exist, the label shows the last path component without its
        // extension ("dir/Pad.vtp" shows "Pad"), and the id is kept.
        const auto name = path.fromLastOccurrenceOf("/", false, false);
        label.setText(name.containsChar('.') ? name.upToLastOccurrenceOf(".", false, false) : name,
                      juce::dontSendNotification);
    }

    // Builds the menu on first use only; later calls rely on rebuildFirst or the setters.
    if (!menuBuilt)
        rebuildMenu(false);
}

void ComboboxSubmenu::rebuildMenu(bool deferred)
{
    if (deferred)
    {
        // A deferred rebuild only forgets the selection and starts the timer; the menu itself
        // stays unchanged until timerCallback runs.
        currentItemId = -1;
        startTimer(kDeferredRebuildMs);
        return;
    }

    menu.clear();
    presetPaths.clear();
    nextItemId = 1;
    visitedFolders.clear();

    const auto roots = rootFolders.isEmpty() ? juce::StringArray(getPresetsFolder().getFullPathName()) : rootFolders;
    for (const auto& root : roots)
    {
        const juce::File folder(juce::File::isAbsolutePath(root) ? juce::File(root) : juce::File());
        // Roots that are not absolute paths, or that resolve to a folder already listed, are
        // skipped.
        if (folder == juce::File() || !visitedFolders.insert(realFolderPath(folder)).second)
            continue;
        addFolderToMenu(menu, folder);
        addPresetItems(menu, folder);
    }

    menu.addSeparator();
    menu.addItem(openPresetsFolderId, "Open presets folder", true, false);
    menuBuilt = true;
}

void ComboboxSubmenu::addFolderToMenu(juce::PopupMenu& parentMenu, const juce::File& folder)
{
    for (auto child : sortedChildren(folder, juce::File::findDirectories, "*"))
    {
        // A link to a directory is replaced by its target, so the submenu lists the target's
        // contents.
        if (child.isSymbolicLink() && child.getLinkedTarget().isDirectory())
            child = child.getLinkedTarget();
        if (!child.isDirectory())
            continue;
        if (!excludedFolderNames.isEmpty() && excludedFolderNames.contains(child.getFileName()))
            continue;
        // The count is not recursive, so a folder whose presets lie only in deeper subfolders is
        // left out.
        if (skipFoldersWithoutPresets &&
            child.getNumberOfChildFiles(juce::File::findFilesAndDirectories, kPresetWildcard) == 0)
            continue;
        // A link back to a folder already entered would recurse without end.
        if (!visitedFolders.insert(realFolderPath(child)).second)
            continue;

        juce::PopupMenu subMenu;
        // Subfolders are added before the folder's own files, so ids run depth-first. For example,
        // with A/x.vtp and y.vtp in the root, x gets 1 and y gets 2.
        addFolderToMenu(subMenu, child);
        addPresetItems(subMenu, child);
        parentMenu.addSubMenu(child.getFileName(), subMenu, true);
    }
}

void ComboboxSubmenu::addPresetItems(juce::PopupMenu& target, const juce::File& folder)
{
    for (const auto& file : sortedChildren(folder, juce::File::findFiles, kPresetWildcard))
    {
        // The directory listing matches ignoring case; preset names are matched with case on this platform.
        if (!file.getFileName().matchesWildcard(kPresetWildcard, false))
            continue;
        const auto id = nextItemId++;
        // Ticks the item whose id matches the current selection from before the rebuild.
        target.addItem(id, file.getFileNameWithoutExtension(), true, id == currentItemId);
        presetPaths.add(file.getFullPathName());
    }
}

void ComboboxSubmenu::setPresetsFolder(const juce::String& folder)
{
    customPresetsFolder = folder;
    rebuildMenu(false);
}

void ComboboxSubmenu::setRootFolders(const juce::StringArray& folders)
{
    rootFolders = folders;
    rebuildMenu(false);
}

void ComboboxSubmenu::setExcludedFolderNames(const juce::StringArray& names)
{
    excludedFolderNames = names;
    rebuildMenu(false);
}

void ComboboxSubmenu::setModified(bool flag)
{
    if (flag == modified)
        return;
    modified = flag;
    const auto text = label.getText();
    // The check for '*' anywhere in the text means a name that already contains one never gets the
    // " *" marker.
    if (flag && !text.containsChar('*'))
        label.setText(text + " *", juce::dontSendNotification);
    else if (!flag && text.endsWith(" *"))
        label.setText(text.dropLastCharacters(2), juce::dontSendNotification);
}

juce::File ComboboxSubmenu::getPresetsFolder() const
{
    // A custom folder is used only if it is an absolute path; otherwise the settings' folder is
    // used.
    if (customPresetsFolder.isNotEmpty() && juce::File::isAbsolutePath(customPresetsFolder))
        return juce::File(customPresetsFolder);
    return settings.getPresetsFolder();
}

void ComboboxSubmenu::timerCallback()
{
    rebuildMenu(false);
    // Stopping the timer after the rebuild makes each deferred rebuild run once.
    stopTimer();
}

void ComboboxSubmenu::revealPresetsFolder()
{
    getPresetsFolder().revealToUser();
}
} // namespace orvane
