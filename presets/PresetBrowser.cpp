/*
 * Implements the preset library window's components and input on top of the PresetLibrary base.
 * The constructor builds labels, list boxes, icon buttons, three text fields and the dialog
 * handlers, then colours everything from kPalette through applyPalette. resized lays the children
 * out inside the rectangle from getPanel; fitColumns and paintColumnHeader then work from those
 * bounds. mouseDown, mouseDrag and mouseUp share dragDivider, dragStartX and dragStartWidths to
 * resize neighbouring table columns, and a click on the header changes the sort. Return, Escape
 * and focus loss on a field end in commitMetadataEdit or commitLocationEdit, while each keystroke
 * in the search field refreshes the lists.
 */
#include "presets/PresetBrowser.h"

#include "widgets/Dialogs.h"

#include <tuple>

namespace orvane
{
namespace
{
// Settings key for the palette: written as 1 or 0 and read back as a bool.
const char* const kDarkModeKey = "VT-DarkMode";
const char* const kMessageTitle = "Preset Browser";
// The name given for the init preset, resolved by setCurrentPresetFile to a ".vtp" file in the
// factory bank.
const juce::String kInitPresetName{"(Init)"};

// Lower bounds that placePanel keeps even when the window is smaller, so the panel can run past
// the right or bottom edge.
constexpr int kMinimumPanelWidth = 320;
constexpr int kMinimumPanelHeight = 220;
constexpr int kPanelMargin = 8;
constexpr float kPanelCorner = 9.0f;
constexpr int kPanelInset = 14;
constexpr int kTitleRowHeight = 44;
constexpr int kLabelRowHeight = 24;
constexpr int kButtonRowHeight = 24;
// The bank and category columns keep these widths and the preset column takes the rest, with
// kColumnGap between each pair.
constexpr int kBankColumnWidth = 131;
constexpr int kCategoryColumnWidth = 148;
constexpr int kColumnGap = 24;
constexpr int kIconButtonSize = 20;
constexpr int kIconButtonStep = 22;
// The title rule is drawn this far below the panel's top edge.
constexpr int kTitleSeparatorOffset = 42;
// The vertical separators sit this far left of the category and preset lists, in the middle of the
// 24-pixel column gap.
constexpr int kColumnSeparatorOffset = 12;

// Each palette colour with its light and its dark value. Alpha-replaced colours are written out as ARGB: white at 0.075
// is 0x13ffffff, and so on.
const std::tuple<juce::Colour PresetBrowser::*, juce::uint32, juce::uint32> kPalette[] = {
    {&PresetBrowser::panelColour, 0xfff7f7f4, 0xff17191e},
    {&PresetBrowser::separatorColour, 0xffd8d8d2, 0x13ffffff},
    {&PresetBrowser::panelOutlineColour, 0xffbdbdb7, 0x1cffffff},
    {&PresetBrowser::selectionColour, 0xffd8ded8, 0x3862bfdc},
    {&PresetBrowser::textColour, 0xff202020, 0xdbffffff},
    {&PresetBrowser::titleColour, 0xff4a4a46, 0xffffffff},
    {&PresetBrowser::secondaryTextColour, 0xff74746f, 0x7affffff},
    {&PresetBrowser::fieldColour, 0xffffffff, 0xff101216},
    {&PresetBrowser::fieldOutlineColour, 0xffa8aca8, 0x1cffffff},
    {&PresetBrowser::accentColour, 0xff777d77, 0xeb62bfdc},
    {&PresetBrowser::headerColour, 0xffeeeeee, 0xff202329},
    {&PresetBrowser::stripeColour, 0x8ceeeeee, 0xa6202329},
    {&PresetBrowser::listTextColour, 0xff2a2a2a, 0x9effffff},
    {&PresetBrowser::backdropColour, 0x47000000, 0xb8000000},
};

// Labels pass mouse clicks through to the browser, so a press on a caption reaches mouseDown. A
// horizontal scale of 1.0 keeps the glyphs from being squeezed when the text is too long.
void setUpLabel(juce::Component& owner, juce::Label& label, const juce::String& text, float height, bool bold,
                juce::Justification justification)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(juce::Font(height, bold ? juce::Font::bold : juce::Font::plain));
    label.setJustificationType(justification);
    label.setInterceptsMouseClicks(false, false);
    label.setMinimumHorizontalScale(1.0f);
    owner.addAndMakeVisible(label);
}
} // namespace

