// Real windows on an X display: a popup menu, a message box and the on-screen keyboard, driven through the X server
// with xdotool.
// Skipped without a display (CTest runs this executable on a virtual display of its own).

#include "WidgetTestSupport.h"

#include "support/RealWindow.h"
#include "widgets/OrvaneBox.h"
#include "widgets/OrvaneMidiKeyboardComponent.h"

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
        kav41test::showOnScreen(owner, {50, 50});
    }

    // A test that failed with a menu or a box open leaves it to itself, not to the tests after it.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        widgettest::pumpMessages(50);
    }

    // A box of the items "A", "B" and "C" on the window, bound to the choice, with both arrows.
    void showChoiceBox(orvane::OrvaneBox& box, orvane::OrvaneParameterChoice* choice)
    {
        for (int i = 0; i < 3; ++i)
            box.addItem(juce::String::charToString(static_cast<juce::juce_wchar>('A' + i)), i + 1);
        owner.addAndMakeVisible(box);
        box.initWithParameter(choice, 20, 20, 160, 30);
        box.setArrows(true, true, 20);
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
    widgettest::pumpMessages(kav41test::kMenuClickGuardMs);
    auto* item = findOnDesktop("Lock");
    ASSERT_NE(item, nullptr) << "the menu closed by itself";
    ASSERT_TRUE(kav41test::clickOnScreen(*item));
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
    ASSERT_TRUE(kav41test::clickOnScreen(*ok));
    EXPECT_TRUE(widgettest::pumpUntil([&confirmed] { return confirmed != 0; }));
    EXPECT_EQ(confirmed, 1);
}
} // namespace

// A real box whose owner goes away before it is answered: the answer runs nothing; a box whose steps are still
// being throttled (timers pending) goes away with them.
TEST_F(RealWindows, ControlsDestroyedWithABoxOpenOrTimersPendingLeaveNothingBehind)
{
    int confirmed = 0;
    {
        juce::Component child;
        child.setBounds(10, 10, 50, 50);
        owner.addAndMakeVisible(child);
        orvane::Dialogs::confirm(child, "Delete Bank", "Delete bank \"User\"?", [&confirmed] { ++confirmed; });
        ASSERT_TRUE(widgettest::pumpUntil([] { return findOnDesktop("OK") != nullptr; }));
    }
    widgettest::pumpMessages(100);
    auto* ok = findOnDesktop("OK");
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(kav41test::clickOnScreen(*ok));
    EXPECT_TRUE(widgettest::pumpUntil([] { return findOnDesktop("OK") == nullptr; }));
    EXPECT_EQ(confirmed, 0);

    widgettest::GestureProcessor processor;
    auto* choice = processor.addChoice("Mode", {"A", "B", "C"});
    {
        orvane::OrvaneBox box;
        showChoiceBox(box, choice);
        box.selectNext();
        box.selectNext();
        ASSERT_TRUE(box.isTimerRunning(orvane::OrvaneBox::arrowFlashTimer));
        ASSERT_TRUE(box.isTimerRunning(orvane::OrvaneBox::pendingTimer));
    }
    widgettest::pumpMessages(1200); // past every timer the box had started
}

// The computer keyboard through the X server: xdotool presses keys in the focused window, JUCE's peer turns them
// into key events and key states, and the keyboard component plays notes from them.
class KeyboardOnScreen : public RealWindows
{
protected:
    void SetUp() override
    {
        RealWindows::SetUp();
        if (IsSkipped())
            return;
        keyboard.setBounds(0, 20, 300, 120);
        owner.addAndMakeVisible(keyboard);
        keyboard.grabKeyboardFocus();
        ASSERT_TRUE(widgettest::pumpUntil([this] { return keyboard.hasKeyboardFocus(false); }));
    }

    void TearDown() override { kav41test::runXdotool({"keyup", "a", "keyup", "semicolon"}); }

    juce::MidiKeyboardState state;
    orvane::OrvaneMidiKeyboardComponent keyboard{state, juce::KeyboardComponentBase::horizontalKeyboard};
};

