/*
 * Tests small controls one at a time, with made-up mouse events and offscreen renders. A label
 * runs its handlers on a press and shows a hand only when it has them. A bubble hides and notifies
 * listeners when clicked while visible. Boxes draw their shadow one row below the outline. A badge
 * draws only positive counts, and the loading overlay cycles its dots and draws a translucent veil
 * with a frame.
 */
#include "WidgetTestSupport.h"

#include "widgets/LoadingOverlay.h"
#include "widgets/OrvaneBubble.h"
#include "widgets/OrvaneLabel.h"
#include "widgets/OrvaneTopBox.h"
#include "widgets/OrvaneTopNotificationAmount.h"
#include "widgets/RoundedBox.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

namespace
{
using widgettest::makeMouseEvent;
using widgettest::renderComponent;

TEST(OrvaneLabel, ClickRunsTheHandlerAndShowsAHand)
{
    OrvaneLabel plain("caption", "Ensemble");
    // A label without handlers keeps the default cursor, and a press on it must be handled with
    // nothing to call.
    plain.mouseEnter(makeMouseEvent(plain, {1.0f, 1.0f}, {}));
    EXPECT_EQ(plain.getMouseCursor(), juce::MouseCursor());
    plain.mouseDown(makeMouseEvent(plain, {1.0f, 1.0f}));

    OrvaneLabel clickable("caption", "Ensemble");
    int presses = 0, clicks = 0;
    clickable.onMouseDown = [&presses](const juce::MouseEvent&) { ++presses; };
    clickable.onClick = [&clicks] { ++clicks; };
    clickable.mouseEnter(makeMouseEvent(clickable, {1.0f, 1.0f}, {}));
    EXPECT_EQ(clickable.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    // One press runs both handlers, each exactly once.
    clickable.mouseDown(makeMouseEvent(clickable, {1.0f, 1.0f}));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(clicks, 1);
}

TEST(OrvaneBubble, ClickFadesItAndTellsListenersOnlyWhileVisible)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;

    orvane::OrvaneBubble bubble;
    bubble.setBounds(0, 0, 120, 40);
    bubble.text = "Hello";
    bubble.setVisible(true);
    bubble.addChangeListener(&counter);

    // At alpha 0 a click is ignored. The messages are pumped so a notification, if one were
    // queued, would have arrived before the count is checked.
    bubble.setAlpha(0.0f);
    bubble.mouseDown(makeMouseEvent(bubble, {5.0f, 5.0f}));
    widgettest::pumpMessages(20);
    EXPECT_EQ(counter.count, 0);

    bubble.setAlpha(1.0f);
    bubble.mouseDown(makeMouseEvent(bubble, {5.0f, 5.0f}));
    // The change message comes through the message loop, so the test pumps until it arrives rather
    // than checking at once.
    EXPECT_TRUE(widgettest::pumpUntil([&counter] { return counter.count == 1; }));
    EXPECT_FALSE(bubble.isVisible());
    bubble.removeChangeListener(&counter);
}

TEST(RoundedBoxes, ShadowShowsAsOneLineUnderTheOutline)
{
    orvane::RoundedBox box;
    box.setBounds(0, 0, 100, 40);
    box.shadowColour = juce::Colours::red;
    box.outlineColour = juce::Colours::blue;
    const auto image = renderComponent(box);
    // In a 100x40 box the bottom row, y 39, is the red shadow and the row above it, y 38, the blue
    // outline, with the body's fill at the centre.
    EXPECT_GT(image.getPixelAt(50, 39).getRed(), 100); // the shadow line
    EXPECT_EQ(image.getPixelAt(50, 39).getBlue(), 0);
    EXPECT_GT(image.getPixelAt(50, 38).getBlue(), 100);  // the outline's bottom edge
    EXPECT_EQ(image.getPixelAt(50, 20), box.fillColour); // the body

    orvane::OrvaneTopBox top;
    top.setBounds(0, 0, 100, 40);
    top.shadowColour = juce::Colours::red;
    top.outlineColour = juce::Colours::blue;
    const auto same = renderComponent(top);
    // The top box draws the same bottom row as the rounded box.
    EXPECT_EQ(same.getPixelAt(50, 39), image.getPixelAt(50, 39));
}

TEST(NotificationAmount, DrawsOnlyAPositiveCount)
{
    orvane::OrvaneTopNotificationAmount badge;
    badge.setBounds(0, 0, 24, 16);
    badge.amount = 0;
    const auto empty = renderComponent(badge);
    // A count of 0 leaves the centre fully transparent.
    EXPECT_EQ(empty.getPixelAt(12, 8).getAlpha(), 0);

    badge.amount = 12;
    const auto twelve = renderComponent(badge);
    EXPECT_EQ(twelve.getPixelAt(1, 8), badge.badgeColour);
    int textPixels = 0;

    // Counts near-white pixels as the drawn digits. More than 10 shows text was drawn over the
    // badge colour.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            if (twelve.getPixelAt(x, y).getBrightness() > 0.9f)
                ++textPixels;

    EXPECT_GT(textPixels, 10);
}

TEST(LoadingOverlay, DotsCycleEveryFourTicks)
{
    orvane::LoadingOverlay overlay;
    const char* expected[] = {".", "..", "...", ""};

    for (const auto* dots : expected)
    {
        // Each tick adds a dot, and after three the fourth tick empties the text: ".", "..",
        // "...", "".
        overlay.timerCallback();
        EXPECT_EQ(overlay.dots, dots);
    }

    overlay.setBounds(0, 0, 400, 300);
    const auto image = renderComponent(overlay);
    // The veil at the centre has alpha 140, give or take one, while the frame near the edge is
    // more opaque.
    EXPECT_NEAR(image.getPixelAt(200, 30).getAlpha(), 140, 1); // a veil that lets the editor show through
    EXPECT_GT(image.getPixelAt(10, 8).getAlpha(), image.getPixelAt(200, 30).getAlpha()); // the dashed frame
}
} // namespace
