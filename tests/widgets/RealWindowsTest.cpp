// Real windows on an X display: a popup menu and the message boxes, clicked through the X server with xdotool.
// Skipped without a display (CTest runs this executable under xvfb-run).

#include "WidgetTestSupport.h"

#include "support/XDisplay.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

namespace
{
juce::Component* findByTitle(juce::Component& root, const juce::String& title)
{
    if (auto* handler = root.getAccessibilityHandler())
        if (handler->getTitle() == title)
            return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findByTitle(*child, title))
            return found;
    return nullptr;
}

juce::Component* findOnDesktop(const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* found = findByTitle(*desktop.getComponent(i), title))
            return found;
    return nullptr;
}

class RealWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!kav41test::hasXDisplay())
            GTEST_SKIP() << "needs an X display";
        owner.setSize(300, 200);
        owner.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        owner.setTopLeftPosition(50, 50);
        owner.setVisible(true);
        // No window manager hands out focus: the window takes it, so the process counts as the active application
        // (a popup menu closes itself otherwise).
        owner.setWantsKeyboardFocus(true);
        owner.toFront(true);
        widgettest::pumpMessages(100);
    }

    juce::Component owner;
};

TEST_F(RealWindows, PopupMenuItemClickedOnScreen)
{
    juce::PopupMenu menu;
    menu.addItem(1, "Learn MIDI CC");
    menu.addItem(2, "Lock");
    int chosen = -1;
    orvane::PopupMenuLauncher::show(menu, juce::PopupMenu::Options().withTargetComponent(&owner),
                                    juce::ModalCallbackFunction::create([&chosen](int result) { chosen = result; }));

    ASSERT_TRUE(widgettest::pumpUntil([] { return findOnDesktop("Lock") != nullptr; }));
    widgettest::pumpMessages(200); // the menu ignores clicks for a moment after opening
    auto* item = findOnDesktop("Lock");
    ASSERT_NE(item, nullptr) << "the menu closed by itself";
    {
        const auto at = item->getScreenBounds().getCentre();
        ASSERT_TRUE(kav41test::clickOnScreen(at.x, at.y));
    }
    EXPECT_TRUE(widgettest::pumpUntil([&chosen] { return chosen != -1; }));
    EXPECT_EQ(chosen, 2);
}

TEST_F(RealWindows, ConfirmationBoxAnsweredOnScreen)
{
    int confirmed = 0;
    orvane::Dialogs::confirm(owner, "Delete Preset", "Delete preset \"Warm\"?", [&confirmed] { ++confirmed; });

    ASSERT_TRUE(widgettest::pumpUntil([] { return findOnDesktop("OK") != nullptr; }));
    widgettest::pumpMessages(100);
    auto* ok = findOnDesktop("OK");
    ASSERT_NE(ok, nullptr) << "the box closed by itself";
    {
        const auto at = ok->getScreenBounds().getCentre();
        ASSERT_TRUE(kav41test::clickOnScreen(at.x, at.y));
    }
    EXPECT_TRUE(widgettest::pumpUntil([&confirmed] { return confirmed != 0; }));
    EXPECT_EQ(confirmed, 1);
}
} // namespace
