// Context menus of knobs, parameter buttons and combo boxes: their items for each state, and what each choice does.

#include "WidgetTestSupport.h"

#include "processor/ParameterType.h"
#include "widgets/ImageBox.h"
#include "widgets/LearnLockMenu.h"
#include "widgets/OrvaneBox.h"
#include "widgets/OrvaneButton.h"
#include "widgets/OrvaneKnob.h"
#include "widgets/RealtimeModifiers.h"
#include "widgets/ValueBox.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

namespace
{
using orvane::RealtimeModifiers;
using widgettest::describeMenu;
using widgettest::itemWithIdAndState;
using widgettest::makeMouseEvent;
using widgettest::pumpMessages;

// Button modifiers for both the events and the RealtimeModifiers overrides; the menu tests set
// both, because the widgets read the pressed button from the override.
const juce::ModifierKeys kRightButton(juce::ModifierKeys::rightButtonModifier);
const juce::ModifierKeys kLeftButton(juce::ModifierKeys::leftButtonModifier);

// Flattens a menu into one string, with items joined by " / ". In the expected strings each item
// reads as text|id|on or off, with |icon when it has an icon, a leading > for items in a submenu,
// and -- for a separator.
juce::String lines(const juce::PopupMenu& menu)
{
    return describeMenu(menu, itemWithIdAndState).joinIntoString(" / ");
}

enum class Control
{
    button,
    knob,
    box
};

// One row of the menu table: which control to build, the learn and lock settings to give it, and
// the exact menu text expected.
struct MenuCase
{
    Control control;
    bool edit, learn, lock, locked; // edit: a knob's Edit Value
    // learnState 0 is idle, 1 is learning and 2 is learned, as the Learn..., Learning... and
    // Remove CC rows show. controller is −1 when nothing is learned.
    int learnState, controller;
    const char* expected;
};

// Buttons and knobs share ids 1..7 and a knob with Edit Value adds item 8 first; boxes number theirs 5..11.
const MenuCase kMenuCases[] = {
    {Control::button, false, true, false, false, 0, -1, "MIDI Learn|0|on / >Learn...|5|on / --"},
    {Control::button, false, true, true, true, 2, 74,
     "Parameter Lock|0|on / >Unlock|2|on|icon / >-- / >Lock All|3|on / >Unlock All|4|on / -- / MIDI Learn|0|on / "
     ">Remove CC(74)|7|on / --"},
    {Control::button, false, true, false, false, 1, -1,
     "MIDI Learn|0|on / >Learning...|5|off / >Stop Learning|6|on / --"},
    {Control::button, false, false, true, false, 0, -1, "Lock|1|on|icon / -- / Lock All|3|on / Unlock All|4|on"},
    {Control::button, false, false, false, false, 0, -1, ""},
    {Control::knob, true, true, true, false, 0, -1,
     "Edit Value|8|on / -- / MIDI Learn|0|on / >Learn...|5|on / -- / Parameter Lock|0|on / >Lock|1|on|icon / >-- / "
     ">Lock All|3|on / >Unlock All|4|on"},
    {Control::knob, false, true, false, false, 2, 74, "MIDI Learn|0|on / >Remove CC(74)|7|on / --"},
    {Control::knob, false, false, true, true, 0, -1,
     "Parameter Lock|0|on / >Unlock|2|on|icon / >-- / >Lock All|3|on / >Unlock All|4|on"},
    {Control::knob, true, false, false, false, 0, -1, "Edit Value|8|on"},
    {Control::knob, false, true, false, false, 1, -1,
     "MIDI Learn|0|on / >Learning...|5|off / >Stop Learning|6|on / --"},
    {Control::box, false, true, false, false, 0, -1, "MIDI Learn|0|on / >Learn...|9|on / --"},
    {Control::box, false, false, true, false, 0, -1, "Lock|5|on|icon / -- / Lock All|7|on / Unlock All|8|on"},
    {Control::box, false, true, false, false, 1, -1,
     "MIDI Learn|0|on / >Learning...|9|off / >Stop Learning|10|on / --"},
    {Control::box, false, true, true, true, 2, 74,
     "Parameter Lock|0|on / >Unlock|6|on|icon / >-- / >Lock All|7|on / >Unlock All|8|on / -- / MIDI Learn|0|on / "
     ">Remove CC(74)|11|on / --"},
};

// Sets the five learn and lock fields directly, so Widget needs all of them as accessible members;
// the button, knob and box here all have them.
template <typename Widget>
void applyLearnAndLockState(Widget& widget, const MenuCase& c)
{
    widget.midiLearnEnabled = c.learn;
    widget.lockBadgeEnabled = c.lock;
    widget.locked = c.locked;
    widget.learnState = c.learnState;
    widget.learnedController = c.controller;
}

// The menu the control builds in the case's state, one line per item.
juce::String menuLinesFor(const MenuCase& c)
{
    // Each case builds a fresh control, so no state carries over from one row to the next. Only
    // the knob has an Edit Value flag to set.
    switch (c.control)
    {
        case Control::button:
        {
            orvane::OrvaneButton button;
            applyLearnAndLockState(button, c);
            button.buildLearnAndLockMenu();
            return lines(button.menu);
        }
        case Control::knob:
        {
            orvane::OrvaneKnob knob("k");
            knob.editValueEnabled = c.edit;
            applyLearnAndLockState(knob, c);
            knob.buildPopupMenu();
            return lines(knob.menu);
        }
        case Control::box:
        {
            orvane::OrvaneBox box;
            applyLearnAndLockState(box, c);
            box.buildPopupMenu();
            return lines(box.menu);
        }
    }
    // Reached only for a Control value outside the three cases.
    return {};
}

TEST(LearnAndLockMenus, ItemsFollowTheLearnAndLockState)
{
    // The row number in the failure message is the element's offset in the array, found by pointer
    // difference.
    for (const auto& c : kMenuCases)
        EXPECT_EQ(menuLinesFor(c), c.expected) << "control " << static_cast<int>(c.control) << ", row " << (&c - kMenuCases);
}

TEST(ButtonMenu, PadlockIconsTakeTheLabelTextColour)
{
    // Draws a padlock in white, centred on a transparent 32 by 32 image.
    auto icon = orvane::LearnLockMenu::makePadlockIcon(true, juce::Colours::white);
    ASSERT_NE(icon, nullptr);
    juce::Image image(juce::Image::ARGB, 32, 32, true);
    {
        juce::Graphics g(image);
        icon->drawWithin(g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
    // Counts only mostly opaque pixels, with alpha above 200, so antialiased edges are counted as
    // neither white nor dark.
    int white = 0, dark = 0;

    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const auto p = image.getPixelAt(x, y);

            if (p.getAlpha() > 200)
                (p.getBrightness() > 0.9f ? white : dark)++;
        }

    // Enough white pixels show that something was drawn, and no dark ones show that the icon uses
    // only the colour it was given.
    EXPECT_GT(white, 50);
    EXPECT_EQ(dark, 0);

    orvane::OrvaneButton button;
    button.setColour(juce::Label::textColourId, juce::Colours::white);
    // The icon colour is taken from the button's Label text colour.
    EXPECT_EQ(orvane::LearnLockMenu::iconColourFor(button), juce::Colours::white);
}

TEST(ButtonMenu, ResultsChangeStateThenTellTheOwner)
{
    juce::Component parent;
    parent.setSize(200, 200);
    widgettest::GestureProcessor processor;
    auto* parameter = processor.addBool("Echo Enable", false);
    orvane::OrvaneButton button;
    parent.addAndMakeVisible(button);
    const juce::Image off(juce::Image::ARGB, 40, 40, true), on(juce::Image::ARGB, 40, 40, true);
    button.initWithParameter(parameter, off, on, 10, 10);
    button.midiLearnEnabled = true;
    widgettest::ActionRecorder owner;
    button.addListeners(nullptr, &owner);

    // Results 1 and 2 lock and unlock, 5 and 6 start and stop learning, 7 removes the learned
    // controller, and 3 and 4 lock and unlock all. 0 and 99 match no item and send nothing.
    button.handleMenuResult(1);
    EXPECT_TRUE(button.locked);
    EXPECT_TRUE(button.lockBadge.isVisible());
    button.handleMenuResult(2);
    EXPECT_FALSE(button.locked);
    EXPECT_FALSE(button.lockBadge.isVisible());
    button.handleMenuResult(5);
    EXPECT_EQ(button.learnState, 1);
    button.handleMenuResult(6);
    EXPECT_EQ(button.learnState, 0);
    // Puts the button in the learned state that Remove CC applies to.
    button.learnState = 2;
    button.handleMenuResult(7);
    EXPECT_EQ(button.learnState, 0);
    EXPECT_TRUE(button.removeLearnRequested);
    button.handleMenuResult(3);
    button.handleMenuResult(4);
    button.handleMenuResult(0);
    button.handleMenuResult(99);

    EXPECT_TRUE(owner.messages.isEmpty()); // delivered later, on the message thread
    // Waits for seven messages, one per handled result, in the order the results were given.
    widgettest::pumpUntil([&owner] { return owner.messages.size() == 7; });
    EXPECT_EQ(owner.messages.joinIntoString(","),
              "LockParameterUpdate,LockParameterUpdate,midiLearning,midiLearnCancel,removeMidiLearned,"
              "LockParameterAll,unLockParameterAll");
}

TEST(ButtonMenu, RightClickOpensTheMenuWithoutClicking)
{
    widgettest::MenuCapture menus;
    widgettest::GestureProcessor processor;
    auto* parameter = processor.addBool("Drive Enable", false);
    juce::Component parent;
    parent.setSize(200, 200);
    orvane::OrvaneButton button;
    parent.addAndMakeVisible(button);
    const juce::Image art(juce::Image::ARGB, 40, 40, true);
    button.initWithParameter(parameter, art, art, 0, 0);
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };

    {
        // The override makes the widget read the press as the right button; the event carries the
        // same modifiers.
        RealtimeModifiers::ScopedOverride right(kRightButton);
        button.mouseDown(makeMouseEvent(button, {5.0f, 5.0f}, kRightButton));
    }
    EXPECT_EQ(menus.count(), 1);
    // A context press opens the menu but neither clicks nor toggles.
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button.getToggleState());
    // The menu uses 24-pixel items and is attached to the button itself.
    EXPECT_EQ(menus.options().getStandardItemHeight(), 24);
    EXPECT_EQ(menus.options().getTargetComponent(), &button);
    // Answering with item 1 locks the button.
    menus.answer(1);
    EXPECT_TRUE(button.locked);

