/*
 * Each list model reads the browser's state: bank and category rows come from bankList and
 * categoryList, while table rows map through filteredIndices to indices into presets via
 * presetIndexForRow, which gives -1 for anything out of range. Clicks change selectedBank,
 * selectedCategory or selectedRow and call refreshLists, which rebuilds the library lists and
 * selects rows again by name. Column geometry is one array of widths after a fixed star column;
 * columnLeft, columnAt, painting, the cell editor and the rating hit area all derive positions
 * from it. Ratings change in the entry while the pointer moves and are written by
 * writeEntryMetadata only when the gesture ends.
 */
#include "presets/PresetBrowser.h"

#include <numeric>

// The three lists of the preset browser: row painting, the table header with its sort arrow and column drag, column
// fitting, and what clicks, double clicks and the rating gesture do in the lists.

namespace orvane
{
namespace
{
const juce::Colour kFavouriteStarColour{0xffd49b28};
constexpr float kRowCorner = 5.0f;
constexpr float kHeaderCorner = 4.0f;
constexpr int kTextInset = 6;
// The count is right-aligned in this width, ending 10 px from the row's right edge.
constexpr int kCountWidth = 32;
constexpr int kCellEditorInset = 3;

// The favourite star: five points at radius 6, the first straight up, and the corners between them at radius 2.7.
juce::Path makeStar(juce::Point<float> centre)
{
    juce::Path star;
    star.addStar(centre, 5, 2.7f, 6.0f);
    return star;
}

void fillRowBackground(juce::Graphics& g, juce::Colour colour, int width, int height)
{
    g.setColour(colour);
    // Inset 1 px at the sides and 2 px at top and bottom so neighbouring rows stay apart.
    g.fillRoundedRectangle(1.0f, 2.0f, float(width - 2), float(height - 4), kRowCorner);
}

// A bank or category row: the selection, the name from textStart and the count at the right.
void paintLocationRow(juce::Graphics& g, const PresetBrowser& browser, const PresetListRow& item, int textStart,
                      bool bold, bool selected, int width, int height)
{
    if (selected)
        fillRowBackground(g, browser.selectionColour, width, height);

    g.setColour(selected ? browser.textColour : browser.listTextColour);
    g.setFont(juce::Font(13.0f, bold ? juce::Font::bold : juce::Font::plain));
    // The name leaves 35 px at the right for the count; jmax keeps the width at 0 on rows too
    // narrow.
    g.drawText(item.name, textStart, 0, juce::jmax(0, width - textStart - 35), height, juce::Justification::centredLeft,
               true);

    g.setColour(browser.secondaryTextColour);
    g.setFont(juce::Font(11.0f));
    g.drawText(juce::String(item.count), width - 42, 0, kCountWidth, height, juce::Justification::centredRight, false);
}
} // namespace

//======================================================================================================================
// Bank and category lists.

int PresetBrowser::BankModel::getNumRows()
{
    return browser.bankList.size();
}

void PresetBrowser::BankModel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto item = browser.bankList[row]; // an empty row when out of range
    const bool allPresets = item.name == allPresetsName, favourites = item.name == favoritesName;
    const bool special = allPresets || favourites;
    // The two special rows are always bold and start their text at 27 to leave room for their
    // icon.
    paintLocationRow(g, browser, item, special ? 27 : 9, selected || special, selected, width, height);

    // y0 centres a 12 px icon: a 28 px row gives y0 = 8, so the four 4 px squares of All Presets
    // sit at x 9 and 15, y 9 and 15.
    const float y0 = float((height - 12) / 2);
    if (allPresets)
    {
        g.setColour(selected ? browser.textColour : browser.accentColour);
        for (const auto& [x, y] : {std::pair{9.0f, 1.0f}, {15.0f, 1.0f}, {9.0f, 7.0f}, {15.0f, 7.0f}})
            g.fillRoundedRectangle(x, y0 + y, 4.0f, 4.0f, 1.0f);
    }
    else if (favourites)
    {
        g.setColour(kFavouriteStarColour);
        g.fillPath(makeStar({14.0f, y0 + 6.0f}));
    }
}

