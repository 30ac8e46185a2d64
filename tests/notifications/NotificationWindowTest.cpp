/*
 * Tests NotificationWindow layout, row separators, link clicks, dismissal by the dimmed area and
 * icon choice. The fixture sizes the panel to the 1100 x 715 window, anchors it, and sends opened
 * links into a string list through UrlOpener's handler, which the destructor clears again. fill
 * replaces the rows with numbered entries; paintRow renders a single row into an image for pixel
 * checks. A separate screenshot test paints the panel over a snapshot of the editor at three
 * scales.
 */
#include "editor/NotificationWindow.h"
#include "editor/EditorTestSupport.h"
#include "editor/UrlOpener.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using orvane::NotificationList;
using orvane::NotificationWindow;

constexpr int kWindowWidth = 1100, kWindowHeight = 715;
constexpr int kAnchorX = 1024, kAnchorY = 15; // the bell's position plus (19, 3)
// The separator colour the pixel check expects.
constexpr juce::uint32 kSeparatorColour = 0xff202020;

// A panel over a 1100 x 715 window, links opened into a log instead of a browser.
class NotificationPanel : public ::testing::Test
{
protected:
    NotificationPanel()
    {
        panel.setSize(kWindowWidth, kWindowHeight);
        panel.updatePosition(kAnchorX, kAnchorY);
        // The handler captures this, so the destructor removes it before the fixture goes away.
        orvane::UrlOpener::setHandler([this](const juce::URL& url) { opened.add(url.toString(true)); });
    }

    ~NotificationPanel() override { orvane::UrlOpener::setHandler(nullptr); }

    void fill(int rows)
    {
        panel.clear();
        for (int i = 0; i < rows; ++i)
            panel.addEntry("Title " + juce::String(i + 1), "Body text of notice " + juce::String(i + 1),
                           "https://example.org/" + juce::String(i + 1), "update");
    }

    static juce::Image paintRow(NotificationList::NotificationEntry& row)
    {
        juce::Image image(juce::Image::ARGB, row.getWidth(), row.getHeight(), true);
        juce::Graphics g(image);
        row.paintEntireComponent(g, true);
        return image;
    }

    NotificationWindow panel{300};
    juce::StringArray opened;
};

TEST_F(NotificationPanel, BoxHangsBelowTheAnchorAndGrowsWithItsRows)
{
    struct Case
    {
        int rows;
        float width, height;
        bool scrollBar;
    };
    // One row gives a 65-pixel box and two rows a 129-pixel box. From three rows on, the height
    // stays at 129, a vertical scroll bar appears and the box grows from 289 to 299 wide.
    const Case cases[] = {
        {1, 289.0f, 65.0f, false}, {2, 289.0f, 129.0f, false}, {3, 299.0f, 129.0f, true}, {6, 299.0f, 129.0f, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rows);
        fill(c.rows);
        panel.toggle(1);

        const auto box = panel.getPanelBounds();
        // The box's left edge sits 299.5 to the left of the anchor and its top 24.5 below it,
        // whatever the row count.
        EXPECT_FLOAT_EQ(box.getX(), kAnchorX - 299.5f);
        EXPECT_FLOAT_EQ(box.getY(), kAnchorY + 24.5f);
        EXPECT_FLOAT_EQ(box.getWidth(), c.width);
        EXPECT_FLOAT_EQ(box.getHeight(), c.height);
        EXPECT_EQ(panel.getViewport().getVerticalScrollBar().isVisible(), c.scrollBar);
        EXPECT_FALSE(panel.getViewport().getHorizontalScrollBar().isVisible());

        // Rows of 64 px, as wide as the list (the panel's width less 18).
        for (int i = 0; i < c.rows; ++i)
            EXPECT_EQ(panel.getEntry(i)->getBounds(), juce::Rectangle<int>(0, i * 64, 282, 64));
    }
}

