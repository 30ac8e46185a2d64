#pragma once

#include "presets/PresetBrowserMetadataEditor.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetMetadata.h"
#include "processor/GlobalSettings.h"

#include <JuceHeader.h>

#include <functional>

namespace orvane
{
// The panel through which the user stores the current sound as a preset: name, bank, category, rating, tags and
// author, checked and handed as one SaveDetails record to the opener's save callback, which writes the file.
// Covers its parent while shown. Message thread only.
//
// Entry point for the top bar: set userRoot (and factoryRoot, preferredPanelSize), then show (current preset,
// callback).
class PresetSaveWindow : public juce::Component, public juce::ComboBox::Listener
{
public:
    struct SaveDetails
    {
        juce::File file;
        juce::File folder;
        juce::String name;
        juce::String bank;
        juce::String category; // empty for "No Category"
        PresetMetadataInfo metadata;
    };

    using SaveCallback = std::function<juce::Result(const SaveDetails&)>;

    class RoundedComboBox : public juce::ComboBox
    {
    public:
        void paint(juce::Graphics& g) override;
        void paintOverChildren(juce::Graphics& g) override;
    };

    class RatingSelector : public juce::Component
    {
    public:
        void paint(juce::Graphics& g) override;
        void mouseDown(const juce::MouseEvent& event) override;
        void mouseDrag(const juce::MouseEvent& event) override;
        // The rating a mouse x picks: 0 left of the first dot, then 1 to 5.
        static int ratingAt(float x);

        int rating = 0;
        juce::Colour filledColour{0xff202020}, emptyColour{0xff74746f};

    private:
        void setRatingFromMouse(int picked);
    };

    static constexpr int newBankId = 1;
    static constexpr int noCategoryId = 1;
    static constexpr int newCategoryId = 2;
    static constexpr int firstCategoryItemId = 3;
    static constexpr int kFadeMs = 35;

    PresetSaveWindow();
    ~PresetSaveWindow() override;

    // currentPreset is the processor's current preset name: a full path, or "(Init)" for the init preset.
    void show(const juce::String& currentPreset, SaveCallback callback);
    void refreshBankList(const juce::String& wantedBank);
    // Lists the categories of a bank folder.
    void refreshCategoryList(const juce::File& bankFolder, const juce::String& wantedCategory);
    void comboBoxChanged(juce::ComboBox* box) override;

    // A listed bank or category by its folder's own name; a new one typed, cleaned.
    juce::String getSelectedBankName() const;
    juce::String getSelectedCategoryName() const;
    // The folder of the bank item chosen (the listed folder itself), or of the new bank typed; empty for none.
    juce::File getSelectedBankFolder() const;
    void updateSaveButton();
    void updatePanelBounds();
    void save();
    void showSaveError(const juce::String& text);
    void close();

    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;

    juce::Label titleLabel, messageLabel;
    juce::Label nameCaption, bankCaption, categoryCaption, ratingCaption, tagsCaption, authorCaption;
    PresetBrowserMetadataEditor nameEditor, newBankEditor, newCategoryEditor, tagsEditor, authorEditor;
    RoundedComboBox bankBox, categoryBox;
    RatingSelector ratingSelector;
    PresetBrowserCloseButton closeButton;
    juce::TextButton cancelButton{"Cancel"}, saveButton{"Save"};
    juce::ComponentAnimator animator;
    GlobalSettings settings;
    juce::File userRoot;
    juce::File factoryRoot;
    juce::File currentPresetFile;
    SaveCallback onSave;
    juce::Rectangle<int> panelBounds;
    juce::Point<int> preferredPanelSize{320, 320};
    int newBankItemId = 0, newCategoryItemId = 0;

    juce::Colour panelColour = juce::Colour(0xfff5f5f2).withAlpha(0.98f);
    juce::Colour panelOutlineColour = juce::Colour(0xffd2d2d2).darker(0.4f).withAlpha(0.45f);
    juce::Colour separatorColour{0xffc8ccc8};
    juce::Colour textColour{0xff202020};
    juce::Colour titleColour{0xff4a4a46};
    juce::Colour captionColour{0xff74746f};
    juce::Colour highlightColour{0xffd8ded8};

private:
    juce::File bankFolder(const juce::String& bank) const;
    bool isNewBankSelected() const;
    bool isNewCategorySelected() const;
    void finishSave(const SaveDetails& details);

    // The bank items' folders, from id newBankItemId + 1 on; category items (from id firstCategoryItemId on) are
    // named after their folders.
    juce::Array<juce::File> bankFolders;

    JUCE_DECLARE_NON_COPYABLE(PresetSaveWindow)
};
} // namespace orvane
