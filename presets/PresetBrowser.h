#pragma once

#include "presets/PresetBrowserIconButton.h"
#include "presets/PresetBrowserMetadataEditor.h"
#include "presets/PresetLibrary.h"

#include <JuceHeader.h>

#include <array>
#include <memory>

namespace orvane
{
// The preset library window: a dimmed cover over its parent with a centred panel that shows banks, categories and a
// four-column preset table (favourite star, name, rating, tags, author), a search field, eleven small buttons and two
// inline text fields. The library itself (roots, scan, lists, file operations, archives) is the PresetLibrary it
// derives from; this class adds the components, the mouse and keyboard handling and the palettes. Message thread
// only; the base's scans and deletions run on jobs of their own, which never call back into a window that has gone.
//
// Opening (the top bar): setCurrentPresetFile (the processor's preset name), onPresetChosen, addDefaultRootIfEmpty,
// setBounds (the parent's local bounds), placePanel (from preferredPanelSize), rescanPresets, resized, toFront and
// animator.fadeIn (kFadeMs).
class PresetBrowser : public juce::Component, public PresetLibrary, public juce::TextEditor::Listener
{
public:
    static constexpr int kFadeMs = 35;
    static constexpr int kStarColumnWidth = 30;
    static constexpr int kHeaderHeight = 24;
    static constexpr int kDividerGrabDistance = 4;
    static constexpr int kFirstMoveTargetId = 2000;

    // A list of this window; the three models differ in the rows they show and what a click does.
    class ListModel : public juce::ListBoxModel
    {
    public:
        explicit ListModel(PresetBrowser& owner)
            : browser(owner)
        {
        }

    protected:
        PresetBrowser& browser;
    };

    class BankModel : public ListModel
    {
    public:
        using ListModel::ListModel;
        int getNumRows() override;
        void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
        void listBoxItemClicked(int row, const juce::MouseEvent& event) override;
    };

    class CategoryModel : public ListModel
    {
    public:
        using ListModel::ListModel;
        int getNumRows() override;
        void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
        void listBoxItemClicked(int row, const juce::MouseEvent& event) override;
    };

    class PresetModel : public ListModel
    {
    public:
        using ListModel::ListModel;
        int getNumRows() override;
        void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
        juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;
        void listBoxItemClicked(int row, const juce::MouseEvent& event) override;
        void listBoxItemDoubleClicked(int row, const juce::MouseEvent& event) override;
    };

    // Lies over one preset row and takes presses only in its rating cell: the rating gesture.
    class PresetRatingHitComponent : public juce::Component
    {
    public:
        PresetRatingHitComponent(PresetBrowser& owner, int rowNumber)
            : browser(owner)
            , row(rowNumber)
        {
        }
        bool hitTest(int x, int y) override;
        void mouseDown(const juce::MouseEvent& event) override;
        void mouseDrag(const juce::MouseEvent& event) override;
        void mouseUp(const juce::MouseEvent& event) override;

        PresetBrowser& browser;
        int row = -1;
    };

    PresetBrowser();
    ~PresetBrowser() override;

    //==================================================================================================================
    // Opening and closing.
    using PresetLibrary::setCurrentPresetFile;
    // A full path, or "(Init)" for the init preset in the factory bank; anything else leaves no current file and keeps
    // only a name.
    void setCurrentPresetFile(const juce::String& path);
    juce::String getCurrentPresetPath() const { return currentPresetFile.getFullPathName(); }
    // Places panelBounds in the window's current size from preferredPanelSize, at least 320 by 220 and 8 pixels from
    // the edges, and records the position as panelOrigin.
    void placePanel();
    void close();
    void showPresetInFolder();

    //==================================================================================================================
    // Component.
    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;

    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;

    //==================================================================================================================
    // Palette, lists and table.
    void applyPalette();
    void toggleDarkMode();
    void refreshLists() override;
    void handleAsyncUpdate() override;
    void paintPresetRow(int row, juce::Graphics& g, int width, int height, bool selected);
    void paintColumnHeader(juce::Graphics& g);
    void fitColumns();
    // panelBounds, or the preferred size at panelOrigin while nobody has placed the panel.
    juce::Rectangle<int> getPanel() const;
    juce::Rectangle<int> getHeaderBounds() const;
    // The table column under x (relative to the preset list): 0 to 3, -1 for the star column, 4 right of AUTHOR.
    int columnAt(int x) const;
    // Left edge of a table column relative to the preset list; column 4 gives the right edge of AUTHOR.
    int columnLeft(int column) const;
    // The column divider of the header under a point of this window (0 to 2), or -1.
    int dividerAt(juce::Point<int> position) const;
    // Left edge of the first rating dot, relative to the preset list.
    float getStarsLeft() const;
    void selectPresetRow(int row);
    // Index into presets of a table row, or -1.
    int presetIndexForRow(int row) const;

