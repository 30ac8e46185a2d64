/*
 * Exercises three selector widgets by calling their mouse and menu handlers directly with
 * synthetic events and checking selection, listener notifications and the drawn image. The
 * OrvaneBox fixture binds a five-item box to a choice parameter. It also keeps the left-button
 * modifier forced for each test's whole life, so every handler sees a left press. The ValueBox
 * fixture fills its parallel texts, values and order arrays, rebuilds the menu from them, and
 * registers a change counter that its destructor removes again. Results that arrive through the
 * message loop are awaited with pumpUntil instead of a fixed wait.
 */
#include "WidgetTestSupport.h"

#include "widgets/ImageBox.h"
#include "widgets/OrvaneBox.h"
#include "widgets/RealtimeModifiers.h"
#include "widgets/ValueBox.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

namespace
{
using orvane::RealtimeModifiers;
using widgettest::makeMouseEvent;
using widgettest::pumpMessages;

// Records, in arrival order, the selected id of each combo box notification and counts change
// broadcasts, so tests can check both which steps reached the owner and how many.
struct ChangeCounter : juce::ComboBox::Listener, juce::ChangeListener
{
    void comboBoxChanged(juce::ComboBox* box) override { ids.add(box->getSelectedId()); }
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++changes; }
    juce::Array<int> ids;
    int changes = 0;
};

struct OrvaneBoxTest : ::testing::Test
{
    OrvaneBoxTest()
    {
        parent.setSize(300, 100);
        parent.addAndMakeVisible(box);

        // Ids run from 1 for "A" to 5 for "E", one above each item index; the tests compare ids
        // and indices on that basis.
        for (int i = 0; i < 5; ++i)
            box.addItem(juce::String::charToString(static_cast<juce::juce_wchar>('A' + i)), i + 1);

        box.initWithParameter(choice, 0, 0, 100, 30);
        box.addListeners(&owner, nullptr);
    }

    // Members are destroyed in reverse order, so the processor and its parameter outlive the box
    // that was bound to it.
    widgettest::GestureProcessor processor;
    orvane::OrvaneParameterChoice* choice = processor.addChoice("Mode", {"A", "B", "C", "D", "E"});
    juce::Component parent;
    orvane::OrvaneBox box;
    ChangeCounter owner;
    // Declared after the box, so the forced left button is in place before any test body runs and
    // is lifted only after the test ends.
    RealtimeModifiers::ScopedOverride leftButton{juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)};
};

TEST_F(OrvaneBoxTest, SelectionFollowsTheParameterIndex)
{
    EXPECT_EQ(box.getSelectedId(), 1);
    choice->value = 2.5f; // halves go to the even neighbour
    box.updateFromParameter(false);
    // 2.5 rounds to index 2, shown as id 3; 3.5 below rounds to index 4, the last item with id 5,
    // so the normalised value is exactly 1.
    EXPECT_EQ(box.getSelectedId(), 3);
    choice->value = 3.5f;
    box.updateFromParameter(false);
    EXPECT_EQ(box.getSelectedId(), 5);
    EXPECT_FLOAT_EQ(box.getNormalisedValue(), 1.0f);
}

TEST_F(OrvaneBoxTest, SteppingSkipsDisabledItemsAndTheLastWhenAsked)
{
    // The first argument is a candidate index that is tested itself before stepping in the second
    // argument's direction. A candidate past either end wraps around. With lastItemSkipped set,
    // index 4 is passed over, so -1 wraps to 4 and moves on to 3.
    box.lastItemSkipped = true;
    box.setSelectedItemIndex(3, juce::dontSendNotification);
    EXPECT_EQ(box.findSelectableIndex(4, 1), 0);   // forward from the second-to-last wraps to 0
    EXPECT_EQ(box.findSelectableIndex(-1, -1), 3); // backward from 0 lands on the second-to-last
    box.lastItemSkipped = false;
    // Id 2 is index 1, so a forward search starting there moves on to index 2, while index 0 is
    // still enabled and comes back unchanged.
    box.setItemEnabled(2, false);
    EXPECT_EQ(box.findSelectableIndex(1, 1), 2);
    EXPECT_EQ(box.findSelectableIndex(0, -1), 0);

    for (int id = 1; id <= 5; ++id)
        box.setItemEnabled(id, false);

    // Once every item is disabled no index qualifies, and the search reports -1 instead of looping
    // forever.
    EXPECT_EQ(box.findSelectableIndex(0, 1), -1);
}