void PresetBrowser::BankModel::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    if (!juce::isPositiveAndBelow(row, browser.bankList.size()))
        return;

    // A new bank starts with no category, showing all of its presets.
    browser.selectedBank = browser.bankList[row].name;
    browser.selectedCategory.clear();
    browser.refreshLists();
}

int PresetBrowser::CategoryModel::getNumRows()
{
    return browser.categoryList.size();
}

void PresetBrowser::CategoryModel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    paintLocationRow(g, browser, browser.categoryList[row], 9, selected, selected, width, height);
}

void PresetBrowser::CategoryModel::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    if (!juce::isPositiveAndBelow(row, browser.categoryList.size()))
        return;

    // A second click on the selected category shows all categories of the bank again.
    const auto& name = browser.categoryList.getReference(row).name;
    browser.selectedCategory = browser.selectedCategory == name ? juce::String() : name;
    browser.refreshLists();
}

//======================================================================================================================
// Preset table.

int PresetBrowser::PresetModel::getNumRows()
{
    return browser.filteredIndices.size();
}

void PresetBrowser::PresetModel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    browser.paintPresetRow(row, g, width, height, selected);
}

juce::Component* PresetBrowser::PresetModel::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    if (auto* hit = dynamic_cast<PresetRatingHitComponent*>(existing))
    {
        hit->row = row;
        return hit;
    }

    // The list owns row components, so one of any other type is deleted here.
    delete existing;
    return new PresetRatingHitComponent(browser, row);
}

void PresetBrowser::PresetModel::listBoxItemClicked(int row, const juce::MouseEvent& event)
{
    const auto index = browser.presetIndexForRow(row);
    if (index < 0)
        return;

    const auto x = event.position.x;
    const int column = browser.columnAt(int(x));

    // The star column toggles the favourite.
    if (column < 0)
        return browser.setPresetFavorite(index, !browser.presets.getReference(index).favourite);

    if (column == presetRatingColumn)
    {
        // One click sets (or clears) the rating and writes it at once.
        browser.beginRatingGesture(row, x);
        return browser.endRatingGesture();
    }

    // Every other cell selects the row; NAME and the space right of AUTHOR also choose the preset.
    browser.selectPresetRow(row);
    // Column 4 is the space right of the last column.
    if ((column == presetNameColumn || column > presetAuthorColumn) && browser.onPresetChosen)
        browser.onPresetChosen();
}

void PresetBrowser::PresetModel::listBoxItemDoubleClicked(int row, const juce::MouseEvent& event)
{
    const int column = browser.columnAt(int(event.position.x));
    // Only the three text columns can be edited; the star and rating columns are handled by single
    // clicks.
    if (browser.presetIndexForRow(row) >= 0 &&
        (column == presetNameColumn || column == presetTagsColumn || column == presetAuthorColumn))
        browser.openMetadataEditor(row, column);
}

int PresetBrowser::presetIndexForRow(int row) const
{
    // Both checks are needed: the row must be in the filtered view and its stored index still in
    // presets, since filteredIndices can lag behind a rebuilt list.
    if (!juce::isPositiveAndBelow(row, filteredIndices.size()))
        return -1;

    const auto index = filteredIndices[row];
    return juce::isPositiveAndBelow(index, presets.size()) ? index : -1;
}

