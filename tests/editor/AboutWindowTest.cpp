// The about panel: its place, texts, logo band and closing click.

#include "EditorTestSupport.h"

#include "editor/AboutWindow.h"
#include "support/RealWindow.h"

namespace kav41test
{
namespace
{
// Each test starts from the same state: the panel is shown in an 1100 × 715 area, its fades have
// finished and its logo click counter is zero.
class AboutPanel : public ::testing::Test
{
protected:
    AboutPanel()
    {
        // The tests depend on this size. In it the panel's top-left corner is (430, 172), and the
        // offsets used below are measured from that corner.
        about.setBounds(0, 0, 1100, 715);
        // The component starts hidden, so showAbout runs its full fade-in rather than finding the
        // panel already visible.
        about.setVisible(false);
        about.showAbout(1);
        finishFades();
    }

    // Sends a mouse-down straight to the panel, with the same point as both positions. It then
    // waits out the fades, so the visibility checks that follow see the final state and not a
    // panel halfway through fading.
    void click(juce::Point<int> p)
    {
        about.mouseDown(mouseEventAt(about, p.toFloat(), p.toFloat()));
        finishFades();
    }

    // Lets the 35 ms fades of the panel run to their end.
    static void finishFades() { pumpMessages(120); }

    // A bubble still fading in is not counted as shown: it must be visible, fully opaque and no
    // longer animating.
    bool bubbleShown() const
    {
        const auto& bubble = about.getBubble();
        return bubble.isVisible() && bubble.getAlpha() >= 1.0f && !bubble.animator.isAnimating();
    }

    // Hidden means both invisible and no longer animating, so a bubble that is still fading out
    // does not count yet.
    bool bubbleHidden() const
    {
        const auto& bubble = about.getBubble();
        return !bubble.isVisible() && !bubble.animator.isAnimating();
    }

    // Thirty rows below the panel's top. That is inside the logo band, which LogoBandEdges shows
    // spans rows 11 to 59 and x 430 to 670.
    static constexpr juce::Point<int> kOnLogo{550, 172 + 30};

    AboutWindow about;
};

TEST_F(AboutPanel, PanelSitsInTheMiddleWithProductAndVersion)
{
    // The checked labels pin the layout. The notice label's y is the panel top plus each block's
    // height in turn: 141, 45, 55, 45 and 32.
    EXPECT_EQ(about.getPanelPosition(), juce::Point<int>(430, 172));
    EXPECT_EQ(about.getLabel(AboutWindow::productLabel).getText(), "KAV-41");
    EXPECT_EQ(about.getLabel(AboutWindow::productLabel).getBounds(), juce::Rectangle<int>(430, 245, 240, 20));
    EXPECT_TRUE(about.getLabel(AboutWindow::versionLabel).getText().contains("1.1.0"));
    EXPECT_EQ(about.getLabel(AboutWindow::heading1).getY(), 172 + 125);
    EXPECT_EQ(about.getLabel(AboutWindow::value2).getHeight(), 32);
    EXPECT_EQ(about.getLabel(AboutWindow::noticeLabel).getY(), 172 + 141 + 45 + 55 + 45 + 32);
    for (int i = 0; i < AboutWindow::kNumLabels; ++i)
        EXPECT_TRUE(about.getLabel(i).getText().isNotEmpty()) << i;
}

TEST_F(AboutPanel, LogoClicksNeverCloseAndAnOutsideClickDoes)
{
    ASSERT_TRUE(about.isVisible());
    // Twelve clicks on the logo. Each one adds to the counter and none of them closes the panel.
    for (int i = 0; i < 12; ++i)
        click({550, 172 + 30});
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.getLogoClicks(), 12);

    // Any click outside the logo band closes the panel, even one inside the panel's own area.
    click({550, 172 + 200}); // inside the panel but below the logo band
    EXPECT_FALSE(about.isVisible());

    about.showAbout(1);
    finishFades();
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.getLogoClicks(), 0) << "showing again resets the counters";
}