TEST_F(KeyboardOnScreen, MappedKeysPlayAndReleaseTheirNotes)
{
    ASSERT_TRUE(kav41test::runXdotool({"keydown", "a"}));
    EXPECT_TRUE(kav41test::pumpUntilWithXEvents([this] { return state.isNoteOn(1, 72); }));
    ASSERT_TRUE(kav41test::runXdotool({"keydown", "semicolon"}));
    EXPECT_TRUE(kav41test::pumpUntilWithXEvents([this] { return state.isNoteOn(1, 88); }));

    ASSERT_TRUE(kav41test::runXdotool({"keyup", "a"}));
    EXPECT_TRUE(kav41test::pumpUntilWithXEvents([this] { return !state.isNoteOn(1, 72); }));
    EXPECT_TRUE(state.isNoteOn(1, 88));
    ASSERT_TRUE(kav41test::runXdotool({"keyup", "semicolon"}));
    EXPECT_TRUE(kav41test::pumpUntilWithXEvents([this] { return !state.isNoteOn(1, 88); }));

    ASSERT_TRUE(kav41test::runXdotool({"key", "z"})); // not mapped
    widgettest::pumpMessages(100);
    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE(state.isNoteOn(1, note)) << note;
}

TEST_F(KeyboardOnScreen, AHeldKeySoundsOnAfterTheKeyboardLosesFocus)
{
    ASSERT_TRUE(kav41test::runXdotool({"keydown", "a"}));
    ASSERT_TRUE(kav41test::pumpUntilWithXEvents([this] { return state.isNoteOn(1, 72); }));

    juce::TextEditor elsewhere;
    elsewhere.setBounds(0, 150, 300, 30);
    owner.addAndMakeVisible(elsewhere);
    ASSERT_TRUE(kav41test::clickOnScreen(elsewhere));
    ASSERT_TRUE(widgettest::pumpUntil([&elsewhere] { return elsewhere.hasKeyboardFocus(false); }));
    widgettest::pumpMessages(100);
    EXPECT_TRUE(state.isNoteOn(1, 72));

    keyboard.grabKeyboardFocus();
    ASSERT_TRUE(widgettest::pumpUntil([this] { return keyboard.hasKeyboardFocus(false); }));
    ASSERT_TRUE(kav41test::runXdotool({"keyup", "a"}));
    EXPECT_TRUE(kav41test::pumpUntilWithXEvents([this] { return !state.isNoteOn(1, 72); }));
}

// The box's arrows fade in while the X pointer is over the box and out when it leaves (the fade animates a snapshot
// proxy, which needs a real display).
TEST_F(RealWindows, BoxArrowsFadeInUnderThePointerAndOutAfterIt)
{
    widgettest::GestureProcessor processor;
    auto* choice = processor.addChoice("Mode", {"A", "B", "C"});
    orvane::OrvaneBox box;
    showChoiceBox(box, choice);
    ASSERT_NE(box.leftArrow, nullptr);
    ASSERT_NE(box.rightArrow, nullptr);
    EXPECT_FALSE(box.leftArrow->isVisible());

    const auto arrowsAt = [&box](bool visible, float alpha)
    {
        return box.leftArrow->isVisible() == visible && box.rightArrow->isVisible() == visible &&
               std::abs(box.leftArrow->getAlpha() - alpha) < 1.0e-3f &&
               std::abs(box.rightArrow->getAlpha() - alpha) < 1.0e-3f && !box.animator.isAnimating();
    };

    const auto inside = box.getScreenBounds().getCentre();
    ASSERT_TRUE(kav41test::runXdotool({"mousemove", std::to_string(inside.x), std::to_string(inside.y)}));
    EXPECT_TRUE(kav41test::pumpUntilWithXEvents([&] { return arrowsAt(true, 0.42f); }));

    const auto outside = owner.getScreenBounds().getBottomRight() - juce::Point<int>(10, 10);
    ASSERT_TRUE(kav41test::runXdotool({"mousemove", std::to_string(outside.x), std::to_string(outside.y)}));
    EXPECT_TRUE(kav41test::pumpUntilWithXEvents([&] { return arrowsAt(false, 0.0f); }));
    owner.removeChildComponent(&box);
}
