/*
 * A combo box that mirrors a choice parameter, steps through items from optional side arrows, can
 * show a picture per item, and offers a lock and MIDI-learn context menu whose choices reach
 * action listeners through LearnLockMenu::applyResult. Named timers mark the user as busy
 * choosing: while any runs or the item list is open, updateFromParameter ignores refreshes that
 * are not forced, so a parameter update cannot overwrite a pick in progress. Stepped selections
 * are throttled to one per kThrottleMs, with pendingTimer applying the latest deferred index.
 */
#include "widgets/OrvaneBox.h"

#include "widgets/LearnLockMenu.h"
#include "widgets/LockBadge.h"
#include "widgets/PopupMenuLauncher.h"
#include "widgets/RealtimeModifiers.h"

#include "BinaryData.h"

namespace orvane
{
namespace
{
// Timer periods in milliseconds: arrow flash, list-open polling, choosing window after a step,
// extra window after the list closes, selection throttle.
constexpr int kArrowFlashMs = 250;
constexpr int kListPollMs = 100;
constexpr int kChoosingMs = 1000;
constexpr int kAfterListMs = 50;
constexpr int kThrottleMs = 100;
constexpr int kArrowFadeMs = 70;
constexpr float kArrowRestAlpha = 0.42f;
constexpr float kArrowFlashAlpha = 0.9f;
// Badge style number that re-decodes the artwork; any other style reuses the image already loaded.
constexpr int kLockBadgeStyleReload = 4;

std::unique_ptr<juce::Drawable> makeArrow(const char* resource, juce::Colour colour)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(resource, size);

    if (data == nullptr)
        return nullptr;

    auto arrow = juce::Drawable::createFromImageData(data, static_cast<size_t>(size));

    if (arrow != nullptr)
        arrow->replaceColour(juce::Colours::black, colour);

    return arrow;
}
} // namespace

