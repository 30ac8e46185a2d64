// The bell of the top bar: the badge from the fetcher's new flag, the panel filled from the published list (or one row
// saying there is nothing, or that notifications are off), and the bell lit while the panel is open.

#include "EditorTestSupport.h"

#include "editor/UrlOpener.h"

namespace kav41test
{
namespace
{
class NotificationsButton : public EditorTest
{
protected:
    void switchNotifications(bool on)
    {
        auto file = home.dataFolder().getChildFile("Settings/Vantreo.vts");
        file.getParentDirectory().createDirectory();
        file.replaceWithText("<VANTREO_GLOBAL_SETTINGS VT-pn1=\"" + juce::String(on ? 1 : 0) + "\"/>");
    }

    // A cached document announcing version 9.0 that lights the badge, published as if just fetched.
    void publishNewVersionNotice()
    {
        auto cache = processor.notifications.getCacheFile();
        cache.getParentDirectory().createDirectory();
        cache.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<VantreoNotifyNews version=\"9.0\" typ=\"update unread\"></VantreoNotifyNews>\n");
        processor.notifications.parseNotificationDocument();
        ASSERT_EQ(processor.notifications.getNumNotifications(), 1);
        ASSERT_TRUE(processor.notifications.isNew());
    }

    void clickBell()
    {
        window.notificationsButton.triggerClick();
        pumpMessages(60);
    }

    KV41Processor processor;
    std::unique_ptr<KV41Editor> editor = std::make_unique<KV41Editor>(processor);
    KV41PluginWindow& window = editor->getWindow();
};

TEST_F(NotificationsButton, WithNothingPublishedThePanelShowsOneRowWithoutALink)
{
    EXPECT_EQ(window.unreadBadge.amount, 0);
    clickBell();

    EXPECT_TRUE(window.notificationWindow.isVisible());
    ASSERT_EQ(window.notificationWindow.getNumEntries(), 1);
    EXPECT_FALSE(window.notificationWindow.getEntry(0)->hasLink());

    window.timerCallback(KV41PluginWindow::kRefreshTimerId);
    EXPECT_TRUE(window.notificationsButton.getToggleState()) << "the bell is lit while the panel is open";
}

TEST_F(NotificationsButton, ANewNoticeLightsTheBadgeUntilThePanelOpens)
{
    publishNewVersionNotice();
    window.artworkReady(); // the badge is read when the top bar is built
    EXPECT_EQ(window.unreadBadge.amount, 1);
    EXPECT_EQ(window.unreadBadge.getBounds(), juce::Rectangle<int>(1017, 9, 11, 16));

    clickBell();

    ASSERT_EQ(window.notificationWindow.getNumEntries(), 1);
    EXPECT_TRUE(window.notificationWindow.getEntry(0)->hasLink());
    EXPECT_EQ(window.unreadBadge.amount, 0);
    EXPECT_FALSE(processor.notifications.isNew());

    // The notice's link opens through the browser stand-in.
    juce::StringArray opened;
    orvane::UrlOpener::setHandler([&opened](const juce::URL& url) { opened.add(url.toString(true)); });
    auto* row = window.notificationWindow.getEntry(0);
    row->mouseDown(mouseEventAt(*row, {10.0f, 10.0f}, {10.0f, 10.0f}));
    orvane::UrlOpener::setHandler(nullptr);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], orvane::PluginNotifications::getAccountPageAddress());
}

TEST_F(NotificationsButton, SwitchedOffShowsTheOffRowAndKeepsTheBadge)
{
    publishNewVersionNotice();
    window.artworkReady();
    switchNotifications(false); // written by another instance after this window was built

    clickBell();

    EXPECT_TRUE(window.notificationWindow.isVisible());
    ASSERT_EQ(window.notificationWindow.getNumEntries(), 1);
    EXPECT_FALSE(window.notificationWindow.getEntry(0)->hasLink());
    EXPECT_EQ(window.unreadBadge.amount, 1) << "a badge showing 1 keeps showing it";
    EXPECT_TRUE(processor.notifications.isNew());
}

TEST_F(NotificationsButton, EachClickRefillsThePanel)
{
    clickBell();
    clickBell();
    EXPECT_EQ(window.notificationWindow.getNumEntries(), 1);
}
} // namespace
} // namespace kav41test