TEST_F(AboutPanel, LogoBandEdges)
{
    // Both band edges are inclusive: x 430 and 670, and rows 11 and 59.
    click({430, 172 + 11}); // left edge, first row of the band
    click({670, 172 + 59}); // right edge, last row
    EXPECT_EQ(about.getLogoClicks(), 2);
    EXPECT_TRUE(about.isVisible());
    click({550, 172 + 10}); // just above the band: an outside click
    EXPECT_FALSE(about.isVisible());
}
TEST_F(AboutPanel, FourthLogoClickShowsTheBubbleAndLaterCountsChangeItsText)
{
    const auto firstText = AboutWindow::bubbleTextForClicks(4);
    // The bubble sits 15 pixels in from the panel's left edge and 78 rows below its top.
    EXPECT_EQ(about.getBubble().getBounds(), juce::Rectangle<int>(430 + 15, 172 + 78, 210, 38));

    for (int i = 0; i < 3; ++i)
        click(kOnLogo);
    EXPECT_TRUE(bubbleHidden());

    click(kOnLogo);
    // The fourth click starts the bubble's fade-in, so the test pumps messages until the bubble is
    // fully shown.
    EXPECT_TRUE(pumpUntil([this] { return bubbleShown(); }));
    EXPECT_EQ(about.getBubble().text, firstText);

    // Clicks 5 and 7 change nothing; 6, 8, 10, 38 and 42 each bring a text of their own.
    juce::StringArray seen{firstText};
    // At each pass, clicks is the logo count after the click made in that pass: four clicks have
    // already been made before the loop starts.
    for (int clicks = 5; clicks <= 42; ++clicks)
    {
        const auto before = about.getBubble().text;
        click(kOnLogo);
        const bool changes = clicks == 6 || clicks == 8 || clicks == 10 || clicks == 38 || clicks == 42;
        if (changes)
        {
            EXPECT_NE(about.getBubble().text, before) << clicks;
            // Besides changing, every new text must differ from all texts seen so far.
            EXPECT_FALSE(seen.contains(about.getBubble().text)) << clicks;
            seen.add(about.getBubble().text);
        }
        else
        {
            EXPECT_EQ(about.getBubble().text, before) << clicks;
        }
    }
    EXPECT_TRUE(about.isVisible());

    // Showing the panel again hides the bubble and puts its first text back.
    about.showAbout(1);
    EXPECT_TRUE(pumpUntil([this] { return bubbleHidden(); }));
    EXPECT_EQ(about.getBubble().text, firstText);
    EXPECT_EQ(about.getLogoClicks(), 0);
}

// A real click on the bubble, through the X server: the bubble fades out and the panel stays open.
TEST_F(AboutPanel, ClickOnTheBubbleHidesItAndKeepsThePanel)
{
    if (!hasXDisplay())
        GTEST_SKIP() << "needs an X display";

    // A real desktop window, so that clickOnScreen goes through the window system and does not
    // call mouseDown directly.
    juce::Component window;
    window.setBounds(0, 0, 1100, 715);
    window.addAndMakeVisible(about);
    window.addToDesktop(0);
    window.setVisible(true);
    window.toFront(true);
    about.showAbout(1);
    // Waits until the panel is on screen and its fade-in has finished, so the logo clicks below
    // land on an opaque panel.
    ASSERT_TRUE(pumpUntil([this] { return about.isShowing() && about.getAlpha() >= 1.0f; }));

    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(clickOnScreen(about, kOnLogo));
    ASSERT_TRUE(pumpUntil([this] { return bubbleShown(); }));

    int changeMessages = 0;
    // Counts the bubble's change messages through a reference to changeMessages. It is removed
    // again before this function returns.
    struct Counter : juce::ChangeListener
    {
        explicit Counter(int& n)
            : count(n)
        {
        }
        void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    } counter(changeMessages);
    about.getBubble().addChangeListener(&counter);

    ASSERT_TRUE(clickOnScreen(about.getBubble()));
    EXPECT_TRUE(pumpUntil([this] { return bubbleHidden(); }));
    EXPECT_TRUE(pumpUntil([&changeMessages] { return changeMessages > 0; }));
    EXPECT_TRUE(about.isVisible()) << "a click on the bubble is not a click outside the panel";
    about.getBubble().removeChangeListener(&counter);
    // The panel is a fixture member and outlives this local window, so it must be detached before
    // the window is destroyed.
    window.removeChildComponent(&about);
}
} // namespace
} // namespace kav41test
