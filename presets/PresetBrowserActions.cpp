/*
 * Turns button presses and inline edits into guarded calls on the library, reporting refusals
 * through showBrowserMessage and failed results through showIfFailed. Most actions first call
 * finishInlineEdits, so an open cell or location editor is settled before anything changes. Both
 * inline editors use one pattern: a field (metadataEditColumn, locationEditMode) marks the editor
 * open, and the commit resets it to its closed value before acting. Answers that arrive later
 * (move menu, file choosers) hold a SafePointer and do nothing once the browser is gone.
 */
#include "presets/PresetBrowser.h"

#include "widgets/Dialogs.h"
#include "widgets/PopupMenuLauncher.h"

// What the browser's buttons and inline fields change on disk: cell edits, new and removed banks and categories,
// deleted and moved presets, archive import and export. Every change goes through the library's checked operations.

namespace orvane
{
namespace
{
// Pixel sizes passed to the move menu's popup options.
constexpr int kMoveMenuMinimumWidth = 150;
constexpr int kMoveMenuItemHeight = 24;
} // namespace

//======================================================================================================================
// Cell edits of the preset table.

void PresetBrowser::commitMetadataEdit(bool apply)
{
    // -1 means no cell editor is open, so commit may be called freely (by finishInlineEdits,
    // openMetadataEditor or the rating gesture) and returns at once then.
    if (metadataEditColumn == -1)
        return;

    // The text is read before the editor is hidden.
    const auto text = metadataEditor.getText();
    // Both fields are reset before anything else, so any commit reached again while this one runs
    // finds the editor closed and returns.
    const auto column = std::exchange(metadataEditColumn, -1);
    const auto index = std::exchange(metadataEditIndex, -1);
    metadataEditor.setVisible(false);

    // Cancelling drops the text; so does an index a rescan has pushed out of range. The index is
    // into presets, not a table row.
    if (!apply || !juce::isPositiveAndBelow(index, presets.size()))
        return;

    auto& entry = presets.getReference(index);
    if (!entry.editable)
        return showBrowserMessage("Factory presets cannot be edited");

    // The name goes untrimmed to renamePreset; any other column than NAME and TAGS falls through
    // below and is stored, trimmed, as the author.
    if (column == presetNameColumn)
        return showIfFailed(renamePreset(entry, text));

    (column == presetTagsColumn ? entry.tags : entry.author) = text.trim();

    // The new text stays in the table until the next rescan even when the file could not be written.
    showIfFailed(writeEntryMetadata(index));
}

//======================================================================================================================
// Banks and categories.

void PresetBrowser::openLocationEditor(int mode)
{
    // Settles any open cell edit before the location editor takes its place.
    finishInlineEdits();

    // Mode 1 adds a bank, mode 2 a category; a category is created inside selectedBank, so that
    // bank must exist and be editable.
    if (mode == 2 && (selectedBank.isEmpty() || !isBankEditable(selectedBank)))
        return showBrowserMessage("Select an editable bank first");

    // A nonzero mode marks the editor open for commitLocationEdit.
    locationEditMode = mode;
    // False sends no text-change notification for this reset.
    locationEditor.setText({}, false);
    locationEditor.placeholder = mode == 1 ? "New Bank" : "New Category";
    layOutLocationEditor();

    locationEditor.setVisible(true);
    locationEditor.toFront(false);
    // Focus is only taken while the browser is on screen.
    if (isShowing())
        locationEditor.grabKeyboardFocus();
    locationEditor.selectAll();
    repaint();
}

void PresetBrowser::commitLocationEdit(bool apply)
{
    // 0 means no location editor is open.
    if (locationEditMode == 0)
        return;

    const auto text = locationEditor.getText().trim();
    // The mode is reset before the editor is hidden, so a second commit returns at once.
    const auto mode = std::exchange(locationEditMode, 0);
    locationEditor.setVisible(false);

    // A name that trims to nothing is dropped silently, like a cancel.
    if (!apply || text.isEmpty())
        return;

    // addBank and addCategory refuse unsafe names, create the folder inside the root, select it and rescan.
    showIfFailed(mode == 1 ? addBank(text) : addCategory(selectedBank, text));
}

void PresetBrowser::removeSelectedBank()
{
    finishInlineEdits();

    // All Presets and Favourites rows count only if isBankEditable accepts them.
    if (selectedBank.isEmpty() || !isBankEditable(selectedBank))
        return showBrowserMessage("Select an editable bank first");

    // The folder the selected row stands for, never one found by cleaning its name.
    confirmDeletePresetLocation(findListedLocation(selectedBank, {}), "Bank", selectedBank, false);
}

void PresetBrowser::removeSelectedCategory()
{
    finishInlineEdits();

    // The folder the selected row stands for: under "All Presets" only the one editable category folder of that name.
    PresetLocation location;
    // Outside All Presets a category is looked up only inside a selected editable bank; otherwise
    // location stays default and fails isValid below.
    if (selectedBank == allPresetsName || (selectedBank.isNotEmpty() && isBankEditable(selectedBank)))
        location = getSelectedCategoryLocation();

    if (!location.isValid())
        return showBrowserMessage("Select an editable category first");

    confirmDeletePresetLocation(location, "Category", selectedCategory, false);
}

//======================================================================================================================
// Presets.

int PresetBrowser::getChosenPresetIndex() const
{
    // The highlighted table row wins; without one the preset whose file is current is searched
    // for, and -1 means neither exists.
    if (const auto index = presetIndexForRow(selectedRow); index >= 0)
        return index;

    for (int i = 0; i < presets.size(); ++i)
        if (presets.getReference(i).file == currentPresetFile)
            return i;

    return -1;
}

void PresetBrowser::deleteSelectedPreset()
{
    finishInlineEdits();

    const auto index = getChosenPresetIndex();
    if (index < 0)
        return showBrowserMessage("Select a preset first");

    const auto& entry = presets.getReference(index);
    if (!entry.editable)
        return showBrowserMessage("Factory presets cannot be deleted");

    // The answer arrives only while this window exists.
    const auto file = entry.file;
    // The lambda holds a copy of the file, not the entry, since presets can be rebuilt before the
    // answer.
    Dialogs::confirm(*this, "Delete Preset", "Delete preset \"" + file.getFileNameWithoutExtension() + "\"?",
                     [this, file] { showIfFailed(deletePresetFile(file)); });
}

void PresetBrowser::showAssignCategoryMenu()
{
    finishInlineEdits();

    const auto index = getChosenPresetIndex();
    if (index < 0)
        return showBrowserMessage("Select a preset first");

    // The file is fixed now; the menu callback moves this file even if the selection changes
    // meanwhile.
    const auto file = presets.getReference(index).file;
    if (!presets.getReference(index).editable)
        return showBrowserMessage("Factory presets cannot be moved");

    // moveTargets holds the locations in menu order: the item with id kFirstMoveTargetId + n moves
    // to moveTargets[n], so the third target added answers as kFirstMoveTargetId + 2.
    moveTargets.clear();
    juce::PopupMenu menu;
    menu.setLookAndFeel(&getLookAndFeel());
    menu.addSectionHeader("Move To...");

    const auto addTarget = [this](juce::PopupMenu& target, const juce::String& text, const juce::String& bank,
                                  const juce::String& category)
    {
        const auto location = resolvePresetLocation(bank, category);
        // A location that does not resolve gets no item and no slot, so ids stay dense.
        if (!location.isValid())
            return;
        target.addItem(kFirstMoveTargetId + moveTargets.size(), text, true, false);
        moveTargets.add(location);
    };

    for (const auto& bankRow : bankList)
    {
        const auto& bank = bankRow.name;
        // Only real, editable banks can receive a preset.
        if (bank == allPresetsName || bank == favoritesName || !isBankEditable(bank))
            continue;

        // Category names come from folders on disk and from listed entries, so an empty category
        // folder appears too; duplicates are dropped and the rest sorted naturally.
        juce::StringArray categories;
        for (const auto& folder : presetFolders)
            if (folder.bank == bank && folder.category.isNotEmpty())
                categories.addIfNotAlreadyThere(folder.category);
        for (const auto& entry : presets)
            if (entry.bank == bank && entry.category.isNotEmpty() && entry.category != allPresetsName)
                categories.addIfNotAlreadyThere(entry.category);
        std::sort(categories.begin(), categories.end(),
                  [](const juce::String& a, const juce::String& b) { return presetpaths::compareNatural(a, b) < 0; });

        // A bank without categories is a single item that moves to the bank root; otherwise it
        // opens a submenu led by "No Category".
        if (categories.isEmpty())
        {
            addTarget(menu, bank, bank, {});
            continue;
        }

        juce::PopupMenu bankMenu;
        addTarget(bankMenu, "No Category", bank, {});
        bankMenu.addSeparator();
        for (const auto& category : categories)
            addTarget(bankMenu, category, bank, category);
        menu.addSubMenu(bank, bankMenu);
    }

    // Reached when no editable bank has a resolvable location.
    if (moveTargets.isEmpty())
        return showBrowserMessage("No editable preset locations");

    juce::Component::SafePointer<PresetBrowser> safeThis(this);
    PopupMenuLauncher::show(menu,
                            juce::PopupMenu::Options()
                                .withTargetComponent(&assignCategoryButton)
                                .withMinimumWidth(kMoveMenuMinimumWidth)
                                .withStandardItemHeight(kMoveMenuItemHeight),
                            juce::ModalCallbackFunction::create(
                                [safeThis, file](int result)
                                {
                                    if (safeThis != nullptr)
                                        safeThis->movePreset(result, file);
                                }));
}

void PresetBrowser::movePreset(int menuResult, const juce::File& file)
{
    // Any result outside the ids handed out above, such as a dismissed menu, ends here; the call
    // below is the library's movePreset overload.
    const int target = menuResult - kFirstMoveTargetId;
    if (!juce::isPositiveAndBelow(target, moveTargets.size()))
        return;

    showIfFailed(movePreset(file, moveTargets[target]));
}

//======================================================================================================================
// Archives.

void PresetBrowser::choosePresetArchiveToImport()
{
    finishInlineEdits();

    // A default File means no editable root exists to import into.
    if (getImportRootFolder() == juce::File())
        return showBrowserMessage("No editable preset root");

    // The chooser is kept in a member because an async chooser must outlive its launch.
    fileChooser = std::make_unique<juce::FileChooser>("Import Presets", juce::File(), "*.zip");
    juce::Component::SafePointer<PresetBrowser> safeThis(this);
    fileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [safeThis](const juce::FileChooser& chooser)
                             {
                                 // A cancelled chooser yields an empty File and nothing is
                                 // imported.
                                 if (safeThis != nullptr && chooser.getResult() != juce::File())
                                     safeThis->importChosenArchive(chooser.getResult());
                             });
}

void PresetBrowser::choosePresetArchiveToExport()
{
    finishInlineEdits();

    juce::File temporaryArchive;
    // The archive is built first, so a failure is reported before any dialog; the temporary file
    // becomes the chooser's default.
    if (const auto result = buildTemporaryExport(temporaryArchive); result.failed())
        return showBrowserMessage(result.getErrorMessage());

    // Content sharing exists only on mobile platforms; the save chooser serves every build here.
    fileChooser = std::make_unique<juce::FileChooser>("Export Presets", temporaryArchive, "*.zip");
    juce::Component::SafePointer<PresetBrowser> safeThis(this);
    fileChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                 juce::FileBrowserComponent::canSelectDirectories |
                                 juce::FileBrowserComponent::filenameBoxIsReadOnly,
                             [safeThis, temporaryArchive](const juce::FileChooser& chooser)
                             {
                                 // The result is passed on even when empty so finishPresetExport
                                 // can handle a cancel; if the browser is gone, the temporary
                                 // archive is deleted here instead.
                                 if (safeThis != nullptr)
                                     safeThis->finishPresetExport(temporaryArchive, chooser.getResult());
                                 else
                                     temporaryArchive.deleteFile();
                             });
}
} // namespace orvane