OrvaneBox::OrvaneBox()
    : juce::ComboBox(juce::String())
    , lockImage(LockBadge::loadImage())
{
    initLockBadge();
    menu.setLookAndFeel(&getLookAndFeel());
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

OrvaneBox::~OrvaneBox()
{
    setLookAndFeel(nullptr);
    menu.setLookAndFeel(nullptr);
}

//======================================================================================================================
void OrvaneBox::initWithParameter(OrvaneParameterChoice* newParameter, int x, int y, int width, int height)
{
    parameter = newParameter;
    locked = false;
    setBounds(x, y, width, height);
    setJustificationType(juce::Justification::centred);
    setScrollWheelEnabled(true);

    // A box without a parameter starts with the badge disabled, and updateFromParameter returns at
    // once for it.
    lockBadgeEnabled = parameter != nullptr;

    if (parameter == nullptr)
        lockBadge.setVisible(false);

    applyBadgeRule();
    // -1 clears the remembered id, so the update below is not skipped as unchanged.
    lastParameterId = -1;
    updateFromParameter(true);

    // Pictures show only when addItemWithImage stored some before this call; adding them
    // afterwards leaves showItemImages false.
    showItemImages = !itemImages.isEmpty();

    if (showItemImages)
    {
        addAndMakeVisible(itemImageView);
        itemImageView.setBounds(getLocalBounds());
        itemImageView.setInterceptsMouseClicks(false, false);
        itemImageView.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        updateItemImage();
    }
    else
    {
        itemImageView.setVisible(false);
    }

    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    lockBadge.setVisible(false);
    menu.setLookAndFeel(&getLookAndFeel());
}

void OrvaneBox::addItemWithImage(const juce::String& text, int itemId, const juce::Image& image, bool skipLastItem)
{
    addItem(text, itemId);

    // Invalid images are not stored, so itemImages lines up with item indices only when every item
    // was given a valid image.
    if (image.isValid())
        itemImages.add(image);

    // Each call overwrites the flag, so the last call decides whether stepping skips the final
    // item.
    lastItemSkipped = skipLastItem;
}

void OrvaneBox::clearItems(juce::NotificationType notification)
{
    itemImages.clear();
    showItemImages = false;
    itemImageView.setVisible(false);
    clear(notification);
}

void OrvaneBox::addListeners(juce::ComboBox::Listener* boxListener, juce::ActionListener* actionListener)
{
    if (boxListener != nullptr)
        addListener(boxListener);

    if (actionListener != nullptr)
        addActionListener(actionListener);
}

void OrvaneBox::updateFromParameter(bool force)
{
    if (parameter == nullptr)
        return;

    // Any of these timers running, or the list being open, means the user is choosing right now.
    const bool choosing = isTimerRunning(arrowFlashTimer) || isTimerRunning(listOpenTimer) ||
                          isTimerRunning(choosingTimer) || isPopupActive();

    if (choosing && !force)
        return;

    // Halves go to the even neighbour.
    const int id = static_cast<int>(std::nearbyint(parameter->value.load())) + 1;

    // A value of 2.0 gives id 3; nothing is redone while both the shown id and the last applied id
    // already equal it.
    if (id == getSelectedId() && id == lastParameterId)
        return;

    lastParameterId = id;
    pendingIndex = id - 1;
    setSelectedId(id, juce::dontSendNotification);
    updateItemImage();
    repaint();
}

float OrvaneBox::getNormalisedValue() const
{
    if (parameter == nullptr)
        return 0.0f;

    const auto& range = parameter->getNormalisableRange();
    // Ids are one above indices: id 3 on a 0 to 4 range gives index 2 and 0.5; with nothing
    // selected (id 0) the -1 snaps to the range start.
    return range.convertTo0to1(range.snapToLegalValue(static_cast<float>(getSelectedId() - 1)));
}

//======================================================================================================================
void OrvaneBox::setArrows(bool enabled, bool threeZones, int size)
{
    arrowsEnabled = enabled;
    threeZoneClicks = threeZones;
    arrowSize = size;

    if (!enabled)
    {
        leftArrow.reset();
        rightArrow.reset();
        repaint();
        return;
    }

    // Size -1 fits the arrow to the height: at height 30 the side is 22 with a 4 pixel margin;
    // size 16 is centred with a margin of 7.
    const int side = arrowSize == -1 ? getHeight() - 8 : arrowSize;
    const int margin = arrowSize == -1 ? 4 : (getHeight() - side) / 2;
    const auto colour = findColour(juce::ComboBox::arrowColourId);
    // Assigning new drawables deletes the previous ones, which leave the box as they are
    // destroyed.
    leftArrow = makeArrow("chevronleft_svg", colour);
    rightArrow = makeArrow("chevronright_svg", colour);

    // The left arrow sits arrowInset from the left edge and the right arrow mirrors it from the
    // right edge.
    const juce::Rectangle<int> areas[] = {{arrowInset, margin, side, side},
                                          {getWidth() - side - arrowInset, margin, side, side}};
    juce::Drawable* arrows[] = {leftArrow.get(), rightArrow.get()};

    for (int i = 0; i < 2; ++i)
    {
        if (auto* arrow = arrows[i])
        {
            // Each arrow is added hidden and transparent; entering the box fades it in.
            addChildComponent(arrow);
            arrow->setTransformToFit(areas[i].toFloat(), juce::RectanglePlacement::centred);
            arrow->setInterceptsMouseClicks(false, false);
            arrow->setMouseCursor(juce::MouseCursor::PointingHandCursor);
            arrow->setAlpha(0.0f);
            arrow->setVisible(false);
        }
    }
}

void OrvaneBox::setArrowInset(int inset)
{
    arrowInset = inset;
    setArrows(arrowsEnabled, threeZoneClicks, arrowSize);
}

void OrvaneBox::setArrowsAlpha(float alpha)
{
    for (auto* arrow : {leftArrow.get(), rightArrow.get()})
    {
        if (arrow != nullptr)
        {
            arrow->setVisible(alpha > 0.0f);
            arrow->setAlpha(alpha);
        }
    }
}

// Walks from start in direction, wrapping at both ends, and returns the first index whose item has
// a nonzero id and is enabled, or -1.
int OrvaneBox::findSelectableIndex(int start, int direction) const
{
    const int count = getNumItems();

    if (count <= 0)
        return -1;

    const auto normalise = [this, count, direction](int index)
    {
        if (direction > 0)
        {
            // Forward past the end, or onto a skipped last item, wraps to 0: with 5 items and the
            // last skipped, start 4 gives 0.
            if (index >= count || (lastItemSkipped && index >= count - 1))
                return 0;
        }
        else
        {
            // Backward before 0 wraps to the last item, or to the one before it when the last is
            // skipped: start -1 with 5 items gives 3.
            if (index < 0)
                index = count - 1;

            if (lastItemSkipped && index == count - 1)
                return juce::jmax(0, count - 2);
        }

        return index;
    };

    const auto selectable = [this, count](int index)
    { return index >= 0 && index < count && getItemId(index) != 0 && isItemEnabled(getItemId(index)); };

    const int first = normalise(start);

    if (count == 1)
        return selectable(first) ? first : -1;

    int candidate = first;

    for (int tries = 0; tries < 2 * count; ++tries)
    {
        if (selectable(candidate))
            return candidate;

        candidate = normalise(candidate + direction);
    }

    return selectable(first) ? first : -1;
}

void OrvaneBox::selectIndexThrottled(int index)
{
    // Each step restarts the one-second choosing window, so parameter updates keep waiting while
    // the user clicks.
    startTimer(choosingTimer, kChoosingMs);
    pendingIndex = index;

    // Clicks 30 ms apart: the first applies at once; the second and third each restart
    // pendingTimer, which fires 100 ms after the third and applies only its index.
    if (isTimerRunning(appliedTimer))
    {
        startTimer(pendingTimer, kThrottleMs);
        return;
    }

    setSelectedItemIndex(index, juce::sendNotificationAsync);
    updateItemImage();
    startTimer(appliedTimer, kThrottleMs);
}

void OrvaneBox::flashArrow(juce::Drawable* arrow)
{
    if (!arrowsEnabled)
        return;

    if (arrow != nullptr)
        arrow->setAlpha(kArrowFlashAlpha);

    repaint();
    // The flash timer also counts as choosing; when it fires the arrows return to the resting
    // alpha.
    startTimer(arrowFlashTimer, kArrowFlashMs);
}

void OrvaneBox::selectNext()
{
    // With nothing selected the index is -1, so the search starts at item 0.
    const int index = findSelectableIndex(getSelectedItemIndex() + 1, 1);

    if (index >= 0)
        selectIndexThrottled(index);

    flashArrow(rightArrow.get());
}

void OrvaneBox::selectPrevious()
{
    // With nothing selected, -2 wraps to the last item, or the one before it when the last is
    // skipped.
    const int index = findSelectableIndex(getSelectedItemIndex() - 1, -1);

    if (index >= 0)
        selectIndexThrottled(index);

    flashArrow(leftArrow.get());
}

void OrvaneBox::selectIndex(int index)
{
    if (index >= 0)
        selectIndexThrottled(index);
}

void OrvaneBox::updateItemImage()
{
    if (!showItemImages || itemImages.isEmpty())
        return;

    const int index = getSelectedItemIndex();

    if (index >= 0 && index < itemImages.size())
        itemImageView.setImage(itemImages[index]);
}

void OrvaneBox::refreshLookAndFeel()
{
    auto& inherited = getLookAndFeel();
    // Sets the inherited look-and-feel explicitly on the box and its menu, so later changes to an
    // ancestor's no longer reach them.
    setLookAndFeel(&inherited);
    menu.setLookAndFeel(&inherited);
}

//======================================================================================================================
void OrvaneBox::applyBadgeRule()
{
    // The badge needs all three: the box visible, the badge enabled and the parameter locked;
    // visibilityChanged reapplies this.
    lockBadge.setVisible(isVisible() && lockBadgeEnabled && locked);
}

void OrvaneBox::setLockBadgeEnabled(bool enabled)
{
    lockBadgeEnabled = enabled;

    if (!enabled)
        lockBadge.setVisible(false);

    applyBadgeRule();
}

void OrvaneBox::setLocked(bool shouldBeLocked)
{
    locked = shouldBeLocked;

    // locked is kept even with the badge disabled, so a later setLockBadgeEnabled(true) shows the
    // badge at once on a visible box.
    if (lockBadgeEnabled)
    {
        lockBadge.setVisible(locked);
        applyBadgeRule();
    }
    else
    {
        lockBadge.setVisible(false);
    }
}

void OrvaneBox::setLockBadgePosition(int x, int y)
{
    lockBadge.setBounds(x, y, LockBadge::kSize, LockBadge::kSize);
}

void OrvaneBox::initLockBadge()
{
    addChildComponent(lockBadge);
    LockBadge::configure(lockBadge, lockImage, true);
    lockBadge.setBounds(LockBadge::kInset, LockBadge::kInset, LockBadge::kSize, LockBadge::kSize);
}

void OrvaneBox::setLockBadgeStyle(int style)
{
    // Only kLockBadgeStyleReload decodes the artwork again; every style then reapplies the current
    // image.
    if (style == kLockBadgeStyleReload)
        lockImage = LockBadge::loadImage();

    lockBadge.setImage(lockImage, juce::RectanglePlacement::stretchToFit);
}

void OrvaneBox::setMidiLearnAvailable(bool available)
{
    midiLearnAvailable = available;

    if (!available)
        learnState = 0;
}

void OrvaneBox::setMidiLearnedController(int controller)
{
    if (controller != learnedController)
    {
        learnedController = controller;
        // -1 means no controller, which returns the box to idle; any other number marks it
        // learned. The menu is rebuilt even when nothing changed.
        learnState = controller == -1 ? 0 : 2;
    }

    buildPopupMenu();
}

void OrvaneBox::buildPopupMenu()
{
    menu.clear();
    const auto colour = LearnLockMenu::iconColourFor(*this);

    // With learning enabled the lock items move into their own submenu; without it they sit
    // directly in the menu, and with neither the menu stays empty.
    if (midiLearnEnabled)
    {
        if (lockBadgeEnabled)
        {
            juce::PopupMenu lockItems;
            LearnLockMenu::addLockItems(lockItems, locked, colour, LearnLockMenu::boxLockIds);
            menu.addSubMenu(LearnLockMenu::lockSubmenuTitle, lockItems);
            menu.addSeparator();
        }

        juce::PopupMenu learnItems;
        LearnLockMenu::addLearnItems(learnItems, learnState, learnedController, LearnLockMenu::boxLearnIds);
        menu.addSubMenu(LearnLockMenu::learnSubmenuTitle, learnItems);
        menu.addSeparator();
    }
    else if (lockBadgeEnabled)
    {
        LearnLockMenu::addLockItems(menu, locked, colour, LearnLockMenu::boxLockIds);
    }
}

bool OrvaneBox::shouldShowPopupMenu(juce::ModifierKeys keys) const
{
    return RealtimeModifiers::isPopupMenuClick(keys) && (lockBadgeEnabled || midiLearnEnabled);
}

void OrvaneBox::showPopupMenu()
{
    const auto options =
        juce::PopupMenu::Options().withTargetComponent(this).withMousePosition().withStandardItemHeight(
            kMenuItemHeight);
    // forComponent hands the callback a null box if the box is deleted before the menu returns.
    PopupMenuLauncher::show(menu, options, juce::ModalCallbackFunction::forComponent(popupMenuCallback, this));
}

void OrvaneBox::popupMenuCallback(int result, OrvaneBox* box)
{
    if (box != nullptr)
        box->handleMenuResult(result);
}

void OrvaneBox::handleMenuResult(int result)
{
    LearnLockMenu::applyResult(*this, result, LearnLockMenu::boxLockIds, LearnLockMenu::boxLearnIds,
                               [this](bool shouldBeLocked)
                               {
                                   locked = shouldBeLocked;

                                   // Unlock always hides the badge; Lock shows it only where the badge is enabled.
                                   lockBadge.setVisible(shouldBeLocked && lockBadgeEnabled);
                                   applyBadgeRule();
                               });
}

juce::ModifierKeys OrvaneBox::getEffectiveMouseModifiers() const
{
    return RealtimeModifiers::getEffective(leftHanded);
}

//======================================================================================================================
void OrvaneBox::mouseDown(const juce::MouseEvent& e)
{
    const auto keys = getEffectiveMouseModifiers();
    // A copy of the event that carries the effective keys.
    const juce::MouseEvent withKeys(e.source, e.position, keys, e.pressure, e.orientation, e.rotation, e.tiltX, e.tiltY,
                                    e.eventComponent, e.originalComponent, e.eventTime, e.mouseDownPosition,
                                    e.mouseDownTime, e.getNumberOfClicks(), e.mouseWasDraggedSinceMouseDown());

    if (shouldShowPopupMenu(keys))
    {
        buildPopupMenu();
        showPopupMenu();
        return;
    }

    // With arrows, three-zone boxes step from their outer fifths and open the list between them;
    // otherwise every click steps and the list never opens from a click.
    if (arrowsEnabled)
    {
        const int x = e.x;
        const int fifth = getWidth() / 5;

        // Width 100 gives fifths of 20: x up to 20 steps back, x from 80 steps forward, and 21 to
        // 79 opens the list.
        if (threeZoneClicks)
        {
            if (x <= fifth)
            {
                selectPrevious();
                return;
            }

            if (x >= 4 * fifth)
            {
                selectNext();
                return;
            }
        }
        else
        {
            if (x < getWidth() / 2)
                selectPrevious();
            else
                selectNext();

            return;
        }
    }

    // Polling the open list keeps the user counted as choosing while it is open and for 50 ms
    // after it closes.
    startTimer(listOpenTimer, kListPollMs);
    juce::ComboBox::mouseDown(withKeys);
}

void OrvaneBox::fadeArrows(float alpha)
{
    for (auto* arrow : {leftArrow.get(), rightArrow.get()})
    {
        if (alpha > 0.0f)
            arrow->setVisible(true);

        animator.animateComponent(arrow, arrow->getBounds(), alpha, kArrowFadeMs, true, 1.0, 1.0);
    }
}

void OrvaneBox::mouseMove(const juce::MouseEvent& e)
{
    juce::ComboBox::mouseMove(e);

    // Fading starts only while the arrows are hidden and no animation runs, so repeated moves do
    // not restart it.
    if (arrowsEnabled && leftArrow != nullptr && rightArrow != nullptr && !leftArrow->isVisible() &&
        !animator.isAnimating())
        fadeArrows(kArrowRestAlpha);
}

void OrvaneBox::mouseEnter(const juce::MouseEvent& e)
{
    juce::ComboBox::mouseEnter(e);

    if (arrowsEnabled && leftArrow != nullptr && rightArrow != nullptr && !leftArrow->isVisible() &&
        !animator.isAnimating())
        fadeArrows(kArrowRestAlpha);
}

void OrvaneBox::mouseExit(const juce::MouseEvent& e)
{
    juce::ComboBox::mouseExit(e);

    if (arrowsEnabled && leftArrow != nullptr && rightArrow != nullptr)
        fadeArrows(0.0f);
}

void OrvaneBox::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    juce::ComboBox::mouseWheelMove(e, wheel);
    updateItemImage();
}