TEST_F(NotificationPanel, OnlyTheLastRowHasNoSeparator)
{
    auto separatorDrawn = [](NotificationList::NotificationEntry& row)
    {
        // A 1 px line on y = height - 3 covers half of each pixel row around it.
        const auto image = paintRow(row);
        // The line must show in both pixel rows, with alpha of at least 100 and each colour
        // channel within 2 of the separator colour.
        for (int y : {row.getHeight() - 4, row.getHeight() - 3})
        {
            const auto pixel = image.getPixelAt(row.getWidth() / 2, y);
            const juce::Colour line(kSeparatorColour);
            if (pixel.getAlpha() < 100 || std::abs(pixel.getRed() - line.getRed()) > 2 ||
                std::abs(pixel.getGreen() - line.getGreen()) > 2 || std::abs(pixel.getBlue() - line.getBlue()) > 2)
                return false;
        }
        return true;
    };

    fill(1);
    auto* first = panel.getEntry(0);
    EXPECT_TRUE(first->isLast);
    EXPECT_FALSE(separatorDrawn(*first));

    // Adding a row takes the last-row flag away from the previous last row, so its separator
    // appears.
    panel.addEntry("Second", "Another notice", "#", "news");
    EXPECT_FALSE(first->isLast);
    EXPECT_TRUE(separatorDrawn(*first));
    EXPECT_TRUE(panel.getEntry(1)->isLast);
    EXPECT_FALSE(separatorDrawn(*panel.getEntry(1)));
}

TEST_F(NotificationPanel, RowsWithALinkOpenItAndRowsWithoutDoNothing)
{
    panel.clear();
    panel.addEntry("Linked", "Opens a page", "https://example.org/account?source=panel", "update");
    // A "#" link and an empty link both count as no link: a normal cursor, and a click opens
    // nothing.
    panel.addEntry("Hash", "No page", "#", "nonews");
    panel.addEntry("Empty", "No page either", {}, "news");
    panel.toggle(1);
    kav41test::pumpMessages(100);

    auto click = [this](int row)
    {
        auto* entry = panel.getEntry(row);
        // The press lands at (40, 20), inside the row.
        entry->mouseDown(kav41test::mouseEventAt(*entry, {40.0f, 20.0f}, {40.0f, 20.0f}));
    };

    EXPECT_EQ(panel.getEntry(0)->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ(panel.getEntry(1)->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    EXPECT_EQ(panel.getEntry(2)->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));

    click(1);
    click(2);
    EXPECT_TRUE(opened.isEmpty());

    click(0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], "https://example.org/account?source=panel");
    kav41test::pumpMessages(100);
    EXPECT_TRUE(panel.isVisible()); // a row's click leaves the panel open
}

