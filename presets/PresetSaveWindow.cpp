/*
 * A modal panel that covers its parent while the user names a preset and picks its bank, category,
 * rating, tags and author, then turns these into one SaveDetails record (target file and folder
 * included) that the opener's callback writes. show() resolves the preset roots, works out the
 * bank and category the current preset lies under, and fills the bank box and then the category
 * box. comboBoxChanged re-lists categories and redoes the layout, since the extra "new bank" and
 * "new category" rows change the panel height. save() checks the typed names and keeps the file
 * inside the roots, asks before overwriting, and finishSave() calls the callback and fades out
 * only on success. bankFolders runs parallel to the bank box's item ids, and panelBounds, set by
 * updatePanelBounds(), is shared by resized(), paint() and mouseDown().
 */
#include "presets/PresetSaveWindow.h"

#include "presets/PresetPaths.h"
#include "widgets/Dialogs.h"

#include <tuple>

namespace orvane
{
namespace
{
const juce::String kUserBank{"User"};
const juce::String kFactoryBank{PresetLibrary::factoryBankName};
const juce::String kInitPresetName{"(Init)"};
const juce::String kPresetExtension{".vtp"};
constexpr float kCornerSize = 5.0f;
constexpr float kPanelCornerSize = 9.0f;
constexpr int kRowHeight = 24;
constexpr int kRowGap = 4;
constexpr int kCaptionWidth = 76;
// Used twice: paint() draws the separator this far below the panel top, and resized() starts the
// rows 10 px below it.
constexpr int kSeparatorOffset = 34;
// Shared by painting and hit-testing, so a click lands on the dot that was drawn there.
constexpr int kFirstDotX = 3;

// The sub-folders a selector lists, sorted by name, without the library's temporaries.
juce::Array<juce::File> listedSubFolders(const juce::File& folder)
{
    // An empty File would list the file system's root.
    if (!folder.isDirectory())
        return {};

    // Only direct children are listed (not recursive), so a bank lists its categories but not
    // their sub-folders.
    auto folders = folder.findChildFiles(juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::yes);
    folders.removeIf([](const juce::File& sub) { return sub.getFileName().startsWith(presetpaths::temporaryPrefix); });
    PresetLibrary::sortFilesByName(folders);
    return folders;
}
} // namespace

//======================================================================================================================
void PresetSaveWindow::RoundedComboBox::paint(juce::Graphics& g)
{
    // The box's own background and outline are made transparent in the constructor, so this white
    // rounded fill is what shows.
    g.setColour(juce::Colours::white);
    g.fillRoundedRectangle(getLocalBounds().toFloat().reduced(0.5f), kCornerSize);
}

void PresetSaveWindow::RoundedComboBox::paintOverChildren(juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced(0.5f);
    // Drawn over the children so the outline sits above the box's text label;
    // hasKeyboardFocus(true) also counts focus held by a child, which gives the darker outline.
    g.setColour(juce::Colour(hasKeyboardFocus(true) ? 0xff777d77 : 0xffa8aca8));
    g.drawRoundedRectangle(r, kCornerSize, 1.0f);

    constexpr float chevronWidth = 10.0f;
    // The chevron is centred 12 px in from the right edge: for a right edge at 200 it runs from x
    // 183 to 193 and is 5 px tall.
    const auto cx = r.getRight() - 12.0f, cy = r.getCentreY();
    juce::Path chevron;
    chevron.startNewSubPath(cx - chevronWidth * 0.5f, cy - 2.5f);
    chevron.lineTo(cx, cy + 2.5f);
    chevron.lineTo(cx + chevronWidth * 0.5f, cy - 2.5f);
    g.setColour(findColour(juce::ComboBox::arrowColourId));
    g.strokePath(chevron, juce::PathStrokeType(1.4f));
}

void PresetSaveWindow::RatingSelector::paint(juce::Graphics& g)
{
    const auto top = float((getHeight() - kRatingDotSize) / 2);
    paintRatingDots(g, {float(kFirstDotX), top}, rating, filledColour, emptyColour, 0.5f);
}

int PresetSaveWindow::RatingSelector::ratingAt(float x)
{
    return ratingOfDotsAt(x, float(kFirstDotX));
}

void PresetSaveWindow::RatingSelector::mouseDown(const juce::MouseEvent& event)
{
    const auto picked = ratingAt(event.position.x);
    // Clicking the dot of the current rating clears it, e.g. rating 3 and a click on the third dot
    // gives 0; dragging never clears like this.
    setRatingFromMouse(picked == rating ? 0 : picked);
}

void PresetSaveWindow::RatingSelector::mouseDrag(const juce::MouseEvent& event)
{
    setRatingFromMouse(ratingAt(event.position.x));
}

void PresetSaveWindow::RatingSelector::setRatingFromMouse(int picked)
{
    // Drags fire many events, so the repaint only happens when the picked rating actually changes.
    if (picked == rating)
        return;
    rating = picked;
    repaint();
}

//======================================================================================================================
PresetSaveWindow::PresetSaveWindow()
{
    setAlwaysOnTop(true);
    // Needed so Escape reaches keyPressed() when no editor holds focus.
    setWantsKeyboardFocus(true);

    auto setUpLabel = [this](juce::Label& label, const juce::String& text, float height, bool bold, juce::Colour colour)
    {
        addAndMakeVisible(label);
        label.setJustificationType(juce::Justification::centredLeft);
        label.setFont(juce::Font(height, bold ? juce::Font::bold : juce::Font::plain));
        label.setColour(juce::Label::textColourId, colour);
        label.setText(text, juce::dontSendNotification);
        // Labels let clicks through to the window, whose mouseDown only closes for clicks outside
        // the panel.
        label.setInterceptsMouseClicks(false, false);
    };
    setUpLabel(titleLabel, "Save Preset", 16.0f, true, titleColour);
    setUpLabel(messageLabel, {}, 12.0f, false, captionColour);

    addAndMakeVisible(closeButton);
    closeButton.onClick = [this] { close(); };

    const std::pair<juce::Label*, const char*> captions[] = {
        {&nameCaption, "NAME"},     {&bankCaption, "BANK"}, {&categoryCaption, "CATEGORY"},
        {&ratingCaption, "RATING"}, {&tagsCaption, "TAGS"}, {&authorCaption, "AUTHOR"}};
    for (auto& [label, text] : captions)
        setUpLabel(*label, text, 11.0f, true, captionColour);

    const std::pair<PresetBrowserMetadataEditor*, const char*> fields[] = {{&nameEditor, "Preset Name"},
                                                                           {&newBankEditor, "New Bank"},
                                                                           {&newCategoryEditor, "New Category"},
                                                                           {&tagsEditor, "Tags"},
                                                                           {&authorEditor, "Author"}};
    for (auto& [field, text] : fields)
    {
        addAndMakeVisible(*field);
        field->setFont(juce::Font(12.0f, juce::Font::plain));
        field->setSelectAllWhenFocused(true);
        field->setColour(juce::TextEditor::textColourId, textColour);
        field->setColour(juce::TextEditor::highlightColourId, highlightColour);
        field->setColour(juce::TextEditor::highlightedTextColourId, textColour);
        field->placeholder = text;
        field->placeholderColour = captionColour.withAlpha(0.75f);
        // Escape in any field closes the whole panel rather than only leaving the field.
        field->onEscapeKey = [this] { close(); };
    }
    // Only these three fields affect whether Save is enabled, and Return in them presses Save;
    // tags and author do neither.
    for (auto* field : {&nameEditor, &newBankEditor, &newCategoryEditor})
    {
        field->onTextChange = [this] { updateSaveButton(); };
        field->onReturnKey = [this] { saveButton.triggerClick(); };
    }

    for (auto* box : {&bankBox, &categoryBox})
    {
        addAndMakeVisible(*box);
        box->setColour(juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
        box->setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        box->setColour(juce::ComboBox::textColourId, juce::Colour(0xff202020));
        box->setColour(juce::ComboBox::arrowColourId, juce::Colour(0xff74746f));
        box->setJustificationType(juce::Justification::centredLeft);
        // The window hears both boxes; the listeners are removed in the destructor before the
        // boxes are destroyed.
        box->addListener(this);
    }
    addAndMakeVisible(ratingSelector);

    addAndMakeVisible(cancelButton);
    cancelButton.onClick = [this] { close(); };
    addAndMakeVisible(saveButton);
    saveButton.onClick = [this] { save(); };
    // Stays hidden until show() fades it in.
    setVisible(false);
}

PresetSaveWindow::~PresetSaveWindow()
{
    bankBox.removeListener(this);
    categoryBox.removeListener(this);
}

void PresetSaveWindow::close()
{
    // Does nothing when the panel is already hidden or fully transparent.
    if (getAlpha() > 0.0f && isVisible())
        animator.fadeOut(this, kFadeMs);
}

juce::File PresetSaveWindow::bankFolder(const juce::String& bank) const
{
    // The factory bank name matches in any case and maps to factoryRoot once it is set; every
    // other bank is a child of the user root.
    if (bank.equalsIgnoreCase(kFactoryBank) && factoryRoot != juce::File())
        return factoryRoot;
    return presetpaths::literalChild(userRoot, bank);
}

void PresetSaveWindow::show(const juce::String& currentPreset, SaveCallback callback)
{
    onSave = std::move(callback);

    // Roots the opener left unset come from the global settings, and the factory root then
    // defaults to the "Factory"-named child of the user root.
    if (userRoot == juce::File())
        userRoot = settings.getPresetsFolder();
    if (factoryRoot == juce::File())
        factoryRoot = userRoot.getChildFile(kFactoryBank);
    if (!userRoot.isDirectory())
        userRoot.createDirectory();

    // The processor names the init preset "(Init)": it lies in the factory bank. Any other name that is not an
    // absolute path names no file.
    if (currentPreset == kInitPresetName)
        currentPresetFile = factoryRoot.getChildFile(kInitPresetName + kPresetExtension);
    else
        currentPresetFile = juce::File::isAbsolutePath(currentPreset) ? juce::File(currentPreset) : juce::File();
    // A preset with no file (no path, or a deleted one) starts from empty metadata.
    const auto metadata =
        currentPresetFile.existsAsFile() ? readPresetMetadata(currentPresetFile) : PresetMetadataInfo{};

    // The bank, category and file name the preset lies under. A preset lying directly in the user root belongs to the
    // factory bank, as in the library's lists.
    juce::StringArray parts;
    const auto path = currentPresetFile.getFullPathName();
    // Example: factoryRoot /P/Factory and file /P/Factory/Pads/Warm.vtp give "Pads/Warm.vtp",
    // split into Pads and Warm.vtp, with Factory put in front, so bank Factory and category Pads.
    if (currentPresetFile.isAChildOf(factoryRoot))
    {
        parts = presetpaths::split(path.substring(factoryRoot.getFullPathName().length() + 1));
        parts.insert(0, kFactoryBank);
    }
    else if (currentPresetFile.isAChildOf(userRoot))
        parts = presetpaths::split(path.substring(userRoot.getFullPathName().length() + 1));
    // No parts (the file lies under neither root, or there is none) gives User; a single part,
    // such as /P/Lead.vtp under user root /P, is a preset lying directly in the root and gives
    // Factory; otherwise the first part is the bank.
    const auto bank = parts.isEmpty() ? kUserBank : parts.size() > 1 ? parts[0] : kFactoryBank;
    // Only a path with a folder between bank and file has a category; any deeper folders are
    // ignored here.
    const auto category = parts.size() > 2 ? parts[1] : juce::String();

    // Text is set without notifying, so updateSaveButton() is called once at the end instead.
    newBankEditor.setText({}, false);
    newCategoryEditor.setText({}, false);
    tagsEditor.setText(metadata.tags, false);
    authorEditor.setText(metadata.author, false);
    // The bank list must be filled first: the category list is read from the folder of the bank it
    // selects.
    refreshBankList(bank);
    refreshCategoryList(getSelectedBankFolder(), category);

    const auto name = currentPresetFile.getFileNameWithoutExtension();
    nameEditor.setText(name.isEmpty() ? "Custom Preset" : name, false);
    // Metadata from disk is clamped to the 0 to 5 range the dots can show.
    ratingSelector.rating = juce::jlimit(0, 5, metadata.rating);
    ratingSelector.repaint();
    messageLabel.setText({}, juce::dontSendNotification);

    // The panel is centred in the window's own size, so the bounds must cover the parent before
    // updatePanelBounds() runs.
    if (auto* parent = getParentComponent())
        setBounds(parent->getLocalBounds());
    updatePanelBounds();
    resized();
    updateSaveButton();

    // Alpha is set back to full before the fade-in, since close() only acts while alpha is above
    // zero.
    setAlpha(1.0f);
    toFront(true);
    animator.fadeIn(this, kFadeMs);
    nameEditor.grabKeyboardFocus();
    // The whole name is selected, so typing replaces it at once.
    nameEditor.selectAll();
}

void PresetSaveWindow::refreshBankList(const juce::String& wantedBank)
{
    // Each item keeps its folder: saving acts on the folder listed, never on one found from the shown name.
    juce::StringArray bankNames{kUserBank, kFactoryBank};
    // bankFolders[i] belongs to item id newBankItemId + 1 + i; User and Factory always come first.
    bankFolders = {bankFolder(kUserBank), bankFolder(kFactoryBank)};
    for (const auto& folder : listedSubFolders(userRoot))
    {
        const auto name = folder.getFileName();
        // Sub-folders named like the fixed User or Factory items, in any case, are skipped so
        // neither name appears twice.
        if (name.equalsIgnoreCase(kFactoryBank) || name.equalsIgnoreCase(kUserBank))
            continue;
        bankNames.add(name);
        bankFolders.add(folder);
    }

    bankBox.clear(juce::dontSendNotification);
    // Set only here; isNewBankSelected() treats 0 as "list not filled yet".
    newBankItemId = newBankId;
    bankBox.addItem("New Bank...", newBankItemId);
    bankBox.addSeparator();
    // Ids follow from "New Bank..." at 1: User is 2, Factory 3, and the first extra folder 4.
    bankBox.addItemList(bankNames, newBankItemId + 1);

    // The wanted bank's own folder, else the last whose name matches ignoring case, else "User".
    auto selected = bankNames.indexOf(wantedBank);
    for (int i = bankNames.size() - 1; selected < 0 && i >= 0; --i)
        if (bankNames[i].equalsIgnoreCase(wantedBank))
            selected = i;
    // No match (-1) is raised to index 0, which selects User.
    bankBox.setSelectedId(newBankItemId + 1 + juce::jmax(0, selected), juce::dontSendNotification);
}

void PresetSaveWindow::refreshCategoryList(const juce::File& folder, const juce::String& wantedCategory)
{
    // Category items are the bank folder's sub-folders by their own names.
    juce::StringArray categoryNames;
    for (const auto& sub : listedSubFolders(folder))
        categoryNames.add(sub.getFileName());
    // The wanted category is listed even when the folder has no such sub-folder, so the current
    // preset's category stays selected; saving then builds it as a child of the bank folder.
    if (wantedCategory.isNotEmpty() && !categoryNames.contains(wantedCategory))
        categoryNames.add(wantedCategory);

    categoryBox.clear(juce::dontSendNotification);
    // Ids: "No Category" 1, "New Category..." 2, folder names from 3; the separator only appears
    // when names follow.
    categoryBox.addItem("No Category", noCategoryId);
    newCategoryItemId = newCategoryId;
    categoryBox.addItem("New Category...", newCategoryItemId);
    if (!categoryNames.isEmpty())
        categoryBox.addSeparator();
    categoryBox.addItemList(categoryNames, firstCategoryItemId);

    // An empty or unlisted category falls back to "No Category".
    const auto index = wantedCategory.isEmpty() ? -1 : categoryNames.indexOf(wantedCategory);
    categoryBox.setSelectedId(index >= 0 ? index + firstCategoryItemId : noCategoryId, juce::dontSendNotification);
}

void PresetSaveWindow::comboBoxChanged(juce::ComboBox* box)
{
    if (box == &bankBox)
    {
        const auto folder = getSelectedBankFolder();
        // A new bank whose name is still empty has no folder, so the User bank's categories are
        // shown; any bank change resets the category to none.
        refreshCategoryList(folder == juce::File() ? bankFolder(kUserBank) : folder, {});
    }
    // The extra typed-name rows appear or vanish with the selection, so the panel size and layout
    // are redone.
    updatePanelBounds();
    resized();
    repaint();
    updateSaveButton();
}

bool PresetSaveWindow::isNewBankSelected() const
{
    // getSelectedId() is 0 when nothing is selected, which never equals a filled-in item id.
    return newBankItemId != 0 && bankBox.getSelectedId() == newBankItemId;
}

bool PresetSaveWindow::isNewCategorySelected() const
{
    return newCategoryItemId != 0 && categoryBox.getSelectedId() == newCategoryItemId;
}

juce::String PresetSaveWindow::getSelectedBankName() const
{
    if (isNewBankSelected())
        return presetpaths::cleanName(newBankEditor.getText());

    // A listed bank's shown text is its folder's own name.
    return bankBox.getText();
}

juce::File PresetSaveWindow::getSelectedBankFolder() const
{
    if (isNewBankSelected())
    {
        const auto name = getSelectedBankName();
        return name.isEmpty() ? juce::File() : bankFolder(name);
    }

    // Example: Factory has id 3, and 3 - 1 - 1 = 1 is its index in bankFolders.
    return bankFolders[bankBox.getSelectedId() - newBankItemId - 1]; // an empty File when none is selected
}

juce::String PresetSaveWindow::getSelectedCategoryName() const
{
    const auto id = categoryBox.getSelectedId();
    // Id 0 means no item is selected, treated like "No Category".
    if (id == noCategoryId || id == 0)
        return {};
    if (isNewCategorySelected())
        return presetpaths::cleanName(newCategoryEditor.getText());
    return categoryBox.getText();
}

void PresetSaveWindow::updateSaveButton()
{
    // These are only emptiness checks; the full typed-name checks run again in save().
    saveButton.setEnabled(nameEditor.getText().trim().isNotEmpty() && getSelectedBankName().isNotEmpty() &&
                          (!isNewCategorySelected() || getSelectedCategoryName().isNotEmpty()));
}

void PresetSaveWindow::updatePanelBounds()
{
    const auto w = getWidth(), h = getHeight();
    const auto pw = preferredPanelSize.x, ph = preferredPanelSize.y;
    // Width is the smallest of the preferred width, 320 and the window width less 16, but never
    // below 300: a 250 px window still gets 300.
    const auto width = juce::jmax(300, juce::jmin(pw, 320, w - 16));

    const auto newNameRows = int(isNewBankSelected()) + int(isNewCategorySelected());
    // Each extra typed-name row adds 28 px to 261, so both rows ask for 317; the result is capped
    // by the preferred height and the window height less 16, floored at 260.
    const auto height = juce::jmax(260, juce::jmin(261 + newNameRows * (kRowHeight + kRowGap), ph, h - 16));

    // Centred, but kept at least 8 px from the window's top and left edges.
    panelBounds = {juce::jmax(8, (w - width) / 2), juce::jmax(8, (h - height) / 2), width, height};
}

void PresetSaveWindow::resized()
{
    // Covers a layout before show() has computed any panel bounds.
    if (panelBounds.getWidth() < 1 || panelBounds.getHeight() < 1)
        updatePanelBounds();

    const auto p = panelBounds;
    titleLabel.setBounds(p.getX() + 14, p.getY() + 5, 160, 24);
    closeButton.setBounds(p.getRight() - 32, p.getY() + 6, 22, 22);
    messageLabel.setBounds(p.getX() + 140, p.getY() + 7, p.getWidth() - 184, 20);

    const bool newBank = isNewBankSelected();
    const bool newCategory = isNewCategorySelected();
    newBankEditor.setVisible(newBank);
    newCategoryEditor.setVisible(newCategory);

    // Rows start 44 px below the panel top, under the title and the separator line.
    auto rows = p.reduced(14, 0).withTrimmedTop(kSeparatorOffset + 10);
    auto row = [&rows](juce::Label* caption, juce::Component& field)
    {
        auto r = rows.removeFromTop(kRowHeight);
        rows.removeFromTop(kRowGap);
        const auto captionArea = r.removeFromLeft(kCaptionWidth);
        if (caption != nullptr)
            caption->setBounds(captionArea);
        field.setBounds(r);
    };
    row(&nameCaption, nameEditor);
    row(&bankCaption, bankBox);
    // A typed-name row has no caption and sits directly under the box that selected it.
    if (newBank)
        row(nullptr, newBankEditor);
    row(&categoryCaption, categoryBox);
    if (newCategory)
        row(nullptr, newCategoryEditor);
    row(&ratingCaption, ratingSelector);
    row(&tagsCaption, tagsEditor);
    row(&authorCaption, authorEditor);

    // A 26 px button strip inside a 10 px bottom margin: Save at the right, then an 8 px gap, then
    // Cancel.
    auto buttons = p.reduced(14, 10).removeFromBottom(26);
    saveButton.setBounds(buttons.removeFromRight(86));
    buttons.removeFromRight(8);
    cancelButton.setBounds(buttons.removeFromRight(86));
}

void PresetSaveWindow::paint(juce::Graphics& g)
{
    // Dims the whole covered parent, not only the panel.
    g.fillAll(juce::Colours::black.withAlpha(0.28f));
    const auto panel = panelBounds.toFloat();
    g.setColour(panelColour);
    g.fillRoundedRectangle(panel, kPanelCornerSize);
    g.setColour(panelOutlineColour);
    g.drawRoundedRectangle(panel, kPanelCornerSize, 1.0f);
    g.setColour(separatorColour);
    const auto y = panel.getY() + kSeparatorOffset;
    g.drawLine(panel.getX(), y, panel.getRight(), y, 1.0f);
}

void PresetSaveWindow::mouseDown(const juce::MouseEvent& event)
{
    // Any click outside the panel dismisses it; clicks inside it do nothing here.
    if (!panelBounds.contains(event.getPosition()))
        close();
}

bool PresetSaveWindow::keyPressed(const juce::KeyPress& key)
{
    // Other keys return false so they are passed on.
    if (key != juce::KeyPress::escapeKey)
        return false;
    close();
    return true;
}

void PresetSaveWindow::showSaveError(const juce::String& text)
{
    messageLabel.setText(text, juce::dontSendNotification);
    // The error stays in the title row after the dialog is dismissed.
    Dialogs::message(*this, "Problem saving preset", text, {});
}

void PresetSaveWindow::save()
{
    // The name, a new bank and a new category are typed by the user: each must be one plain path piece, and the
    // folders built from them must stay inside the preset roots.
    SaveDetails details;
    // The cleaned name builds the file, while the raw editor text is what gets checked below.
    details.name = presetpaths::cleanName(nameEditor.getText());
    details.bank = getSelectedBankName();
    details.category = getSelectedCategoryName();
    details.metadata = {ratingSelector.rating, tagsEditor.getText().trim(), authorEditor.getText().trim()};

    if (details.name.isEmpty())
        return showSaveError("Enter a preset name");
    if (details.bank.isEmpty())
        return showSaveError("Choose a bank");
    // A listed bank or category is the folder it stands for; only a name being created is checked as typed.
    const std::tuple<bool, juce::String, const char*> typedNames[] = {
        {true, nameEditor.getText(), "Preset"},
        {isNewBankSelected(), details.bank, "Bank"},
        {isNewCategorySelected(), details.category, "Category"}};
    for (const auto& [typed, text, what] : typedNames)
        if (auto check = presetpaths::checkTypedName(text, what); typed && check.failed())
            return showSaveError(check.getErrorMessage());

    const auto bank = getSelectedBankFolder();
    // "No Category" saves into the bank folder itself.
    details.folder = details.category.isEmpty() ? bank : presetpaths::literalChild(bank, details.category);
    details.file = presetpaths::literalChild(details.folder, details.name + kPresetExtension);
    // A Factory bank, in any case, may lie in the factory root; every target is also accepted
    // inside the user root.
    const auto root = details.bank.equalsIgnoreCase(kFactoryBank) ? factoryRoot : userRoot;
    if (details.file == juce::File() ||
        !(presetpaths::isContainedIn(details.file, userRoot) || presetpaths::isContainedIn(details.file, root)))
        return showSaveError("Could not create preset folder");

    if (!details.folder.isDirectory() && !details.folder.createDirectory())
        return showSaveError("Could not create preset folder");

    // The answer arrives only while this window exists.
    if (details.file.exists())
        return Dialogs::confirm(*this, "Overwrite Preset",
                                "A preset named " + details.name.quoted() + " already exists. Overwrite it?",
                                [this, details] { finishSave(details); });

    finishSave(details);
}

void PresetSaveWindow::finishSave(const SaveDetails& details)
{
    if (!onSave)
        return showSaveError("Preset saving is not configured");
    const auto result = onSave(details);
    if (result.failed())
        return showSaveError(result.getErrorMessage());
    // The panel only closes after a successful write; on failure it stays open showing the error.
    close();
}
} // namespace orvane