PresetBrowser::PresetBrowser()
{
    // Loads the settings before the dark mode flag is read, so the palette applied at the end of
    // the constructor matches the saved choice.
    settings.loadMakerXml(true);
    darkMode = settings.getMakerBool(kDarkModeKey, false);

    // Always on top so the cover stays above its siblings. Keyboard focus lets keyPressed receive
    // Escape.
    setAlwaysOnTop(true);
    setWantsKeyboardFocus(true);

    setUpLabel(*this, titleLabel, kMessageTitle, 16.0f, true, juce::Justification::centredLeft);
    // The status line (scan progress, counts, failures) sits in the title row between the title and the search field.
    setUpLabel(*this, statusLabel, {}, 12.0f, false, juce::Justification::centredRight);

    setUpLabel(*this, banksLabel, "BANKS", 13.0f, true, juce::Justification::centredLeft);
    setUpLabel(*this, categoriesLabel, "CATEGORIES", 13.0f, true, juce::Justification::centredLeft);
    setUpLabel(*this, presetsLabel, "PRESETS", 13.0f, true, juce::Justification::centredLeft);

    // Each list is paired with its model and a row height: 30 for banks, 28 for categories, 30 for
    // presets.
    const std::tuple<juce::ListBox*, juce::ListBoxModel*, int> lists[] = {
        {&bankListBox, &bankModel, 30}, {&categoryListBox, &categoryModel, 28}, {&presetListBox, &presetModel, 30}};
    for (const auto& [list, model, rowHeight] : lists)
    {
        list->setModel(model);
        list->setRowHeight(rowHeight);
        list->setMultipleSelectionEnabled(false);
        list->setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
        list->setOutlineThickness(0);
        addAndMakeVisible(*list);
    }

    // The add buttons open the name field in mode 1 (bank) or 2 (category), the values
    // locationEditMode holds.
    const std::pair<juce::Button*, std::function<void()>> buttons[] = {
        {&closeButton, [this] { close(); }},
        {&darkModeButton, [this] { toggleDarkMode(); }},
        {&addBankButton, [this] { openLocationEditor(1); }},
        {&removeBankButton, [this] { removeSelectedBank(); }},
        {&importButton, [this] { choosePresetArchiveToImport(); }},
        {&exportButton, [this] { choosePresetArchiveToExport(); }},
        {&addCategoryButton, [this] { openLocationEditor(2); }},
        {&removeCategoryButton, [this] { removeSelectedCategory(); }},
        {&showInFolderButton, [this] { showPresetInFolder(); }},
        {&assignCategoryButton, [this] { showAssignCategoryMenu(); }},
        {&deletePresetButton, [this] { deleteSelectedPreset(); }},
    };
    for (const auto& [button, action] : buttons)
    {
        addAndMakeVisible(button);
        button->onClick = action;
    }
    closeButton.setTooltip(closeButton.getName());
    // The button flips its own state on a click, so toggleDarkMode reads the new mode from it.
    darkModeButton.setClickingTogglesState(true);

    // The search field stays; the bank or category name and the cell field show while they are being typed in.
    for (auto* field : {&searchEditor, &locationEditor, &metadataEditor})
    {
        field->setFont(juce::Font(12.0f));
        // The name field and the cell field select their whole text when focused, so typing
        // replaces it; the search field keeps its caret.
        field->setSelectAllWhenFocused(field != &searchEditor);
        field->addListener(this);
        // Added hidden; only the search field is made visible below.
        addChildComponent(field);
    }
    searchEditor.hidePlaceholderWhenFocused = true;
    searchEditor.placeholder = "Search";
    searchEditor.setVisible(true);

    // Questions and messages go through the shared dialogs, attached to this window; only this object calls them.
    messageHandler = [this](const juce::String& text) { Dialogs::message(*this, kMessageTitle, text, {}); };
    // The answer callback is handed over to a shared Answer object that the dialog's OK lambda
    // keeps alive.
    confirmHandler = [this](const juce::String& title, const juce::String& text, std::function<void(bool)> answer)
    {
        // Every question is answered once: true on OK, false when the box is cancelled or the window has gone.
        struct Answer
        {
            std::function<void(bool)> onAnswer;
            // Runs when the last owner goes, which is the dialog's lambda being destroyed; if OK
            // never took the callback, the question is answered false here.
            ~Answer()
            {
                if (onAnswer)
                    onAnswer(false);
            }
        };
        const std::shared_ptr<Answer> pending(new Answer{std::move(answer)});
        Dialogs::confirm(*this, title, text,
                         [pending]
                         {
                             // Taking the callback out before calling it means the destructor
                             // finds it empty and never answers a second time.
                             if (auto handler = std::exchange(pending->onAnswer, nullptr))
                                 handler(true);
                         });
    };

    // Comes last because it colours the labels, fields, buttons and lists set up above.
    applyPalette();
}

