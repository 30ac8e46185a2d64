// The knob's context menu and its mouse and wheel handling.

#include "widgets/OrvaneKnob.h"

#include "widgets/LearnLockMenu.h"
#include "widgets/PopupMenuLauncher.h"
#include "widgets/RealtimeModifiers.h"

namespace orvane
{
namespace
{
// Timer ID of the value label's timer, passed to startTimer with either the hover delay or the
// leave delay below.
constexpr int kLabelTimer = 0;
constexpr int kLabelHoverMs = 200;
constexpr int kLabelLeaveMs = 450;
// Menu item ID of "Edit Value". handleMenuResult checks for it first and passes every other result
// on to LearnLockMenu.
constexpr int kEditValueIdId = 8;
constexpr int kDismissOnPressMs = 150;
constexpr int kDismissOnBubblePressMs = 250;
constexpr int kDisplayHideMs = 500;
// This delay also follows a double-click, so after a wheel move or a double-click the bubble stays
// up longer than after a release (kDisplayHideMs).
constexpr int kBubbleAfterWheelMs = 600;
constexpr int kHoverFadeMs = 20;
// Scales smooth (trackpad) wheel deltas before they are turned into steps of the parameter's
// interval.
constexpr double kSmoothWheelGain = 0.6;
} // namespace

//======================================================================================================================
void OrvaneKnob::buildPopupMenu()
{
    // The menu is rebuilt from scratch each time, so it shows the current learn and lock state.
    menu.clear();

    if (editValueEnabled)
    {
        menu.addItem(kEditValueIdId, "Edit Value");

        // With only Edit Value enabled the menu ends here, so no separator is left trailing.
        if (!midiLearnEnabled && !lockBadgeEnabled)
            return;

        menu.addSeparator();
    }

    if (midiLearnEnabled)
    {
        buildMidiLearnMenu(menu, true);
        menu.addSeparator();
    }

    if (lockBadgeEnabled)
        buildLockMenu(menu, true);
}

void OrvaneKnob::buildMidiLearnMenu(juce::PopupMenu& target, bool asSubmenu)
{
    if (!asSubmenu)
    {
        LearnLockMenu::addLearnItems(target, learnState, learnedController, LearnLockMenu::controlLearnIds);
        return;
    }

    juce::PopupMenu items;
    LearnLockMenu::addLearnItems(items, learnState, learnedController, LearnLockMenu::controlLearnIds);
    target.addSubMenu(LearnLockMenu::learnSubmenuTitle, items, true);
}

void OrvaneKnob::buildLockMenu(juce::PopupMenu& target, bool asSubmenu)
{
    const auto colour = LearnLockMenu::iconColourFor(*this);

    if (!asSubmenu)
    {
        LearnLockMenu::addLockItems(target, locked, colour, LearnLockMenu::controlLockIds);
        return;
    }

    juce::PopupMenu items;
    LearnLockMenu::addLockItems(items, locked, colour, LearnLockMenu::controlLockIds);
    target.addSubMenu(LearnLockMenu::lockSubmenuTitle, items, true);
}

void OrvaneKnob::setMidiLearnedController(int controller)
{
    if (controller != learnedController)
    {
        learnedController = controller;
        // -1 means no controller and gives state 0; any other number marks the control as learned
        // (state 2). The menu is rebuilt even when the controller did not change.
        learnState = controller == -1 ? 0 : 2;
    }

    buildPopupMenu();
}

juce::Component* OrvaneKnob::getMenuTarget()
{
    auto* parent = getParentComponent();

    // With menuOnGrandparent set, the menu is anchored to the grandparent, but only when both the
    // parent and the grandparent exist; otherwise the knob itself is the target.
    if (menuOnGrandparent != 0 && parent != nullptr && parent->getParentComponent() != nullptr)
        return parent->getParentComponent();

    return this;
}

void OrvaneKnob::showPopupMenu()
{
    // The menu is rebuilt right before it is shown, so its items match the state at the moment of
    // the click.
    buildPopupMenu();
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent(getMenuTarget())
                             .withMousePosition()
                             .withStandardItemHeight(kMenuItemHeight);
    PopupMenuLauncher::show(menu, options, juce::ModalCallbackFunction::forComponent(popupMenuCallback, this));
}

void OrvaneKnob::popupMenuCallback(int result, OrvaneKnob* knob)
{
    // forComponent passes a null pointer when the knob was deleted while the menu was open, and
    // the result is then dropped.
    if (knob != nullptr)
        knob->handleMenuResult(result);
}

void OrvaneKnob::setLockedFromMenu(bool shouldBeLocked)
{
    locked = shouldBeLocked;

    // The badge is visible only while the lock badge feature is on, and applyBadgeRule then
    // settles how it looks. The random-lock flag follows the menu choice only on random-lockable
    // knobs.
    if (lockBadgeEnabled)
    {
        lockBadge.setVisible(true);
        applyBadgeRule();
    }
    else
    {
        lockBadge.setVisible(false);
    }

    if (randomLockable)
        randomLocked = shouldBeLocked;
}

void OrvaneKnob::handleMenuResult(int result)
{
    if (result == kEditValueIdId)
    {
        showEditValueBubble();
        return;
    }

    LearnLockMenu::applyResult(*this, result, LearnLockMenu::controlLockIds, LearnLockMenu::controlLearnIds,
                               [this](bool shouldBeLocked) { setLockedFromMenu(shouldBeLocked); });
}

bool OrvaneKnob::wantsPopupMenu(juce::ModifierKeys keys) const
{
    // Only a right-click asks for the menu, and only when at least one menu feature is on.
    return keys.isRightButtonDown() && (editValueEnabled || lockBadgeEnabled || randomLockable || midiLearnEnabled);
}

juce::ModifierKeys OrvaneKnob::getEffectiveMouseModifiers() const
{
    // Reads the current modifiers through RealtimeModifiers with the knob's leftHanded setting.
    // mouseDown decides on these rather than on the event's own modifiers.
    return RealtimeModifiers::getEffective(leftHanded);
}

//======================================================================================================================
void OrvaneKnob::mouseDown(const juce::MouseEvent& e)
{
    mouseIsDown = true;
    const auto keys = getEffectiveMouseModifiers();

    // An Alt-click acts as a double-click. In juce::Slider that returns the knob to its
    // double-click value when that is enabled, and no drag starts.
    if (keys.isAltDown())
    {
        juce::Slider::mouseDoubleClick(e);
        return;
    }

    // Shift-clicks and right-clicks return before juce::Slider sees the press, so they never start
    // a drag or change the value.
    if (editValueEnabled)
    {
        if (keys.isShiftDown())
        {
            showEditValueBubble();
            return;
        }

        if (keys.isRightButtonDown())
        {
            showPopupMenu();
            return;
        }

        // A plain press closes any open Edit Value bubble after 150 ms, then goes on to the normal
        // press handling.
        dismissEditValueBubble(kDismissOnPressMs, false);
    }
    else if (keys.isRightButtonDown() && (lockBadgeEnabled || randomLockable || midiLearnEnabled))
    {
        showPopupMenu();
        return;
    }

    if (displayMode == popupDisplayMode)
    {
        // The popup display is only created on a press; one that already exists is left as it is.
        if (popupDisplay == nullptr)
            showPopupDisplay(false);
    }
    else if (displayMode == bubbleDisplay)
    {
        if (editValueEnabled)
            dismissEditValueBubble(kDismissOnBubblePressMs, false);

        showBubbleKnob(false);
    }

    juce::Slider::mouseDown(e);
}

void OrvaneKnob::mouseDrag(const juce::MouseEvent& e)
{
    mouseIsDown = true;
    // Read without the leftHanded setting, unlike in mouseDown. Only Shift is checked below.
    const auto keys = RealtimeModifiers::get();
    // The base class moves the value first, so the displays below show the value after the drag.
    juce::Slider::mouseDrag(e);

    if (displayMode == labelDisplay)
    {
        valueLabel.setText(getTextFromValue(getValue()), juce::dontSendNotification);
    }
    else if (displayMode == popupDisplayMode)
    {
        showPopupDisplay(true);
    }
    else if (displayMode == bubbleDisplay && !keys.isShiftDown())
    {
        if (editValueEnabled)
            dismissEditValueBubble(kDismissOnPressMs, false);

        showBubbleKnob(false);
    }

    // Any drag closes the Edit Value bubble at once, with a delay of 0.
    if (editValueEnabled)
        dismissEditValueBubble(0, true);
}

void OrvaneKnob::mouseUp(const juce::MouseEvent& e)
{
    mouseIsDown = false;

    // After a release the displays hide once kDisplayHideMs has passed, not at once.
    if (displayMode == popupDisplayMode && popupDisplay != nullptr)
        popupDisplay->startTimer(kDisplayHideMs);
    else if (displayMode == bubbleDisplay && valueBubble != nullptr)
        valueBubble->startTimer(kDisplayHideMs);

    juce::Slider::mouseUp(e);
}

void OrvaneKnob::mouseDoubleClick(const juce::MouseEvent& e)
{
    // A double-click relayed from another component only refreshes the bubble. The slider's own
    // double-click action runs only for presses on the knob itself.
    if (e.eventComponent == this)
        juce::Slider::mouseDoubleClick(e);

    if (displayMode == bubbleDisplay && valueBubble != nullptr)
    {
        showBubbleKnob(false);
        valueBubble->startTimer(kBubbleAfterWheelMs);
    }
}

void OrvaneKnob::mouseEnter(const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter(e);

    if (displayMode == labelDisplay)
    {
        // The label's timer fires 200 ms after the mouse enters and 450 ms after it leaves.
        startTimer(kLabelTimer, kLabelHoverMs);
    }
    else if (bubbleOnHover)
    {
        if (editValueEnabled)
            dismissEditValueBubble(kDismissOnBubblePressMs, false);

        showBubbleKnob(true);
    }
}

void OrvaneKnob::mouseExit(const juce::MouseEvent& e)
{
    juce::Slider::mouseExit(e);

    if (displayMode == labelDisplay)
    {
        // No leave timer starts while the label is being edited, so the editor stays open.
        if (!valueLabel.isBeingEdited())
            startTimer(kLabelTimer, kLabelLeaveMs);
    }
    else if (displayMode == popupDisplayMode)
    {
        if (popupDisplay != nullptr)
            popupDisplay->startTimer(kDisplayHideMs);
    }
    else if (displayMode == bubbleDisplay && valueBubble != nullptr)
    {
        // A bubble shown on hover has its hide timer stopped and fades out within 20 ms. A bubble
        // shown by a press hides after kDisplayHideMs.
        if (!bubbleOnHover)
        {
            valueBubble->startTimer(kDisplayHideMs);
        }
        else
        {
            valueBubble->stopTimer();
            fadeOut(*valueBubble, valueBubble->animator, kHoverFadeMs);
        }
    }
}

void OrvaneKnob::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (displayMode == labelDisplay)
        valueLabel.setText(getTextFromValue(getValue()), juce::dontSendNotification);

