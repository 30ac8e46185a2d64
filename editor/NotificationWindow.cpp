/*
 * Lays out and draws the notices panel: a rounded box whose top-right corner hangs 24 px below an
 * anchor point, holding a viewport that scrolls the NotificationList. updatePosition sets the
 * anchor, toggle picks the height and scroll bars from the row count, and layOut recomputes the
 * box and sizes the list and each row to the current width. The whole component is shaded, and
 * presses on it count toward closing.
 */
#include "editor/NotificationWindow.h"

namespace orvane
{
namespace
{
constexpr int kDropBelowAnchor = 24;
constexpr int kViewportInset = 4;
constexpr int kViewportWidthLoss = 6, kViewportHeightLoss = 8;
constexpr int kListWidthLoss = 18;
constexpr int kShortHeight = 66, kTallHeight = 130; // one row, two rows or more
constexpr int kNarrowerWithoutScrollBar = -10;
constexpr int kRowsWithoutScrolling = 2;

constexpr float kShadeAlpha = 0.45f;
constexpr juce::uint32 kPanelColour = 0xffd2d2d2;
constexpr float kPanelAlpha = 0.95f;
constexpr float kPanelCorner = 9.0f;
constexpr float kOutlineDarker = 0.4f, kOutlineAlpha = 0.45f, kOutlineThickness = 1.0f;
} // namespace

NotificationWindow::NotificationWindow(int width)
    : panelWidth(width)
{
    setAlwaysOnTop(true);
    viewport.setViewedComponent(&list, false);
    viewport.setScrollBarThickness(kScrollBarThickness);
    addAndMakeVisible(viewport);
}

NotificationWindow::~NotificationWindow()
{
    fader.cancelAllAnimations(false);
    // list is declared after viewport, so it is destroyed first. Detaching it here stops the
    // viewport from pointing at it.
    viewport.setViewedComponent(nullptr, false);
}

void NotificationWindow::clear()
{
    list.clear();
    list.setSize(list.getWidth(), 0);
}

void NotificationWindow::addEntry(const juce::String& title, const juce::String& text, const juce::String& link,
                                  const juce::String& type)
{
    list.addEntry(title, text, link, type);
}

void NotificationWindow::updatePosition(int x, int y)
{
    anchorX = x;
    anchorY = y;
    layOut();
}

void NotificationWindow::resized()
{
    layOut();
}

void NotificationWindow::layOut()
{
    // With panelWidth 300 and anchor (900, 40), the box is at (600, 64) and the viewport at (604,
    // 68), 294 wide. The list is 282 wide, which leaves 12 px for the scroll bar.
    panelX = anchorX - panelWidth;
    panelY = anchorY + kDropBelowAnchor;
    viewport.setBounds(panelX + kViewportInset, panelY + kViewportInset, panelWidth - kViewportWidthLoss,
                       panelHeight - kViewportHeightLoss);
    viewport.setScrollBarThickness(kScrollBarThickness);
    list.setSize(panelWidth - kListWidthLoss, list.getNumEntries() * NotificationList::kRowHeight);
    for (int i = 0; i < list.getNumEntries(); ++i)
        list.getEntry(i)->setSize(list.getWidth(), NotificationList::kRowHeight);
}

void NotificationWindow::toggle(int clicksNeeded)
{
    const int rows = list.getNumEntries();
    const bool scrolls = rows > kRowsWithoutScrolling;

    // With zero or one row the box is 66 px high. With two rows it is 130 px high and drawn 10 px
    // narrower. With three or more it is 130 px high, at full width, with a vertical scroll bar.
    panelHeight = rows >= kRowsWithoutScrolling ? kTallHeight : kShortHeight;
    widthAdjust = scrolls ? 0 : kNarrowerWithoutScrollBar;
    viewport.setScrollBarsShown(scrolls, false, scrolls, false);
    viewport.setViewPosition(0, 0);

    layOut();
    repaint();
    fader.fadeIn(this, kFadeMs);
    clicksToClose = clicksNeeded;
    clickCount = 0;
}

void NotificationWindow::hide()
{
    // The fade runs only while the panel is visible, so repeated calls do not restart it.
    if (getAlpha() > 0.0f)
        fader.fadeOut(this, kFadeMs);
}

void NotificationWindow::mouseDown(const juce::MouseEvent&)
{
    // Presses on the viewport or its rows do not reach here. With clicksToClose at 0 or 1, the
    // first press on the shade closes the panel.
    if (++clickCount >= clicksToClose)
        hide();
}

juce::Rectangle<float> NotificationWindow::getPanelBounds() const
{
    // The half-pixel offsets put the 1 px outline on pixel centres. A 300 px panel without a
    // scroll bar gives a 289 px wide box.
    return {static_cast<float>(panelX) + 0.5f, static_cast<float>(panelY) + 0.5f,
            static_cast<float>(panelWidth + widthAdjust - 1), static_cast<float>(panelHeight - 1)};
}

void NotificationWindow::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha(kShadeAlpha));

    const auto box = getPanelBounds();
    g.setColour(juce::Colour(kPanelColour).withAlpha(kPanelAlpha));
    g.fillRoundedRectangle(box, kPanelCorner);
    g.setColour(juce::Colour(kPanelColour).darker(kOutlineDarker).withAlpha(kOutlineAlpha));
    g.drawRoundedRectangle(box, kPanelCorner, kOutlineThickness);
}
} // namespace orvane