PresetBrowser::~PresetBrowser()
{
    // Listeners are removed first, so tearing down the fields sends no callbacks into a browser
    // that is half destroyed.
    for (auto* field : {&searchEditor, &locationEditor, &metadataEditor})
        field->removeListener(this);

    onPresetChosen = nullptr;
    // Detaches the models from their lists before the members are destroyed.
    for (auto* list : {&presetListBox, &categoryListBox, &bankListBox})
        list->setModel(nullptr);
}

//======================================================================================================================
// Opening and closing.

void PresetBrowser::setCurrentPresetFile(const juce::String& path)
{
    // Absolute paths go to the base's juce::File overload.
    if (juce::File::isAbsolutePath(path))
        return setCurrentPresetFile(juce::File(path));

    // The init preset lies in the factory bank; juce::File would read the bare name relative to the working folder.
    if (path == kInitPresetName)
        return setCurrentPresetFile(presetpaths::literalChild(
            presetpaths::literalChild(settings.getPresetsFolder(), factoryBankName), path + ".vtp"));

    // Other plain names have no file; the name without an extension still shows.
    currentPresetFile = juce::File();
    // For example "Bass.vtp" shows as "Bass". A name like ".vtp" leaves nothing before the dot, so
    // the whole text is kept.
    currentPresetName = path.upToLastOccurrenceOf(".", false, false);
    if (currentPresetName.isEmpty())
        currentPresetName = path;
}

void PresetBrowser::placePanel()
{
    const int w = getWidth(), h = getHeight();
    // Panel size is the preferred size capped at the window less 16 pixels, but never below the
    // minimum. Example: a 700 by 400 window gives 684 by 330, placed at x 8 and y 35.
    const int width = juce::jmax(kMinimumPanelWidth, juce::jmin(preferredPanelSize.x, w - 16));
    const int height = juce::jmax(kMinimumPanelHeight, juce::jmin(preferredPanelSize.y, h - 16));

    int x = (w - width) / 2, y = (h - height) / 2;
    // Example of a narrow window: at 300 wide the width stays 320, so centring gives x -10. Both
    // checks then move x to 8, and the panel overruns on the right instead of the left.
    if (w - width <= 15)
        x = kPanelMargin;
    if (width + x >= w - 7)
        x = juce::jmax(kPanelMargin, w - width - kPanelMargin);
    if (height + y >= h - 7)
        y = juce::jmax(kPanelMargin, h - height - kPanelMargin);

    panelOrigin = {x, y};
    panelBounds = {x, y, width, height};
}

