// The about panel: its place, texts, logo band and closing click.

#include "EditorTestSupport.h"

#include "editor/AboutWindow.h"

namespace kav41test
{
namespace
{
class AboutPanel : public ::testing::Test
{
protected:
    AboutPanel()
    {
        about.setBounds(0, 0, 1100, 715);
        about.setVisible(false);
        about.showAbout(1);
        finishFades();
    }

    void click(juce::Point<int> p)
    {
        about.mouseDown(mouseEventAt(about, p.toFloat(), p.toFloat()));
        finishFades();
    }

    // Lets the 35 ms fades run to their end.
    static void finishFades() { pumpMessages(120); }

    AboutWindow about;
};

TEST_F(AboutPanel, PanelSitsInTheMiddleWithProductAndVersion)
{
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
    for (int i = 0; i < 12; ++i)
        click({550, 172 + 30});
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.getLogoClicks(), 12);

    click({550, 172 + 200}); // inside the panel but below the logo band
    EXPECT_FALSE(about.isVisible());

    about.showAbout(1);
    finishFades();
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.getLogoClicks(), 0) << "showing again resets the counters";
}

TEST_F(AboutPanel, LogoBandEdges)
{
    click({430, 172 + 11}); // left edge, first row of the band
    click({670, 172 + 59}); // right edge, last row
    EXPECT_EQ(about.getLogoClicks(), 2);
    EXPECT_TRUE(about.isVisible());
    click({550, 172 + 10}); // just above the band: an outside click
    EXPECT_FALSE(about.isVisible());
}
} // namespace
} // namespace kav41test