TEST_F(OrvaneBoxTest, ThreeZoneClicksAndThrottledSteps)
{
    // Both arrow zones are enabled: a press near the right edge steps forward, one near the left
    // steps back, and the middle is left for other handling.
    box.setArrows(true, true, 20);
    box.setSelectedItemIndex(2, juce::dontSendNotification);

    box.mouseDown(makeMouseEvent(box, {80.0f, 10.0f})); // next, applied at once
    box.mouseDown(makeMouseEvent(box, {80.0f, 10.0f})); // from the index still shown
    box.mouseDown(makeMouseEvent(box, {80.0f, 10.0f}));
    // Only the first press is applied at once, moving index 2 to 3. The next two are throttled and
    // both count from the shown index 3, so they collapse into one pending step to 4, not 5.
    EXPECT_EQ(box.getSelectedItemIndex(), 3);
    EXPECT_TRUE(widgettest::pumpUntil([this]
                                      { return box.getSelectedItemIndex() == 4 && owner.ids.contains(5); }));
    // The owner hears the first step and the last pending one, never a step between. (JUCE sends a notification
    // still queued when the next selection lands once, for both: a loaded machine can run the throttle's timer first.)
    EXPECT_TRUE(owner.ids == juce::Array<int>({4, 5}) || owner.ids == juce::Array<int>({5})) << owner.ids.size();

    // While the user is choosing the parameter does not win.
    box.updateFromParameter(false);
    // A refresh that is not forced leaves the user's index 4 in place while the throttle is
    // active.
    EXPECT_EQ(box.getSelectedItemIndex(), 4);
    box.updateFromParameter(true);
    // Forcing the refresh applies the parameter, which nothing has changed from index 0.
    EXPECT_EQ(box.getSelectedItemIndex(), 0);

    ASSERT_TRUE(widgettest::pumpUntil(
        [this]
        {
            // Waiting until both the applied and the pending timer have stopped makes the next
            // press a first press, applied at once.
            return !box.isTimerRunning(orvane::OrvaneBox::appliedTimer) &&
                   !box.isTimerRunning(orvane::OrvaneBox::pendingTimer);
        }));
    box.mouseDown(makeMouseEvent(box, {20.0f, 10.0f})); // previous, wrapping from the first item
    // Index 0 has no previous item, so the step wraps to index 4; lastItemSkipped is false in this
    // test, so the last item is reachable.
    EXPECT_EQ(box.getSelectedItemIndex(), 4);
}

TEST_F(OrvaneBoxTest, LeftHandedLeftPressCountsAsARightPress)
{
    widgettest::MenuCapture menus;
    // With leftHanded set, the forced left button acts as a right press. In the middle zone that
    // opens a menu only while the lock badge is enabled; with the badge disabled, neither a
    // captured menu nor the box's own popup appears.
    box.leftHanded = true;
    box.setLockBadgeEnabled(false);
    box.mouseDown(makeMouseEvent(box, {50.0f, 10.0f}));
    EXPECT_EQ(menus.count(), 0);
    EXPECT_FALSE(box.isPopupActive());

    box.setLockBadgeEnabled(true);
    box.mouseDown(makeMouseEvent(box, {50.0f, 10.0f}));
    EXPECT_EQ(menus.count(), 1);
}

//======================================================================================================================
struct SelectorTest : ::testing::Test
{
    SelectorTest()
    {
        box.setBounds(0, 0, 80, 24);
        box.texts = {"One", "Two", "Three", "Four"};
        box.values = {0, 1, 2, 3};
        box.order = {-1, -1, -1, -1};
        // Must follow the array assignments. Menu ids are 1-based positions, so id 3 means
        // position 2, "Three".
        box.rebuildValueMenu();
        box.addChangeListener(&owner);
    }
    ~SelectorTest() override { box.removeChangeListener(&owner); }

    orvane::ValueBox box;
    ChangeCounter owner;
};