void PresetBrowser::close()
{
    // A cell edit in progress is kept, not lost.
    commitMetadataEdit(true);

    // Fades only while visible and not yet transparent, so a repeated close does nothing.
    if (getAlpha() > 0.0f && isVisible())
        animator.fadeOut(this, kFadeMs);
}

void PresetBrowser::showPresetInFolder()
{
    // Ends any inline edit before acting, as every button does.
    finishInlineEdits();

    const auto index = getChosenPresetIndex();
    // Needs a chosen entry whose file still exists; no selection, or a file that has gone, both
    // show the message.
    if (index >= 0 && presets.getReference(index).file.existsAsFile())
        revealFile(presets.getReference(index).file);
    else
        showBrowserMessage("Select a preset first");
}

void PresetBrowser::setStatusText(const juce::String& text)
{
    // Keeps the base's own handling and mirrors the text into the title-row label.
    PresetLibrary::setStatusText(text);
    statusLabel.setText(text, juce::dontSendNotification);
}

//======================================================================================================================
// Palette.

void PresetBrowser::applyPalette()
{
    // Writes each palette entry through its member pointer; with darkMode set, panelColour becomes
    // 0xff17191e.
    for (const auto& [colour, light, dark] : kPalette)
        this->*colour = juce::Colour(darkMode ? dark : light);

    titleLabel.setColour(juce::Label::textColourId, titleColour);
    for (auto* label : {&statusLabel, &banksLabel, &categoriesLabel, &presetsLabel})
        label->setColour(juce::Label::textColourId, secondaryTextColour);

    // The cell field shows no placeholder.
    for (auto* field : {&searchEditor, &locationEditor})
        field->placeholderColour = secondaryTextColour.withAlpha(0.75f);

    for (auto* field : {&searchEditor, &locationEditor, &metadataEditor})
    {
        field->backgroundColour = fieldColour;
        field->outlineColour = fieldOutlineColour;
        field->focusedOutlineColour = accentColour;
        field->setColour(juce::TextEditor::textColourId, textColour);
        field->setColour(juce::TextEditor::highlightColourId, selectionColour);
        field->setColour(juce::TextEditor::highlightedTextColourId, textColour);
        field->setColour(juce::CaretComponent::caretColourId, textColour);
        // Colours of text already typed are fixed when it was inserted: re-apply them to the whole text.
        field->applyColourToAllText(textColour, true);
        field->repaint();
    }

    // A generic lambda because the close button has a different type from the icon buttons, so it
    // is styled on its own.
    const auto styleButton = [this](auto& button)
    {
        button.highlightColour = selectionColour;
        button.iconColour = secondaryTextColour;
        button.pressedIconColour = textColour;
        button.repaint();
    };
    styleButton(closeButton);
    for (auto* button :
         {&darkModeButton, &addBankButton, &removeBankButton, &importButton, &exportButton, &addCategoryButton,
          &removeCategoryButton, &assignCategoryButton, &deletePresetButton, &showInFolderButton})
        styleButton(*button);
    // No notification, so syncing the toggle from darkMode does not run its onClick again.
    darkModeButton.setToggleState(darkMode, juce::dontSendNotification);

    repaint();
    // The list rows paint with these colours, so each list is repainted as well.
    for (auto* list : {&bankListBox, &categoryListBox, &presetListBox})
        list->repaint();
}

void PresetBrowser::toggleDarkMode()
{
    // The button has already flipped, so its state is the new mode.
    darkMode = darkModeButton.getToggleState();
    applyPalette();

    // Reloads before writing, so the save starts from the stored settings rather than from the
    // copy read at construction.
    settings.loadMakerXml(true);
    settings.setMakerInt(kDarkModeKey, darkMode ? 1 : 0, false);
    settings.saveMakerXml();
}

//======================================================================================================================
// Layout and painting.