    void beginRatingGesture(int row, float x);
    void dragRatingGesture(float x);
    void endRatingGesture();
    // Sets the rating of the entry at index in the table, to be written when the gesture ends.
    void setPendingRating(int index, int rating);
    void openMetadataEditor(int row, int column);

    //==================================================================================================================
    // Banks, categories and presets.
    void commitMetadataEdit(bool apply);
    void openLocationEditor(int mode);
    void commitLocationEdit(bool apply);
    // What every button does first: keeps a cell edit and drops a half-typed bank or category name.
    void finishInlineEdits()
    {
        commitMetadataEdit(true);
        commitLocationEdit(false);
    }
    void removeSelectedBank();
    void removeSelectedCategory();
    // The entry a button acts on: the selected table row, else the current preset; -1 for none.
    int getChosenPresetIndex() const;
    void deleteSelectedPreset();
    void showAssignCategoryMenu();
    using PresetLibrary::movePreset;
    // The "Move To..." menu's result (2000 + target index; 0 when dismissed).
    void movePreset(int menuResult, const juce::File& file);
    void choosePresetArchiveToImport();
    void choosePresetArchiveToExport();

    //==================================================================================================================
    juce::Label titleLabel, statusLabel, banksLabel, categoriesLabel, presetsLabel;
    PresetBrowserCloseButton closeButton;
    PresetBrowserIconButton darkModeButton{"Toggle preset browser dark mode", PresetBrowserIconButton::darkModeIcon},
        addBankButton{"Add bank", PresetBrowserIconButton::plusIcon},
        removeBankButton{"Remove bank", PresetBrowserIconButton::minusIcon},
        importButton{"Import presets", PresetBrowserIconButton::importIcon},
        exportButton{"Export presets", PresetBrowserIconButton::exportIcon},
        addCategoryButton{"Add category", PresetBrowserIconButton::plusIcon},
        removeCategoryButton{"Remove category", PresetBrowserIconButton::minusIcon},
        assignCategoryButton{"Assign category", PresetBrowserIconButton::assignIcon},
        deletePresetButton{"Delete preset", PresetBrowserIconButton::binIcon},
        showInFolderButton{"Show preset in folder", PresetBrowserIconButton::folderIcon};
    PresetBrowserMetadataEditor searchEditor, locationEditor, metadataEditor;
    BankModel bankModel{*this};
    CategoryModel categoryModel{*this};
    PresetModel presetModel{*this};
    juce::ListBox bankListBox, categoryListBox, presetListBox;
    juce::ComponentAnimator animator;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::Array<PresetLocation> moveTargets;

    int pendingRatingRow = -1;
    bool pendingRatingChanged = false;
    bool darkMode = false;
    juce::Point<int> preferredPanelSize{760, 330};
    juce::Point<int> panelOrigin{1, 1};
    juce::Rectangle<int> panelBounds;
    std::array<int, 4> columnWidths{235, 76, 181, 142};
    static constexpr std::array<int, 4> minimumColumnWidths{140, 56, 80, 86};
    int dragDivider = -1;
    int dragStartX = 0;
    std::array<int, 2> dragStartWidths{0, 0};
    int metadataEditColumn = -1;
    int metadataEditIndex = -1;
    int locationEditMode = 0; // 0 none, 1 new bank, 2 new category

    juce::Colour panelColour, separatorColour, panelOutlineColour, selectionColour, textColour, titleColour,
        secondaryTextColour, fieldColour, fieldOutlineColour, accentColour, headerColour, stripeColour, listTextColour,
        backdropColour;

protected:
    void commitPendingEdit() override { commitMetadataEdit(true); }
    void setStatusText(const juce::String& text) override;
    // Opens the desktop's file manager on a file; a seam for tests.
    virtual void revealFile(const juce::File& file) { file.revealToUser(); }

private:
    void layOutLocationEditor();
    // Shows the message of an operation that failed.
    void showIfFailed(const juce::Result& result)
    {
        if (result.failed())
            showBrowserMessage(result.getErrorMessage());
    }

    JUCE_DECLARE_NON_COPYABLE(PresetBrowser)
};
} // namespace orvane