    // Left-handed: the physical left button opens the menu, the right one clicks.
    button.leftHanded = true;
    {
        RealtimeModifiers::ScopedOverride left(kLeftButton);
        button.mouseDown(makeMouseEvent(button, {5.0f, 5.0f}));
    }
    EXPECT_EQ(menus.count(), 2);
    EXPECT_EQ(clicks, 0);
    // Closes this menu with result 0, which matches no item.
    menus.answer(0);
    {
        RealtimeModifiers::ScopedOverride right(kRightButton);
        button.mouseDown(makeMouseEvent(button, {5.0f, 5.0f}, kRightButton));
    }
    // With left-handed set, the right press clicks and toggles, and opens no new menu.
    EXPECT_EQ(menus.count(), 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(button.getToggleState());

    // Neither lock nor learn offered: a context click does nothing at all.
    orvane::OrvaneButton plain;
    parent.addAndMakeVisible(plain);
    plain.initWithImages(art, art, 0, 0, nullptr);
    plain.onClick = [&clicks] { ++clicks; };
    {
        // Ctrl with the left button makes a context click. With no lock or learn to offer, it must
        // neither open a menu nor click.
        RealtimeModifiers::ScopedOverride ctrl(
            juce::ModifierKeys(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier));
        plain.mouseDown(makeMouseEvent(plain, {5.0f, 5.0f}));
    }
    EXPECT_EQ(menus.count(), 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(plain.getToggleState());
}

TEST(ButtonMenu, AnswerAfterTheButtonIsGoneDoesNothing)
{
    widgettest::MenuCapture menus;
    widgettest::ActionRecorder owner;
    {
        orvane::OrvaneButton button;
        button.midiLearnEnabled = true;
        // The listener is added directly, so the owner would receive a message if the answer were
        // still handled.
        button.addActionListener(&owner);
        button.setVisible(true);
        RealtimeModifiers::ScopedOverride right(kRightButton);
        button.mouseDown(makeMouseEvent(button, {1.0f, 1.0f}, kRightButton));
        ASSERT_TRUE(menus.hasMenu());
    }
    // The button was destroyed at the end of the block while its menu was open, so answering Learn
    // afterwards must send nothing.
    menus.answer(5);
    pumpMessages(30);
    EXPECT_TRUE(owner.messages.isEmpty());
}

//======================================================================================================================
TEST(KnobMenu, LearnedControllerRoundTrip)
{
    orvane::OrvaneKnob knob("k");
    knob.midiLearnEnabled = true;
    // Setting a controller switches learnState to 2 and rebuilds the menu, since lines reads
    // knob.menu here without any call to buildPopupMenu.
    knob.setMidiLearnedController(74);
    EXPECT_EQ(knob.learnState, 2);
    EXPECT_EQ(lines(knob.menu), "MIDI Learn|0|on / >Remove CC(74)|7|on / --");
    knob.setMidiLearnedController(-1);
    EXPECT_EQ(knob.learnState, 0);
    EXPECT_EQ(lines(knob.menu), "MIDI Learn|0|on / >Learn...|5|on / --");
}

TEST(KnobMenu, RightPressOpensTheMenuAndResultsReachTheOwner)
{
    widgettest::MenuCapture menus;
    widgettest::GestureProcessor processor;
    auto* parameter = processor.addFloat("Echo Mix", orvane::ParameterType::percent, 0.5f);
    juce::Component parent, grandparent;
    grandparent.setSize(400, 400);
    grandparent.addAndMakeVisible(parent);
    parent.setBounds(10, 10, 300, 300);
    orvane::OrvaneKnob knob("k");
    parent.addAndMakeVisible(knob);
    const juce::Image strip(juce::Image::ARGB, 20, 20 * 129, true);
    knob.setValueDisplayMode(2, &parent);
    knob.initWithParameter(parameter, strip, 129, 50, 50, juce::Slider::RotaryHorizontalVerticalDrag);
    knob.midiLearnEnabled = true;
    // With this set, the menu is attached to the knob's grandparent rather than to the knob.
    knob.setMenuOnGrandparent(1);
    widgettest::ActionRecorder owner;
    knob.addListeners(nullptr, &owner);

    {
        RealtimeModifiers::ScopedOverride right(kRightButton);
        knob.mouseDown(makeMouseEvent(knob, {5.0f, 5.0f}, kRightButton));
    }
    ASSERT_TRUE(menus.hasMenu());
    EXPECT_EQ(menus.options().getTargetComponent(), &grandparent);
    // This test never sets editValueEnabled; after initWithParameter in display mode 2, the item
    // is present anyway.
    EXPECT_TRUE(describeMenu(menus.menu(), itemWithIdAndState).contains("Edit Value|8|on"));
    menus.answer(1);
    EXPECT_TRUE(knob.locked);
    // Locking from the menu sets randomLocked as well as locked.
    EXPECT_TRUE(knob.randomLocked);
    EXPECT_TRUE(knob.lockBadge.isVisible());

    knob.handleMenuResult(5);
    EXPECT_EQ(knob.learnState, 1);
    // A learned controller gives Remove CC something to remove.
    knob.setMidiLearnedController(12);
    knob.handleMenuResult(7);
    EXPECT_EQ(knob.learnState, 0);
    EXPECT_TRUE(knob.removeLearnRequested);
    knob.handleMenuResult(2);
    EXPECT_FALSE(knob.lockBadge.isVisible());

    // Four messages in the order of the results: lock, learn, remove, unlock.
    widgettest::pumpUntil([&owner] { return owner.messages.size() == 4; });
    EXPECT_EQ(owner.messages.joinIntoString(","),
              "LockParameterUpdate,midiLearning,removeMidiLearned,LockParameterUpdate");

    // Left-handed: a right press drags instead.
    knob.setLeftHanded(true);
    {
        RealtimeModifiers::ScopedOverride right(kRightButton);
        knob.mouseDown(makeMouseEvent(knob, {5.0f, 5.0f}, kRightButton));
    }
    // The menu count stays at 1 and the knob is pressed, so the right button now drags.
    EXPECT_EQ(menus.count(), 1);
    EXPECT_TRUE(knob.mouseIsDown);
}

TEST(KnobMenu, LockOnAHiddenKnobKeepsTheBadgeHidden)
{
    widgettest::GestureProcessor processor;
    auto* parameter = processor.addFloat("Tone", orvane::ParameterType::percent, 0.5f);
    juce::Component parent;
    orvane::OrvaneKnob knob("k");
    // addChildComponent adds the knob without making it visible, so locking it leaves the badge
    // hidden.
    parent.addChildComponent(knob);
    knob.initWithParameter(parameter, juce::Image(juce::Image::ARGB, 8, 8 * 129, true), 129, 0, 0,
                           juce::Slider::RotaryHorizontalVerticalDrag);
    knob.handleMenuResult(1);
    EXPECT_TRUE(knob.locked);
    EXPECT_FALSE(knob.lockBadge.isVisible());
}

TEST(KnobMenu, AnswerAfterTheKnobIsGoneDoesNothing)
{
    widgettest::MenuCapture menus;
    widgettest::ActionRecorder owner;
    {
        orvane::OrvaneKnob knob("k");
        knob.midiLearnEnabled = true;
        knob.addActionListener(&owner);
        RealtimeModifiers::ScopedOverride right(kRightButton);
        knob.mouseDown(makeMouseEvent(knob, {1.0f, 1.0f}, kRightButton));
        ASSERT_TRUE(menus.hasMenu());
    }
    // The knob was destroyed with its menu still open, so answering Learn afterwards must send
    // nothing.
    menus.answer(5);
    pumpMessages(30);
    EXPECT_TRUE(owner.messages.isEmpty());
}

//======================================================================================================================
TEST(BoxMenu, ResultsAndTheBoxsOwnBadge)
{
    widgettest::GestureProcessor processor;
    auto* choice = processor.addChoice("Mode", {"A", "B", "C"});
    juce::Component parent;
    parent.setSize(300, 100);
    orvane::OrvaneBox box;
    parent.addAndMakeVisible(box);
    box.addItem("A", 1);
    box.addItem("B", 2);
    box.addItem("C", 3);
    box.initWithParameter(choice, 20, 10, 120, 30);
    box.midiLearnEnabled = true;
    widgettest::ActionRecorder owner;
    box.addListeners(nullptr, &owner);

    EXPECT_EQ(box.lockBadge.getParentComponent(), &box); // the box owns its badge
    // Unlike a knob's badge, this one is in the box's own coordinates: 2 pixels in from the box's
    // corner, wherever the box sits in its parent.
    EXPECT_EQ(box.lockBadge.getBounds(), juce::Rectangle<int>(2, 2, 13, 13));

    // Box ids are the button ones plus 4: 5 locks, 6 unlocks, 7 and 8 lock and unlock all, 9
    // learns, 10 stops learning and 11 removes.
    box.handleMenuResult(5);
    EXPECT_TRUE(box.locked);
    EXPECT_TRUE(box.lockBadge.isVisible());
    box.setVisible(false);
    EXPECT_FALSE(box.lockBadge.isVisible());
    box.setVisible(true);
    EXPECT_TRUE(box.lockBadge.isVisible());
    box.handleMenuResult(6);
    EXPECT_FALSE(box.lockBadge.isVisible());
    box.handleMenuResult(9);
    EXPECT_EQ(box.learnState, 1);
    box.setMidiLearnedController(-1); // the value already stored: still learning
    EXPECT_EQ(box.learnState, 1);
    box.handleMenuResult(10);
    // A learned controller of 20 is set before Remove CC.
    box.setMidiLearnedController(20);
    box.handleMenuResult(11);
    EXPECT_TRUE(box.removeLearnRequested);
    box.handleMenuResult(7);
    box.handleMenuResult(8);
    box.handleMenuResult(0);
    // Seven messages, in the same order as the button's, from the box's shifted ids.
    widgettest::pumpUntil([&owner] { return owner.messages.size() == 7; });
    EXPECT_EQ(owner.messages.joinIntoString(","),
              "LockParameterUpdate,LockParameterUpdate,midiLearning,midiLearnCancel,removeMidiLearned,"
              "LockParameterAll,unLockParameterAll");
}

TEST(BoxMenu, ValueAndImageBoxesOfferOnlyTheLockSubmenu)
{
    widgettest::MenuCapture menus;
    orvane::ValueBox valueBox;
    valueBox.setBounds(0, 0, 80, 24);
    // Value boxes use the box numbering, with Lock at 5.
    valueBox.buildLockMenu();
    EXPECT_EQ(lines(valueBox.lockMenu),
              "Parameter Lock|0|on / >Lock|5|on|icon / >-- / >Lock All|7|on / >Unlock All|8|on");

    orvane::ImageBox imageBox;
    {
        RealtimeModifiers::ScopedOverride right(kRightButton);
        imageBox.mouseDown(makeMouseEvent(imageBox, {1.0f, 1.0f}, kRightButton));
    }
    EXPECT_EQ(menus.count(), 0); // no lock offered after construction

    // Enabling the badge is enough for a right press to offer the lock menu.
    imageBox.lockBadgeEnabled = true;
    {
        RealtimeModifiers::ScopedOverride right(kRightButton);
        imageBox.mouseDown(makeMouseEvent(imageBox, {1.0f, 1.0f}, kRightButton));
    }
    ASSERT_EQ(menus.count(), 1);
    // Item 5 is Lock in the box numbering.
    menus.answer(5);
    EXPECT_TRUE(imageBox.locked);
    EXPECT_TRUE(imageBox.lockBadge.isVisible());
}
} // namespace