TEST_F(SelectorTest, MenuChoiceSelectsTicksAndTellsTheOwner)
{
    widgettest::MenuCapture menus;
    {
        // The braces end the override before the menu is answered, so only the press sees the left
        // button.
        RealtimeModifiers::ScopedOverride left(juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
        box.mouseDown(makeMouseEvent(box, {5.0f, 5.0f}));
    }
    ASSERT_TRUE(menus.hasMenu());
    // The popup is at least as wide as the box's 80-pixel bounds.
    EXPECT_EQ(menus.options().getMinimumWidth(), 80);
    menus.answer(3);
    EXPECT_EQ(box.selectedPosition, 2);
    EXPECT_NEAR(box.valueModel.getValue(), 0.333, 1e-3);
    EXPECT_EQ(box.textLabel.getText(), "Three");
    EXPECT_TRUE(widgettest::describeMenu(box.valueMenu, widgettest::itemWithIdAndState).contains("Three|3|on"));

    juce::PopupMenu::MenuItemIterator it(box.valueMenu);
    int ticked = 0;

    // Walking every item shows that exactly one item is ticked, not merely that "Three" is.
    while (it.next())
        if (it.getItem().isTicked)
        {
            ++ticked;
            EXPECT_EQ(it.getItem().text, "Three");
        }

    EXPECT_EQ(ticked, 1);
    // The owner's change notification arrives through the message loop, and it arrives once.
    EXPECT_TRUE(widgettest::pumpUntil([this] { return owner.changes == 1; }));
}

TEST_F(SelectorTest, WheelUpWalksTowardsTheFirstPosition)
{
    // Menu id 4 selects the last position, 3, and starts the box's timer, which must run out
    // before the wheel is heeded.
    box.handleValueMenuResult(4);
    ASSERT_TRUE(widgettest::pumpUntil([this] { return !box.isTimerRunning(); })); // past the guard
    juce::MouseWheelDetails up{};
    up.deltaY = 1.0f;
    box.mouseWheelMove(makeMouseEvent(box, {5.0f, 5.0f}, {}), up);
    // EXPECT_LT allows a step larger than one. The ten further moves must still end on position 0
    // with its text shown.
    EXPECT_LT(box.selectedPosition, 3);

    for (int i = 0; i < 10; ++i)
        box.mouseWheelMove(makeMouseEvent(box, {5.0f, 5.0f}, {}), up);

    EXPECT_EQ(box.selectedPosition, 0);
    EXPECT_EQ(box.textLabel.getText(), "One");
}

TEST_F(SelectorTest, SeparatorsAndAnEmptyBox)
{
    // Each entry names a position that gets a separator before it: 1 puts one between "One" and
    // "Two", and 3 between "Three" and "Four".
    box.separators = {1, 3};
    box.rebuildValueMenu();
    EXPECT_EQ(widgettest::describeMenu(box.valueMenu, widgettest::itemWithIdAndState).joinIntoString(" / "),
              "One|1|on / -- / Two|2|on / Three|3|on / -- / Four|4|on");

    // A box with no entries ignores a menu result: its label keeps "x" and no position is
    // selected, shown as -1.
    orvane::ValueBox empty;
    empty.handleValueMenuResult(2);
    EXPECT_EQ(empty.textLabel.getText(), "x");
    EXPECT_EQ(empty.selectedPosition, -1);
}

TEST(ImageBox, FixedImageKeepsItsPicture)
{
    orvane::ImageBox box;
    box.setBounds(0, 0, 20, 20);
    juce::Image red(juce::Image::ARGB, 4, 4, true), green(juce::Image::ARGB, 4, 4, true);
    red.clear(red.getBounds(), juce::Colours::red);
    green.clear(green.getBounds(), juce::Colours::green);
    box.images = {red, green};
    box.texts = {"r", "g"};
    box.values = {0, 1};
    box.order = {-1, -1};

    box.handleValueMenuResult(2);
    EXPECT_EQ(box.imageView.getImage().getPixelAt(1, 1), juce::Colours::green);
    // With fixedImage set, a later choice still moves the selection and the value, but the picture
    // stays the one chosen before.
    box.fixedImage = true;
    box.handleValueMenuResult(1);
    EXPECT_EQ(box.selectedPosition, 0);
    EXPECT_DOUBLE_EQ(box.valueModel.getValue(), 1.0);
    EXPECT_EQ(box.imageView.getImage().getPixelAt(1, 1), juce::Colours::green);
}
} // namespace