juce::Rectangle<int> PresetBrowser::getPanel() const
{
    // panelBounds stays empty until placePanel has run; until then the preferred size is drawn at
    // panelOrigin.
    if (panelBounds.getWidth() <= 0 || panelBounds.getHeight() <= 0)
        return {panelOrigin.x, panelOrigin.y, preferredPanelSize.x, preferredPanelSize.y};

    return panelBounds;
}

void PresetBrowser::resized()
{
    const auto panel = getPanel();

    // The title row is filled from the right: close button, dark mode toggle 28 pixels to its
    // left, then the 130-wide search field. Example: for a panel at x 0 and 760 wide, close is at
    // 728, the toggle at 700, search at 562, and the status label runs from 144 for 408 pixels.
    titleLabel.setBounds(panel.getX() + 14, panel.getY() + 9, 240, 24);
    const juce::Rectangle<int> close(panel.getRight() - 32, panel.getY() + 10, 22, 22);
    closeButton.setBounds(close);
    const auto toggle = close.withX(close.getX() - 28);
    darkModeButton.setBounds(toggle);
    searchEditor.setBounds(toggle.getX() - 138, panel.getY() + 11, 130, 20);
    const int statusLeft = titleLabel.getX() + 130;
    statusLabel.setBounds(statusLeft, panel.getY() + 11, juce::jmax(0, searchEditor.getX() - 10 - statusLeft), 20);

    // From the top: 14 inset, 44 title row, 24 label row and 24 header; the button row is taken
    // from the bottom. What is left is the list area.
    auto inner = panel.reduced(kPanelInset);
    inner.removeFromTop(kTitleRowHeight);
    auto labelRow = inner.removeFromTop(kLabelRowHeight);
    inner.removeFromTop(kHeaderHeight);
    auto buttonRow = inner.removeFromBottom(kButtonRowHeight);
    const int y0 = labelRow.getY();

    // Each column runs from the label row down to the bottom of the button row. Example: with a
    // 760-wide panel the inner width is 732, so the preset column gets 732 - 131 - 24 - 148 - 24 =
    // 405.
    auto columns = labelRow.withHeight(kLabelRowHeight + kHeaderHeight + inner.getHeight() + kButtonRowHeight);
    auto bankColumn = columns.removeFromLeft(kBankColumnWidth);
    columns.removeFromLeft(kColumnGap);
    auto categoryColumn = columns.removeFromLeft(kCategoryColumnWidth);
    columns.removeFromLeft(kColumnGap);
    auto presetColumn = columns;

    const auto labelBounds = [y0](juce::Rectangle<int> column, int reserved)
    { return juce::Rectangle<int>(column.getX(), y0, juce::jmax(0, column.getWidth() - reserved), kLabelRowHeight); };
    // Each caption leaves room for its icon buttons: 46 pixels covers two buttons at a 22 step
    // (42) plus 4, and 68 covers three (64) plus 4.
    banksLabel.setBounds(labelBounds(bankColumn, 46));
    categoriesLabel.setBounds(labelBounds(categoryColumn, 46));
    presetsLabel.setBounds(labelBounds(presetColumn, 68));

    const auto iconAt = [y0](int x) { return juce::Rectangle<int>(x, y0 + 1, kIconButtonSize, kIconButtonSize); };
    removeBankButton.setBounds(iconAt(bankColumn.getRight() - kIconButtonSize));
    addBankButton.setBounds(iconAt(removeBankButton.getX() - kIconButtonStep));
    removeCategoryButton.setBounds(iconAt(categoryColumn.getRight() - kIconButtonSize));
    addCategoryButton.setBounds(iconAt(removeCategoryButton.getX() - kIconButtonStep));
    deletePresetButton.setBounds(iconAt(presetColumn.getRight() - kIconButtonSize));
    assignCategoryButton.setBounds(iconAt(deletePresetButton.getX() - kIconButtonStep));
    showInFolderButton.setBounds(iconAt(assignCategoryButton.getX() - kIconButtonStep));

    // Import and export sit in the button row under the bank list, so that list stops 4 pixels
    // above the row while the other two lists reach its bottom.
    importButton.setBounds(addBankButton.getX(), buttonRow.getY() + 2, kIconButtonSize, kIconButtonSize);
    exportButton.setBounds(removeBankButton.getX(), buttonRow.getY() + 2, kIconButtonSize, kIconButtonSize);

    const int listTop = inner.getY();
    const int listBottom = buttonRow.getBottom();
    const auto listBounds = [listTop](juce::Rectangle<int> column, int bottom)
    { return juce::Rectangle<int>(column.getX(), listTop, column.getWidth(), juce::jmax(0, bottom - listTop)); };
    bankListBox.setBounds(listBounds(bankColumn, buttonRow.getY() - 4));
    categoryListBox.setBounds(listBounds(categoryColumn, listBottom));
    presetListBox.setBounds(listBounds(presetColumn, listBottom));

    // These use the caption, button and list bounds set above, so they must come after them.
    layOutLocationEditor();
    fitColumns();
}