void PresetBrowser::paintPresetRow(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // Rows outside the view are not painted at all, not even their background.
    if (!juce::isPositiveAndBelow(row, filteredIndices.size()))
        return;

    const auto index = presetIndexForRow(row);
    const auto entry = presets[index]; // an empty entry for -1

    if (selected)
        fillRowBackground(g, selectionColour, width, height);
    else if (row % 2 == 1)
        fillRowBackground(g, stripeColour, width, height);

    // Non-favourites, and a row without an entry, show only the star's outline.
    const auto star = makeStar({14.0f, 14.0f});
    if (index >= 0 && entry.favourite)
    {
        g.setColour(kFavouriteStarColour);
        g.fillPath(star);
    }
    else
    {
        g.setColour(secondaryTextColour);
        g.strokePath(star, juce::PathStrokeType(1.3f));
    }

    const auto textBox = [this, height](int column)
    {
        // Text sits 6 px inside each column and loses 6 px at the right too.
        return juce::Rectangle<int>(columnLeft(column) + kTextInset, 0,
                                    juce::jmax(0, columnWidths[(size_t)column] - 12), height);
    };
    g.setColour(textColour);
    g.setFont(juce::Font(13.0f, selected ? juce::Font::bold : juce::Font::plain));
    g.drawText(entry.name, textBox(presetNameColumn), juce::Justification::centredLeft, true);

    // The rating is clamped to 0..5 dots.
    paintRatingDots(g, {getStarsLeft(), float(height / 2) - 2.5f}, juce::jlimit(0, 5, entry.rating), textColour,
                    secondaryTextColour, 0.0f);

    g.setColour(textColour);
    g.setFont(juce::Font(12.0f));
    g.drawText(entry.tags, textBox(presetTagsColumn), juce::Justification::centredLeft, true);
    g.drawText(entry.author, textBox(presetAuthorColumn), juce::Justification::centredLeft, true);
}