    // Taken before the wheel is applied, so a display's hide timer is restarted only if that
    // display was already on screen.
    const bool popupExisted = popupDisplay != nullptr;
    const bool bubbleExisted = valueBubble != nullptr;

    if (!isSteppedParameter())
    {
        juce::Slider::mouseWheelMove(e, wheel);
        showDisplaysAfterWheel(popupExisted, bubbleExisted);
        return;
    }

    // For stepped parameters, inertial (momentum) events are ignored, so only direct wheel
    // movement changes the position.
    if (wheel.isInertial)
        return;

    const double interval = getStepInterval();
    const double minimum = getMinimum(), maximum = getMaximum();
    // The axis with the larger movement supplies the delta, and a horizontal delta is used with
    // its sign flipped.
    const double delta = std::abs(wheel.deltaX) > std::abs(wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;

    if (wheel.isSmooth)
    {
        // Example: with interval 0.25, a delta of 0.1 gives 0.1 × 0.6 / 0.25 = 0.24 steps. The
        // fraction is kept in wheelAccumulator, so the fifth such event reaches 1.2, moves one
        // step and keeps 0.2.
        double steps = delta * kSmoothWheelGain / interval;

        if (wheel.isReversed)
            steps = -steps;

        steps += wheelAccumulator;
        // trunc rounds toward zero, so leftovers carry over in both directions: -1.3 moves one
        // step down and keeps -0.3.
        const double whole = std::trunc(steps);
        wheelAccumulator = steps - whole;

        if (whole == 0.0)
            return;

        // count is the number of positions. Minimum 0, maximum 3 and interval 1 give 4, so a value
        // of 4 wraps to 0 and -1 wraps to 3.
        int count = juce::roundToInt((maximum - minimum) / interval) + 1;

        // A range with maximum below minimum would give a count of zero or less, so it is raised
        // to 1 for the wrap loops.
        if (count <= 0)
            count = 1;

        double value = getValue() + whole * interval;

        // Positions wrap around.
        while (value > maximum)
            value -= count * interval;

        while (value < minimum)
            value += count * interval;

        setValue(juce::jlimit(minimum, maximum, value), juce::sendNotificationSync);
        refreshValueText();
        return;
    }

    double step = delta > 0.0 ? interval : -interval;

    if (wheel.isReversed)
        step = -step;

    // Snaps to multiples of the interval counted from zero. With interval 0.5, a value of 1.2
    // stepped up gives 1.7, which rounds to 1.5.
    double value = interval * std::round((getValue() + step) / interval);

    // Stepping past either end jumps to the other end instead of stopping there.
    if (value > maximum)
        value = minimum;
    else if (value < minimum)
        value = maximum;

    setValue(value, juce::sendNotificationSync);
    refreshValueText();
    showDisplaysAfterWheel(popupExisted, bubbleExisted);
}

void OrvaneKnob::showDisplaysAfterWheel(bool popupExisted, bool bubbleExisted)
{
    if (displayMode == popupDisplayMode)
    {
        // The popup display is shown, or created, with the new value. Only one that existed before
        // the wheel move gets its hide timer restarted.
        showPopupDisplay(false);

        if (popupExisted && popupDisplay != nullptr)
            popupDisplay->startTimer(kDisplayHideMs);
    }
    else if (displayMode == bubbleDisplay)
    {
        if (editValueEnabled)
            dismissEditValueBubble(kDismissOnPressMs, false);

        showBubbleKnob(false);

        // The bubble lingers for kBubbleAfterWheelMs after the wheel move, but only if it already
        // existed before it.
        if (bubbleExisted && valueBubble != nullptr)
            valueBubble->startTimer(kBubbleAfterWheelMs);
    }
}
} // namespace orvane