void PresetBrowser::layOutLocationEditor()
{
    if (locationEditMode == 0)
        return;

    // Over the caption of the list it adds to, up to that list's add button.
    const auto& caption = locationEditMode == 1 ? banksLabel : categoriesLabel;
    // The field ends 4 pixels before the add button. If that point lies left of the caption, the
    // field is placed there with zero width.
    const int right = (locationEditMode == 1 ? addBankButton : addCategoryButton).getX() - 4;
    locationEditor.setBounds(juce::jmin(caption.getX(), right), caption.getY() + 1,
                             juce::jmax(0, right - caption.getX()), juce::jmax(0, caption.getHeight() - 2));
}

void PresetBrowser::paint(juce::Graphics& g)
{
    // The backdrop colour dims the whole window outside the panel.
    g.fillAll(backdropColour);

    const auto panelArea = getPanel();
    const auto panel = panelArea.toFloat();
    g.setColour(panelColour);
    g.fillRoundedRectangle(panel, kPanelCorner);
    g.setColour(panelOutlineColour);
    g.drawRoundedRectangle(panel, kPanelCorner, 1.0f);

    g.setColour(separatorColour);
    const auto titleRule = float(panelArea.getY() + kTitleSeparatorOffset);
    g.drawLine(panel.getX(), titleRule, panel.getRight(), titleRule);
    for (const auto* list : {&categoryListBox, &presetListBox})
    {
        const auto x = float(list->getX() - kColumnSeparatorOffset);
        // Each separator runs from the top of the header row down to the panel's bottom inset.
        g.drawLine(x, float(list->getY() - kHeaderHeight), x, float(panelArea.getBottom() - kPanelInset));
    }

    // The preset table header is drawn last, over the panel.
    paintColumnHeader(g);
}

//======================================================================================================================
// Mouse and keys.

juce::Rectangle<int> PresetBrowser::getHeaderBounds() const
{
    // The strip between the PRESETS caption and the preset list, exactly as wide as the list.
    return {presetListBox.getX(), presetsLabel.getBottom(), presetListBox.getWidth(), kHeaderHeight};
}

int PresetBrowser::dividerAt(juce::Point<int> position) const
{
    const auto header = getHeaderBounds();
    if (!header.contains(position))
        return -1;

    // Divider i lies on the left edge of column i + 1 and catches points within 4 pixels of that
    // edge, measured from the header's left side.
    for (int i = 0; i < 3; ++i)
        if (std::abs(position.x - header.getX() - columnLeft(i + 1)) <= kDividerGrabDistance)
            return i;
    return -1;
}