// JUCE hands a click to the component under it: a row inside the box, the panel itself on the dimmed area.
TEST_F(NotificationPanel, AClickOnTheDimmedAreaClosesItAndOneInARowDoesNot)
{
    fill(2);
    EXPECT_FALSE(panel.isVisible());
    panel.toggle(1);
    kav41test::pumpMessages(100);
    ASSERT_TRUE(panel.isVisible());
    EXPECT_FLOAT_EQ(panel.getAlpha(), 1.0f);

    // The centre of the box must hit a row or one of its children, not the panel behind it.
    const auto inRow = panel.getPanelBounds().getCentre().toInt();
    auto* hit = panel.getComponentAt(inRow);
    ASSERT_NE(hit, &panel);
    EXPECT_TRUE(panel.getEntry(0)->isParentOf(hit) || hit == panel.getEntry(0) || hit == panel.getEntry(1) ||
                panel.getEntry(1)->isParentOf(hit));

    // (200, 400) lies outside the box, on the dimmed area, which belongs to the panel itself.
    const juce::Point<int> onShade{200, 400};
    ASSERT_EQ(panel.getComponentAt(onShade), &panel);
    panel.mouseDown(kav41test::mouseEventAt(panel, onShade.toFloat(), onShade.toFloat()));
    kav41test::pumpMessages(150);
    EXPECT_FALSE(panel.isVisible());

    // Reopened, it may ask for two clicks.
    panel.toggle(2);
    kav41test::pumpMessages(100);
    panel.mouseDown(kav41test::mouseEventAt(panel, onShade.toFloat(), onShade.toFloat()));
    kav41test::pumpMessages(100);
    EXPECT_TRUE(panel.isVisible());
    panel.mouseDown(kav41test::mouseEventAt(panel, onShade.toFloat(), onShade.toFloat()));
    kav41test::pumpMessages(150);
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(NotificationPanel, TheTypeChoosesTheIcon)
{
    struct Case
    {
        const char* type;
        const char* resource;
    };
    // From these cases: letter case does not matter, "update" wins when it appears with "nonews",
    // and the other types here, including the empty one, get the newspaper icon.
    const Case cases[] = {
        {"update", "download_svg"}, {"Update unread", "download_svg"}, {"nonews", "mehblank_svg"},
        {"NoNews", "mehblank_svg"}, {"update nonews", "download_svg"}, {"announcement", "newspaper_svg"},
        {"", "newspaper_svg"}};
    for (const auto& c : cases)
        EXPECT_STREQ(NotificationList::NotificationEntry::iconResourceFor(c.type), c.resource) << c.type;

    fill(1);
    auto* icon = panel.getEntry(0)->getIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    const auto iconArea = icon->getBoundsInParent();
    // The icon must fit within the 17 x 17 square at (4, 4).
    EXPECT_TRUE(juce::Rectangle<int>(4, 4, 17, 17).contains(iconArea)) << iconArea.toString();
}

TEST_F(NotificationPanel, ClearRemovesEveryRow)
{
    fill(3);
    panel.clear();
    EXPECT_EQ(panel.getNumEntries(), 0);
    panel.addEntry("Only", "One row again", "#", "nonews");
    EXPECT_EQ(panel.getNumEntries(), 1);
    EXPECT_TRUE(panel.getEntry(0)->isLast);
    // The one remaining row is the last row and sits at the top.
    EXPECT_EQ(panel.getEntry(0)->getY(), 0);
}

// The panel over the editor, written to the build folder at three scales.
class NotificationPanelScreenshot : public kav41test::EditorTest
{
};

TEST_F(NotificationPanelScreenshot, PanelOverTheEditor)
{
    KV41Processor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto& window = dynamic_cast<KV41Editor&>(*editor).getWindow();
    // The editor window is painted once and used as a still backdrop behind the panel.
    const auto backdrop = kav41test::paintComponent(window);

    struct Backdrop : juce::Component
    {
        juce::Image image;
        void paint(juce::Graphics& g) override { g.drawImageAt(image, 0, 0); }
    } parent;
    parent.image = backdrop;
    parent.setSize(kWindowWidth, kWindowHeight);

    NotificationWindow panel(300);
    // The panel uses the processor's look-and-feel and is reset to nullptr at the end, so it no
    // longer refers to it.
    panel.setLookAndFeel(processor.lookAndFeel.get());
    parent.addChildComponent(panel);
    panel.setSize(kWindowWidth, kWindowHeight);
    panel.updatePosition(kAnchorX, kAnchorY);

    struct Shot
    {
        int rows;
        const char* name;
    };
    for (const auto& shot : {Shot{1, "one"}, Shot{2, "two"}, Shot{3, "three"}})
    {
        panel.clear();
        if (shot.rows == 1)
            panel.addEntry("No new notifications", "You are up to date.", "#", NotificationList::kEmptyNoticeType);
        else
        {
            panel.addEntry("New Version Available: v.1.2.0", "Log in to your account to download the new version.",
                           "https://example.org/", "update unread");
            for (int i = 1; i < shot.rows; ++i)
                panel.addEntry("Studio news " + juce::String(i), "A longer body text that needs to wrap onto a line.",
                               "https://example.org/news", "news");
        }
        panel.toggle(1);
        // In the three-row shot, the first row is hovered, so the hover look is captured.
        if (shot.rows == 3)
            panel.getEntry(0)->mouseEnter(kav41test::mouseEventAt(*panel.getEntry(0), {}, {}));
        kav41test::pumpMessages(120);

        for (float scale : {0.5f, 1.0f, 2.0f})
        {
            const auto image = parent.createComponentSnapshot(parent.getLocalBounds(), true, scale);
            // The snapshot scales with the factor; for example, 550 pixels wide at 0.5.
            EXPECT_EQ(image.getWidth(), juce::roundToInt(kWindowWidth * scale));
            kav41test::writeScreenshot(image,
                                       juce::String("notifications-") + shot.name + "-" + juce::String(scale, 1));
        }
    }
    panel.setLookAndFeel(nullptr);
}
} // namespace