void OrvaneBox::visibilityChanged()
{
    juce::ComboBox::visibilityChanged();
    applyBadgeRule();
}

void OrvaneBox::lookAndFeelChanged()
{
    juce::ComboBox::lookAndFeelChanged();
    menu.setLookAndFeel(&getLookAndFeel());
}

juce::MouseCursor OrvaneBox::getMouseCursor()
{
    // Always the pointing hand, whatever cursor was set on the box.
    return juce::MouseCursor::PointingHandCursor;
}

void OrvaneBox::resized()
{
    // With pictures, the image view covers the box and the base layout is skipped.
    if (showItemImages)
    {
        itemImageView.setBounds(getLocalBounds());
        return;
    }

    juce::ComboBox::resized();
}

void OrvaneBox::timerCallback(int timerId)
{
    switch (timerId)
    {
        case arrowFlashTimer:
            for (auto* arrow : {leftArrow.get(), rightArrow.get()})
            {
                if (arrow != nullptr)
                {
                    arrow->setVisible(true);
                    // End of a flash: both arrows return to the resting alpha and stay visible.
                    arrow->setAlpha(kArrowRestAlpha);
                }
            }

            stopTimer(arrowFlashTimer);
            break;
        case listOpenTimer:
            if (isPopupActive())
                return;

            // Once the list closes, the choosing state lasts 50 ms more.
            startTimer(choosingTimer, kAfterListMs);
            stopTimer(listOpenTimer);
            break;
        case choosingTimer:
        case appliedTimer:
            stopTimer(timerId);
            break;
        case pendingTimer:
            // Applies the newest deferred index and opens a fresh throttle window.
            setSelectedItemIndex(pendingIndex, juce::sendNotificationAsync);
            updateItemImage();
            startTimer(appliedTimer, kThrottleMs);
            stopTimer(pendingTimer);
            break;
        default:
            break;
    }
}
} // namespace orvane
