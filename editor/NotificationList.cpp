/*
 * Builds the stack of notice rows. addEntry appends a row, places it below the last one, fills its
 * text and icon, and grows the list to fit. clear removes every row. Each row draws a rounded
 * highlight while hovered, its title and body inset from the edges, and a separator unless it is
 * the last row. A press on a row opens its link, if it has one.
 */
#include "editor/NotificationList.h"

#include "BinaryData.h"
#include "editor/UrlOpener.h"

namespace orvane
{
namespace
{
constexpr float kFontHeight = 14.0f;
constexpr juce::uint32 kTextColour = 0xff202020;
constexpr float kHoverCorner = 9.0f;
constexpr float kHoverBrighter = 0.08f;
constexpr float kHoverAlpha = 0.95f;
constexpr int kHoverInsetBottom = 6;
constexpr int kSeparatorFromBottom = 3;
const juce::Rectangle<int> kTextArea{26, 4, 30, 6}; // x, y, width and height taken from the row's
const juce::Rectangle<float> kIconArea{5.0f, 5.0f, 15.0f, 15.0f};
} // namespace

NotificationList::NotificationEntry::NotificationEntry() = default;

NotificationList::NotificationEntry::~NotificationEntry() = default;

const char* NotificationList::NotificationEntry::iconResourceFor(const juce::String& type)
{
    // The words are checked in this order, so a type holding both words gets the download icon,
    // and so does "Update" in any letter case.
    if (type.containsIgnoreCase(kUpdateType))
        return "download_svg";
    if (type.containsIgnoreCase(kEmptyNoticeType))
        return "mehblank_svg";
    return "newspaper_svg";
}

void NotificationList::NotificationEntry::setContent(const juce::String& title, const juce::String& text,
                                                     const juce::String& linkToOpen, const juce::String& type)
{
    // The typefaces of the look-and-feel the row draws with (the editor's embedded fonts).
    auto font = [this](int style)
    {
        const juce::Font request(kFontHeight, style);
        return juce::Font(getLookAndFeel().getTypefaceForFont(request)).withHeight(kFontHeight);
    };

    // Clearing first means a repeated call replaces the text rather than adding to it. The title
    // ends in a newline, so the body starts on its own line.
    content.clear();
    content.append(title + "\n", font(juce::Font::bold));
    content.append(text + "\n", font(juce::Font::plain));
    content.setJustification(juce::Justification::left);
    content.setColour(juce::Colour(kTextColour));
    content.setWordWrap(juce::AttributedString::byWord);

    link = linkToOpen;
    // A link of "#" counts as none, so such a row keeps the normal cursor and ignores presses.
    setMouseCursor(hasLink() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    int size = 0;
    const char* data = BinaryData::getNamedResource(iconResourceFor(type), size);
    // A missing resource leaves icon null, and the row shows no icon.
    icon = data != nullptr ? juce::Drawable::createFromImageData(data, static_cast<size_t>(size)) : nullptr;
    if (icon != nullptr)
    {
        addAndMakeVisible(*icon);
        icon->setTransformToFit(kIconArea, juce::RectanglePlacement::centred);
        icon->replaceColour(juce::Colours::black, juce::Colour(kTextColour));
        icon->setInterceptsMouseClicks(false, false);
    }
    repaint();
}

void NotificationList::NotificationEntry::paint(juce::Graphics& g)
{
    if (hover)
    {
        g.setColour(
            findColour(juce::PopupMenu::highlightedBackgroundColourId).brighter(kHoverBrighter).withAlpha(kHoverAlpha));
        // The highlight stops 6 px short of the bottom so that the separator, 3 px up, stays
        // outside it. In a 64 px row the highlight covers 0 to 58 and the line sits at 61.
        g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(getWidth()),
                               static_cast<float>(getHeight() - kHoverInsetBottom), kHoverCorner);
    }

    // In a 300 x 64 row the text box is x 26, y 4, 270 wide and 58 high.
    content.draw(g, juce::Rectangle<int>(kTextArea.getX(), kTextArea.getY(), getWidth() - kTextArea.getWidth(),
                                         getHeight() - kTextArea.getHeight())
                        .toFloat());

    if (!isLast)
    {
        const auto y = static_cast<float>(getHeight() - kSeparatorFromBottom);
        g.setColour(juce::Colour(kTextColour));
        g.drawLine(0.0f, y, static_cast<float>(getWidth()), y);
    }
}

void NotificationList::NotificationEntry::mouseEnter(const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void NotificationList::NotificationEntry::mouseExit(const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void NotificationList::NotificationEntry::mouseDown(const juce::MouseEvent&)
{
    if (hasLink())
        UrlOpener::open(juce::URL(link));
}

NotificationList::NotificationList() = default;

NotificationList::~NotificationList()
{
    // Rows are detached from the list before the vector deletes them.
    clear();
}

void NotificationList::clear()
{
    removeAllChildren();
    entries.clear();
}

void NotificationList::addEntry(const juce::String& title, const juce::String& text, const juce::String& link,
                                const juce::String& type)
{
    auto& entry = *entries.emplace_back(std::make_unique<NotificationEntry>());
    // The count taken after the append includes the new row. The third row goes at y 128, and the
    // list grows to 192 px.
    const int rows = getNumEntries();
    // The row is added before setContent, so the font lookup goes through the look-and-feel it
    // inherits from its parents.
    addAndMakeVisible(entry);
    entry.setBounds(0, (rows - 1) * kRowHeight, getWidth(), kRowHeight);
    entry.setContent(title, text, link, type);
    setSize(getWidth(), rows * kRowHeight);

    if (rows > 1)
    {
        // The previous row stops being last and repaints to draw its separator.
        entries[static_cast<size_t>(rows - 2)]->isLast = false;
        entries[static_cast<size_t>(rows - 2)]->repaint();
    }
}

NotificationList::NotificationEntry* NotificationList::getEntry(int index) const
{
    return juce::isPositiveAndBelow(index, getNumEntries()) ? entries[static_cast<size_t>(index)].get() : nullptr;
}
} // namespace orvane