void PresetBrowser::paintColumnHeader(juce::Graphics& g)
{
    const auto header = getHeaderBounds();
    const int left = header.getX(), top = header.getY();

    g.setColour(headerColour);
    // A 22 px band from one pixel below the header's top.
    g.fillRoundedRectangle(float(left), float(top + 1), float(juce::jmax(0, header.getWidth())), 22.0f, kHeaderCorner);

    static const char* const titles[] = {"NAME", "RATING", "TAGS", "AUTHOR"};
    for (int i = 0; i < 4; ++i)
    {
        const int x = left + columnLeft(i), width = columnWidths[(size_t)i];
        int textWidth = juce::jmax(0, width - 12);
        // The sort column's title gives up as much as 14 px for the arrow.
        if (i == sortColumn)
            textWidth -= juce::jmin(textWidth, 14);

        g.setColour(secondaryTextColour);
        g.setFont(juce::Font(10.0f, juce::Font::bold));
        g.drawText(titles[i], x + kTextInset, top, textWidth, kHeaderHeight, juce::Justification::centredLeft, true);

        if (i == sortColumn)
        {
            // The arrow lies in the last 14 px before a 5 px margin: for a 100 px column t = 95, u
            // = 14 and cx = x + 88.
            const int t = width - juce::jmin(width, 5);
            const int u = juce::jmin(t, 14);
            const auto cx = float(x + t - u + 4) + float(juce::jmax(0, u - 8)) / 2.0f;
            const auto cy = float(top + 12);
            // Ascending starts the stroke below the centre and peaks above it, so the arrow points
            // up.
            const auto dy = sortAscending ? 2.1f : -2.1f;

            juce::Path arrow;
            arrow.startNewSubPath(cx - 3.2f, cy + dy);
            arrow.lineTo(cx, cy - dy);
            arrow.lineTo(cx + 3.2f, cy + dy);
            g.setColour(textColour.withAlpha(0.72f));
            g.strokePath(arrow,
                         juce::PathStrokeType(1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        // Separators follow the first three columns only.
        if (i < 3)
        {
            g.setColour(separatorColour);
            g.drawLine(float(x + width), float(top + 4), float(x + width), float(top + 20));
        }
    }
}

void PresetBrowser::fitColumns()
{
    const int listWidth = presetListBox.getWidth();
    // Nothing is fitted until the list is wider than the star column.
    if (listWidth <= kStarColumnWidth)
        return;

    const int available = listWidth - kStarColumnWidth;
    const int minimumSum = std::accumulate(minimumColumnWidths.begin(), minimumColumnWidths.end(), 0);

    if (available < minimumSum)
    {
        // Too narrow for the minimums: every column takes its minimum and the total overflows the
        // list.
        columnWidths = minimumColumnWidths;
        return;
    }

    int sum = std::accumulate(columnWidths.begin(), columnWidths.end(), 0);
    if (available > sum)
    {
        // Spare width all goes to NAME: 300 available against 280 in use widens NAME by 20.
        columnWidths[presetNameColumn] += available - sum;
        return;
    }

    // Give up a pixel at a time, round after round, in the order NAME, TAGS, AUTHOR, RATING.
    static constexpr std::array<size_t, 4> order{presetNameColumn, presetTagsColumn, presetAuthorColumn,
                                                 presetRatingColumn};
    // Each round takes at most one pixel from each column above its minimum: with 3 px to lose,
    // NAME, TAGS and AUTHOR each give one. Because available is at least the sum of minimums here,
    // some column can always still shrink, so the loop ends.
    while (sum > available)
        for (const auto column : order)
            if (sum > available && columnWidths[column] > minimumColumnWidths[column])
            {
                --columnWidths[column];
                --sum;
            }
}

int PresetBrowser::columnAt(int x) const
{
    // -1 is the star column, 0 to 3 the columns, 4 the space right of AUTHOR.
    if (x < kStarColumnWidth)
        return -1;

    for (int column = 0; column < 4; ++column)
        if (x < columnLeft(column + 1))
            return column;
    return 4;
}

int PresetBrowser::columnLeft(int column) const
{
    // columnLeft(0) is the star column's width and columnLeft(4) the right edge of AUTHOR.
    return kStarColumnWidth + std::accumulate(columnWidths.begin(), columnWidths.begin() + column, 0);
}

float PresetBrowser::getStarsLeft() const
{
    // One pixel more when the rating column's text width exceeds 45.
    return float(columnLeft(presetRatingColumn) + kTextInset + (juce::jmax(0, columnWidths[1] - 12) > 45 ? 1 : 0));
}

//======================================================================================================================
// Lists.

void PresetBrowser::refreshLists()
{
    // The library rebuilds its lists first; then each list box reads its new row count.
    PresetLibrary::refreshLists();

    for (auto* list : {&bankListBox, &categoryListBox, &presetListBox})
        list->updateContent();

    // Rows can move in a rebuild, so selection follows the name; a name no longer listed clears
    // the selection.
    const auto selectByName = [](juce::ListBox& list, const juce::Array<PresetListRow>& rows, const juce::String& name)
    {
        for (int row = 0; row < rows.size(); ++row)
            if (rows.getReference(row).name == name)
                return list.selectRow(row);
        list.deselectAllRows();
    };
    selectByName(bankListBox, bankList, selectedBank);
    selectByName(categoryListBox, categoryList, selectedCategory);

    // selectedRow is a row number and is applied again as it stands.
    if (selectedRow >= 0)
        presetListBox.selectRow(selectedRow);
    else
        presetListBox.deselectAllRows();

    repaint();
}

void PresetBrowser::handleAsyncUpdate()
{
    PresetLibrary::handleAsyncUpdate();

    // "Checking presets..." stays up while an unchanged library is being confirmed.
    if (isScanReady)
        setStatusText(presetpaths::countOf(presets.size(), "preset", "presets"));
    else if (!scanCacheValid)
        setStatusText(juce::String(presets.size()) + " found...");
}

void PresetBrowser::selectPresetRow(int row)
{
    const auto index = presetIndexForRow(row);
    if (index < 0)
        return;

    const auto& entry = presets.getReference(index);
    // Selecting a row also makes its preset the current one by file and name.
    currentPresetFile = entry.file;
    currentPresetName = entry.name;
    selectedRow = row;
    presetListBox.selectRow(row);
}

//======================================================================================================================
// Cell editing in the preset table.

void PresetBrowser::openMetadataEditor(int row, int column)
{
    // Any other open cell edit is saved before this one opens.
    commitMetadataEdit(true);

    const auto index = presetIndexForRow(row);
    if (index < 0)
        return;

    if (!presets.getReference(index).editable)
        return showBrowserMessage("Factory presets cannot be edited");

    metadataEditIndex = index;
    metadataEditColumn = column;

    const auto rowBounds = presetListBox.getRowPosition(row, true);
    // The editor lives in browser coordinates: the list's position plus the column's left and a 3
    // px inset, 4 px down from the row's top and 8 px shorter.
    const int x = presetListBox.getX() + columnLeft(column) + kCellEditorInset;

    metadataEditor.setBounds(x, presetListBox.getY() + rowBounds.getY() + 4,
                             juce::jmax(0, columnWidths[(size_t)column] - 6), juce::jmax(0, rowBounds.getHeight() - 8));

    const auto& entry = presets.getReference(index);
    // 0 lifts any length limit, so names, tags and authors accept any text.
    metadataEditor.setInputRestrictions(0);
    metadataEditor.setText(column == presetNameColumn   ? entry.name
                           : column == presetTagsColumn ? entry.tags
                                                        : entry.author,
                           false);
    metadataEditor.setVisible(true);
    metadataEditor.toFront(false);
    if (isShowing())
        metadataEditor.grabKeyboardFocus();
    metadataEditor.selectAll();
}

//======================================================================================================================
// The rating gesture: the entry's rating follows the pointer; the file is written once, at the release.

void PresetBrowser::beginRatingGesture(int row, float x)
{
    const auto index = presetIndexForRow(row);
    if (index < 0)
        return;

    if (!presets.getReference(index).editable)
        return showBrowserMessage("Factory presets cannot be edited");

    // The gesture is marked open before the commits below run.
    pendingRatingRow = row;
    pendingRatingChanged = false;
    commitMetadataEdit(true);
    commitLocationEdit(true);

    // Either commit may have rescanned or refreshed: find the row's entry again.
    const auto current = presetIndexForRow(row);
    if (current < 0)
    {
        pendingRatingRow = -1;
        return;
    }
    selectPresetRow(row);

    // A press on the rating shown clears it; a press left of the dots on an unrated entry changes nothing, and the
    // gesture stays open so that a drag can still set a rating.
    const auto picked = ratingOfDotsAt(x, getStarsLeft());
    // A different dot sets that rating; equal to the current rating, it sets 0.
    setPendingRating(current, picked == presets.getReference(current).rating ? 0 : picked);
}

void PresetBrowser::dragRatingGesture(float x)
{
    // With no open gesture pendingRatingRow is -1 and this returns.
    const auto index = presetIndexForRow(pendingRatingRow);
    if (index < 0)
        return;

    commitMetadataEdit(true);
    commitLocationEdit(true);
    selectPresetRow(pendingRatingRow);

    if (!presets.getReference(index).editable)
        return showBrowserMessage("Factory presets cannot be edited");

    setPendingRating(index, ratingOfDotsAt(x, getStarsLeft()));
}

void PresetBrowser::setPendingRating(int index, int rating)
{
    auto& entry = presets.getReference(index);
    // An unchanged rating leaves the flag alone, so a press that changes nothing writes nothing.
    if (rating == entry.rating)
        return;

    entry.rating = rating;
    pendingRatingChanged = true;
    presetListBox.repaintRow(pendingRatingRow);
}

void PresetBrowser::endRatingGesture()
{
    // Both fields are reset first, so a repeated release does nothing.
    const auto row = std::exchange(pendingRatingRow, -1);
    const auto changed = std::exchange(pendingRatingChanged, false);

    if (row < 0 || !changed)
        return;

    const auto index = presetIndexForRow(row);
    // The entry is gone, so the lists are rebuilt from the library instead of writing.
    if (index < 0)
        return refreshLists();

    // A failed write leaves the new rating in the table until the next rescan and is shown like every failure.
    showIfFailed(writeEntryMetadata(index));
}

bool PresetBrowser::PresetRatingHitComponent::hitTest(int x, int)
{
    // Only the rating column of a row in the view claims the mouse; clicks elsewhere pass through
    // to the list.
    return juce::isPositiveAndBelow(row, browser.filteredIndices.size()) &&
           x >= browser.columnLeft(presetRatingColumn) && x < browser.columnLeft(presetTagsColumn);
}

void PresetBrowser::PresetRatingHitComponent::mouseDown(const juce::MouseEvent& event)
{
    browser.beginRatingGesture(row, event.position.x);
}

void PresetBrowser::PresetRatingHitComponent::mouseDrag(const juce::MouseEvent& event)
{
    browser.dragRatingGesture(event.position.x);
}

void PresetBrowser::PresetRatingHitComponent::mouseUp(const juce::MouseEvent&)
{
    browser.endRatingGesture();
}
} // namespace orvane
