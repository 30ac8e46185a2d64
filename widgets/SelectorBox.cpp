/*
 * A plain click shows the value menu and a popup click the lock menu, both through
 * PopupMenuLauncher. Value-menu results and wheel moves both end in selectValue, followed by
 * rebuildValueMenu and a change message. Each value-menu result starts a short timer that blocks
 * wheel selection while it runs. Lock results set the badge and are passed on as action messages.
 */
#include "widgets/SelectorBox.h"

#include "widgets/ActionMessages.h"
#include "widgets/LearnLockMenu.h"
#include "widgets/LockBadge.h"
#include "widgets/PopupMenuLauncher.h"
#include "widgets/RealtimeModifiers.h"

namespace orvane
{
namespace
{
constexpr int kLockBadgeStyleReload = 4;
}

SelectorBox::SelectorBox(double sliderInterval, bool badgeEnabled)
    : lockBadgeEnabled(badgeEnabled)
    , lockImage(LockBadge::loadImage())
{
    // The slider runs 0..1 in steps of sliderInterval and starts at 0, the last position.
    valueModel.setRange(0.0, 1.0, sliderInterval);
    valueModel.setValue(0.0, juce::dontSendNotification);

    addChildComponent(lockBadge);
    LockBadge::configure(lockBadge, lockImage, false);
    lockBadge.setBounds(LockBadge::kInset, LockBadge::kInset, LockBadge::kSize, LockBadge::kSize);

    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    valueMenu.setLookAndFeel(&getLookAndFeel());
    lockMenu.setLookAndFeel(&getLookAndFeel());
}

SelectorBox::~SelectorBox()
{
    valueMenu.setLookAndFeel(nullptr);
    lockMenu.setLookAndFeel(nullptr);
}

// The fast path applies when order[k] is -1, meaning value k sits at its own position; otherwise a
// linear search looks for k. For example, order {2, 0, 1} puts value 0 at position 1.
int SelectorBox::positionOfValue(int valueIndex) const
{
    const auto size = static_cast<int>(order.size());

    if (valueIndex >= 0 && valueIndex < size && order[static_cast<size_t>(valueIndex)] == -1)
        return valueIndex;

    for (int p = 0; p < size; ++p)
        if (order[static_cast<size_t>(p)] == valueIndex)
            return p;

    return -1;
}

void SelectorBox::rebuildValueMenu()
{
    valueMenu.clear();

    if (order.empty())
        return;

    size_t nextSeparator = 0;

    for (int p = 0; p < texts.size(); ++p)
    {
        addValueMenuSeparators(valueMenu, p, nextSeparator);

        // Item ids are value index + 1, which leaves 0 for a dismissed menu. When order[0] is -1
        // every item counts as identity, and positions past order's end get id 1.
        int id = 1;

        if (order.front() == -1)
            id = p + 1;
        else if (p < static_cast<int>(order.size()))
            id = order[static_cast<size_t>(p)] + 1;

        valueMenu.addItem(id, texts[p], true, p == selectedPosition);
    }
}

void SelectorBox::selectValue(int valueIndex)
{
    selectedPosition = positionOfValue(valueIndex);
    const int n = numValues();
    // Position p maps to 1 - p / (N - 1): with N = 5, position 0 gives 1.0, position 2 gives 0.5
    // and position 4 gives 0.0.
    const float value = 1.0f - static_cast<float>(selectedPosition) / static_cast<float>(n - 1);
    valueModel.setValue(static_cast<double>(value), juce::dontSendNotification);
    showSelection();
}

void SelectorBox::valueMenuCallback(int result, SelectorBox* box)
{
    if (box != nullptr)
        box->handleValueMenuResult(result);
}

void SelectorBox::handleValueMenuResult(int result)
{
    // The timer starts before the dismissal check, so even a dismissed menu blocks wheel selection
    // until timerCallback stops it.
    startTimerHz(kGuardHz);

    if (result == 0)
        return;

    // With no values, a subclass whose showNoValues returns true only refreshes the menu and
    // notifies, without selecting anything.
    if (numValues() == 0 && showNoValues())
    {
        rebuildValueMenu();
        sendChangeMessage();
        return;
    }

    // result - 1 turns the id back into a value index, clamped to the last one: result 9 with 5
    // values selects index 4.
    selectValue(juce::jmin(result - 1, numValues() - 1));
    rebuildValueMenu();
    sendChangeMessage();
}

//======================================================================================================================
void SelectorBox::buildLockMenu()
{
    lockMenu.clear();

    if (!lockBadgeEnabled)
        return;

    juce::PopupMenu items;
    LearnLockMenu::addLockItems(items, locked, LearnLockMenu::iconColourFor(*this), LearnLockMenu::boxLockIds);
    lockMenu.addSubMenu(LearnLockMenu::lockSubmenuTitle, items);
}

void SelectorBox::setLockBadgeStyle(int style)
{
    if (style == kLockBadgeStyleReload)
        lockImage = LockBadge::loadImage();

    lockBadge.setImage(lockImage, juce::RectanglePlacement::stretchToFit);
}

void SelectorBox::lockMenuCallback(int result, SelectorBox* box)
{
    if (box != nullptr)
        box->handleMenuResult(result);
}

void SelectorBox::handleMenuResult(int result)
{
    const auto& ids = LearnLockMenu::boxLockIds;

    if (result == ids.lock || result == ids.unlock)
    {
        // The badge changes only when it is enabled, but lockParameterUpdate is sent either way.
        if (lockBadgeEnabled)
        {
            locked = result == ids.lock;
            lockBadge.setVisible(locked);
            lockBadge.toFront(false);
        }

        sendActionMessage(ActionMessages::lockParameterUpdate);
    }
    else if (result == ids.lockAll)
    {
        sendActionMessage(ActionMessages::lockParameterAll);
    }
    else if (result == ids.unlockAll)
    {
        sendActionMessage(ActionMessages::unlockParameterAll);
    }
}

//======================================================================================================================
void SelectorBox::mouseDown(const juce::MouseEvent&)
{
    // When leftHanded is set, a left click counts as a popup click and a right click opens the
    // value menu.
    const auto keys = RealtimeModifiers::getEffective(leftHanded);

    if (RealtimeModifiers::isPopupMenuClick(keys))
    {
        if (lockBadgeEnabled)
        {
            buildLockMenu();
            PopupMenuLauncher::show(lockMenu, lockMenuOptions(),
                                    juce::ModalCallbackFunction::forComponent(lockMenuCallback, this));
        }

        return;
    }

    PopupMenuLauncher::show(valueMenu, valueMenuOptions(),
                            juce::ModalCallbackFunction::forComponent(valueMenuCallback, this));
}

void SelectorBox::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The slider takes the wheel step first, and its value then maps back to k by truncation: N =
    // 5 and a value of 0.6 give 1.6, so k = 1.
    valueModel.mouseWheelMove(e, wheel);

    const int n = numValues();
    int k = static_cast<int>((1.0 - valueModel.getValue()) * static_cast<double>(n - 1));

    // Subclasses that return true clamp k before the comparison below; otherwise only
    // selectValue's argument is clamped.
    if (limitsWheelIndexEarly())
        k = juce::jmin(k, n - 1);

    // While the guard timer runs, the slider still moves but the selection stays.
    if (isTimerRunning())
        return;

    // k is skipped when, read as a value index, it already sits at the selected position.
    if (k == selectedPosition)
    {
        const bool sameIndex = k < static_cast<int>(order.size()) && order[static_cast<size_t>(k)] == -1;

        if (sameIndex || positionOfValue(k) == selectedPosition)
            return;
    }

    if (n == 0 && showNoValues())
    {
        rebuildValueMenu();
        sendChangeMessage();
        return;
    }

    selectValue(juce::jmin(k, n - 1));
    rebuildValueMenu();
    sendChangeMessage();
}
} // namespace orvane
