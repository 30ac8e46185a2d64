#include "standalone/TickListBox.h"

namespace orvane
{
namespace
{
constexpr float kTickBoxSizeOfRow = 0.75f;
constexpr float kNameFontSizeOfRow = 0.6f;
constexpr float kEmptyTextFontSizeOfRow = 0.5f;
constexpr float kUntickedTextAlpha = 0.6f;
constexpr int kNameGap = 5;

// The row name in the list's text colour (dimmed when not ticked), 0.6 of the row height, centred-left, one line.
void drawTextLayout(juce::Graphics& g, juce::Component& list, const juce::String& text, juce::Rectangle<int> bounds,
                    bool ticked)
{
    const auto colour =
        list.findColour(juce::ListBox::textColourId, true).withMultipliedAlpha(ticked ? 1.0f : kUntickedTextAlpha);

    juce::AttributedString attributed;
    attributed.append(text, juce::Font(kNameFontSizeOfRow * (float)bounds.getHeight()), colour);
    attributed.setJustification(juce::Justification::centredLeft);
    attributed.setWordWrap(juce::AttributedString::none);

    juce::TextLayout layout;
    layout.createLayout(attributed, (float)bounds.getWidth(), (float)bounds.getHeight());
    layout.draw(g, bounds.toFloat());
}
} // namespace

TickListBox::TickListBox(const juce::String& noItemsText)
    : juce::ListBox({}, nullptr)
    , noItemsMessage(noItemsText)
{
}

TickListBox::~TickListBox() = default;

void TickListBox::becomeOwnModel()
{
    setModel(this);
    setOutlineThickness(1);
}

// The tick column ends at x = row height: a tick box 0.75 of the row high against its end, then the name.
void TickListBox::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (!juce::isPositiveAndBelow(row, getNumRows()))
        return;

    fillRowBackground(g, rowIsSelected);

    const bool ticked = isRowTicked(row);
    const int x = getRowHeight();
    const float tickSize = kTickBoxSizeOfRow * (float)height;
    getLookAndFeel().drawTickBox(g, *this, (float)x - tickSize, ((float)height - tickSize) * 0.5f, tickSize, tickSize,
                                 ticked, true, true, false);
    drawTextLayout(g, *this, getRowName(row), {x + kNameGap, 0, width - x - kNameGap, height}, ticked);
}

void TickListBox::listBoxItemClicked(int row, const juce::MouseEvent& e)
{
    selectRow(row);
    if (e.x < getRowHeight())
        flipEnablement(row);
}

void TickListBox::listBoxItemDoubleClicked(int row, const juce::MouseEvent&)
{
    flipEnablement(row);
}

void TickListBox::returnKeyPressed(int row)
{
    flipEnablement(row);
}

void TickListBox::flipEnablement(int row)
{
    if (juce::isPositiveAndBelow(row, getNumRows()))
        flipRow(row);
}

// Over the children: an opaque list's viewport covers whatever the list itself paints.
void TickListBox::paintOverChildren(juce::Graphics& g)
{
    juce::ListBox::paintOverChildren(g);
    if (getNumRows() > 0)
        return;

    g.setColour(juce::Colours::grey);
    g.setFont(kEmptyTextFontSizeOfRow * (float)getRowHeight());
    g.drawText(noItemsMessage, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
}
} // namespace orvane