void PresetBrowser::mouseMove(const juce::MouseEvent& event)
{
    const bool onDivider = dividerAt(event.getEventRelativeTo(this).getPosition()) >= 0;
    setMouseCursor(onDivider ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void PresetBrowser::mouseDown(const juce::MouseEvent& event)
{
    const auto position = event.getEventRelativeTo(this).getPosition();

    // A press outside an open field applies its text. This runs before the checks below, so a sort
    // or a close never loses a typed cell or name.
    if (metadataEditor.isVisible() && !metadataEditor.getBounds().contains(position))
        commitMetadataEdit(true);
    if (locationEditor.isVisible() && !locationEditor.getBounds().contains(position))
        commitLocationEdit(true);

    if (const auto divider = dividerAt(position); divider >= 0)
    {
        commitMetadataEdit(true);
        dragDivider = divider;
        dragStartX = position.x;
        // Stores both neighbouring widths; a drag moves only the boundary between them.
        dragStartWidths = {columnWidths[(size_t)divider], columnWidths[(size_t)divider + 1]};
        setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
        return;
    }

    const auto header = getHeaderBounds();
    if (header.contains(position))
    {
        const int column = columnAt(position.x - header.getX());
        // The star column (-1) and the space right of AUTHOR (4) do not sort.
        if (column >= 0 && column <= presetAuthorColumn)
        {
            // A click on the sorted column reverses the order; another column sorts ascending.
            sortAscending = column != sortColumn || !sortAscending;
            sortColumn = column;
            refreshLists();
            return;
        }
    }

    // Presses inside the panel that reach this point do nothing; a press on the backdrop closes
    // the window.
    if (getPanel().contains(position))
        return;

    close();
}

void PresetBrowser::mouseDrag(const juce::MouseEvent& event)
{
    // Only a drag that started on a divider does anything.
    if (dragDivider < 0 || dragDivider > 2)
        return;

    const auto i = (size_t)dragDivider;
    const int total = dragStartWidths[0] + dragStartWidths[1];
    const int wanted = dragStartWidths[0] + (event.getEventRelativeTo(this).getPosition().x - dragStartX);
    // The pair keeps its total width, and each side keeps its minimum. Example: from 235 and 76
    // with a total of 311, a drag of +100 stops at 255 and 56, and a drag of -200 stops at 140 and
    // 171.
    const int width = wanted < minimumColumnWidths[i] ? minimumColumnWidths[i]
                                                      : juce::jmin(wanted, total - minimumColumnWidths[i + 1]);
    columnWidths[i] = width;
    columnWidths[i + 1] = total - width;

    // resized applies the new widths through fitColumns.
    resized();
    repaint();
    presetListBox.repaint();
}

void PresetBrowser::mouseUp(const juce::MouseEvent&)
{
    if (dragDivider == -1)
        return;

    dragDivider = -1;
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

bool PresetBrowser::keyPressed(const juce::KeyPress& key)
{
    // Other keys return false, so they go on to the parent.
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;

    close();
    return true;
}

void PresetBrowser::textEditorTextChanged(juce::TextEditor& editor)
{
    // Only the search field filters while typing; the other fields apply their text on Return,
    // Escape or focus loss.
    if (&editor != &searchEditor)
        return;

    searchText = searchEditor.getText();
    refreshLists();
}

void PresetBrowser::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    if (&editor == &metadataEditor)
        commitMetadataEdit(true);
    else if (&editor == &locationEditor)
        commitLocationEdit(true);
}

void PresetBrowser::textEditorEscapeKeyPressed(juce::TextEditor& editor)
{
    if (&editor == &metadataEditor)
        commitMetadataEdit(false);
    else if (&editor == &locationEditor)
        commitLocationEdit(false);
    else if (&editor == &searchEditor)
        searchEditor.setText({}, true);
}

void PresetBrowser::textEditorFocusLost(juce::TextEditor& editor)
{
    // Losing focus counts as Return, so a cell or name edit is applied; for the search field it
    // does nothing.
    textEditorReturnKeyPressed(editor);
}
} // namespace orvane
