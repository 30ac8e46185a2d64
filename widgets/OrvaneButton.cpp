/*
 * Implements the image button: artwork setup and sizing by imageScale, binding to a parameter
 * whose value drives the toggle state, and the learn-and-lock popup built through LearnLockMenu
 * and shown by PopupMenuLauncher. Mouse handling covers three modes: action (shows the down image
 * briefly), toggle, and momentary (writes 1 on press, 0 shortly after release). Context clicks are
 * detected through RealtimeModifiers and only open the menu. The menu's result returns through the
 * static callback into handleMenuResult, which passes lock changes to setLocked. The lock badge is
 * a sibling in the parent when one exists, so moved keeps it at the button's corner.
 */
#include "widgets/OrvaneButton.h"

#include "widgets/LearnLockMenu.h"
#include "widgets/LockBadge.h"
#include "widgets/PopupMenuLauncher.h"
#include "widgets/RealtimeModifiers.h"

namespace orvane
{
namespace
{
constexpr float kWheelThreshold = 0.01f;
constexpr int kMaxNameLength = 50;

// Only scales 1, 2 and 3 pass; anything else falls back to 1, so a zero scale never reaches the
// division.
bool isValidScale(int scale)
{
    return scale >= 1 && scale <= 3;
}
} // namespace

OrvaneButton::OrvaneButton()
    : juce::ImageButton(juce::String())
    , lockImage(LockBadge::loadImage())
{
    lockBadge.setVisible(false);
    menu.setLookAndFeel(&getLookAndFeel());
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

OrvaneButton::~OrvaneButton()
{
    // Clears the menu's pointer to the look-and-feel it was given in the constructor.
    menu.setLookAndFeel(nullptr);
}

void OrvaneButton::addListeners(juce::Button::Listener* buttonListener, juce::ActionListener* actionListener)
{
    if (buttonListener != nullptr)
        addListener(buttonListener);

    if (actionListener != nullptr)
        addActionListener(actionListener);
}

void OrvaneButton::setButtonImages(const juce::Image& normal, const juce::Image& down, bool resizeToScale,
                                   float opacity)
{
    const auto clear = juce::Colours::transparentBlack;
    imageOpacity = opacity;
    // The over image is left empty, so hovering keeps the normal artwork. A hit-test alpha of 0
    // makes the whole bounds clickable, and the first flag resizes the button to the normal image.
    setImages(true, true, true, normal, opacity, clear, juce::Image(), opacity, clear, down, opacity, clear, 0.0f);
    imageWidth = normal.getWidth();
    imageHeight = normal.getHeight();

    if (resizeToScale)
        applyScaledBounds(getX(), getY());
}

void OrvaneButton::applyScaledBounds(int x, int y)
{
    if (!isValidScale(imageScale))
        imageScale = 1;

    // Example: 120×60 artwork at imageScale 2 gives a 60×30 button at (x, y); integer division
    // drops an odd pixel.
    setBounds(x, y, imageWidth / imageScale, imageHeight / imageScale);
}

void OrvaneButton::initWithImages(const juce::Image& normal, const juce::Image& down, int x, int y,
                                  juce::Button::Listener* listener)
{
    setBounds(x, y, 50, 50);
    setButtonImages(normal, down, false, 1.0f);

    if (listener != nullptr)
        addListener(listener);

    imageWidth = normal.getWidth();
    imageHeight = normal.getHeight();
    // The click fires on the press, not on release.
    setTriggeredOnMouseDown(true);

    // An invalid image leaves the fallback size.
    if (normal.isValid())
        setSize(imageWidth, imageHeight);
}

void OrvaneButton::initWithParameter(juce::AudioProcessorParameter* newParameter, const juce::Image& normal,
                                     const juce::Image& down, int x, int y)
{
    setBounds(x, y, 50, 50);
    setButtonImages(normal, down, false, 1.0f);
    setClickingTogglesState(true);
    setTriggeredOnMouseDown(true);

    if (newParameter != nullptr)
    {
        lockBadgeEnabled = true;

        // As a sibling the badge lives in parent coordinates and moved re-places it. Without a
        // parent it becomes the button's own child, and moved then leaves it alone.
        if (auto* parent = getParentComponent())
            parent->addChildComponent(lockBadge);
        else
            addChildComponent(lockBadge);

        lockBadge.setBounds(LockBadge::boundsFor(*this));
        LockBadge::configure(lockBadge, lockImage, true);
        parameter = newParameter;
        // Values above 0.5 count as on: 1.0 is on, while exactly 0.5 is off.
        setToggleState(parameter->getValue() > 0.5f, juce::dontSendNotification);
        setTitle(parameter->getName(kMaxNameLength));
    }
    else
    {
        parameter = nullptr;
    }

    // Runs after the images are set, so the final size is the artwork divided by the current
    // imageScale.
    applyScaledBounds(x, y);
    menu.setLookAndFeel(&getLookAndFeel());
}

void OrvaneButton::updateFromParameter()
{
    if (parameter != nullptr)
        setToggleState(parameter->getValue() > 0.5f, juce::dontSendNotification);
}

void OrvaneButton::setLocked(bool shouldBeLocked)
{
    locked = shouldBeLocked;

    if (lockBadgeEnabled)
    {
        lockBadge.setVisible(locked);
        lockBadge.toFront(false);
        // Reruns applyBadgeRule, so the badge made visible just above is hidden again while the
        // button itself is hidden.
        visibilityChanged();
    }
}

void OrvaneButton::showAtHalfSize()
{
    imageScale = 2;
    setSize(imageWidth / 2, imageHeight / 2);
}

void OrvaneButton::applyBadgeRule()
{
    // All three conditions must hold. A lock set on a hidden button shows its badge only once the
    // button becomes visible.
    lockBadge.setVisible(isVisible() && lockBadgeEnabled && locked);
}

//======================================================================================================================
void OrvaneButton::buildLearnAndLockMenu()
{
    menu.clear();
    const auto iconColour = LearnLockMenu::iconColourFor(*this);

    // With learn enabled, lock and learn appear as submenus. With lock only, the lock items sit at
    // the top level. With neither, the menu stays empty.
    if (midiLearnEnabled)
    {
        if (lockBadgeEnabled)
        {
            juce::PopupMenu lockItems;
            LearnLockMenu::addLockItems(lockItems, locked, iconColour, LearnLockMenu::controlLockIds);
            menu.addSubMenu(LearnLockMenu::lockSubmenuTitle, lockItems);
            menu.addSeparator();
        }

        juce::PopupMenu learnItems;
        LearnLockMenu::addLearnItems(learnItems, learnState, learnedController, LearnLockMenu::controlLearnIds);
        menu.addSubMenu(LearnLockMenu::learnSubmenuTitle, learnItems);
        menu.addSeparator();
    }
    else if (lockBadgeEnabled)
    {
        LearnLockMenu::addLockItems(menu, locked, iconColour, LearnLockMenu::controlLockIds);
    }
}

void OrvaneButton::showMenu()
{
    buildLearnAndLockMenu();

    juce::Component* target = this;

    // A nonzero menuOnGrandparent targets the grandparent, but only when both parent and
    // grandparent exist; otherwise the button itself is the target.
    if (menuOnGrandparent != 0 && getParentComponent() != nullptr && getParentComponent()->getParentComponent())
        target = getParentComponent()->getParentComponent();

    const auto options =
        juce::PopupMenu::Options().withTargetComponent(target).withMousePosition().withStandardItemHeight(
            kMenuItemHeight);
    // forComponent skips the callback if the button is deleted before the menu closes.
    PopupMenuLauncher::show(menu, options, juce::ModalCallbackFunction::forComponent(popupMenuCallback, this));
}

void OrvaneButton::popupMenuCallback(int result, OrvaneButton* button)
{
    if (button != nullptr)
        button->handleMenuResult(result);
}

void OrvaneButton::handleMenuResult(int result)
{
    LearnLockMenu::applyResult(*this, result, LearnLockMenu::controlLockIds, LearnLockMenu::controlLearnIds,
                               [this](bool shouldBeLocked) { setLocked(shouldBeLocked); });
}

//======================================================================================================================
void OrvaneButton::setParameterWithGesture(float value)
{
    if (parameter == nullptr)
        return;

    // The begin and end calls bracket the write, so the host records it as one gesture.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(value);
    parameter->endChangeGesture();
}

void OrvaneButton::mouseDown(const juce::MouseEvent& e)
{
    const auto keys = RealtimeModifiers::getEffective(leftHanded);

    // A context click never clicks or toggles the button.
    if (RealtimeModifiers::isPopupMenuClick(keys))
    {
        if (lockBadgeEnabled || midiLearnEnabled)
            showMenu();

        return;
    }

    // Shows the down image while an action button is held.
    if (!getClickingTogglesState())
        setToggleState(true, juce::dontSendNotification);

    if (momentary)
    {
        // A momentary button goes on and writes 1.0 at once; mouseUp schedules the write of 0.0.
        setToggleState(true, juce::dontSendNotification);
        setParameterWithGesture(1.0f);
    }

    // With triggering on press, the base class fires the click here, after the state changes
    // above.
    juce::ImageButton::mouseDown(e);
}

void OrvaneButton::mouseUp(const juce::MouseEvent& e)
{
    // Releasing a context click skips the hold timer and the momentary release.
    if (RealtimeModifiers::isPopupMenuClick(RealtimeModifiers::get()))
    {
        juce::ImageButton::mouseUp(e);
        return;
    }

    if (!getClickingTogglesState())
        startTimer(kActionHoldMs);

    if (momentary)
    {
        // The lambda holds a SafePointer because the button may be deleted during the wait.
        // sendNotification lets listeners see the return to off.
        juce::Timer::callAfterDelay(kMomentaryReleaseMs,
                                    [button = juce::Component::SafePointer<OrvaneButton>(this)]
                                    {
                                        if (button == nullptr)
                                            return;

                                        button->setToggleState(false, juce::sendNotification);

                                        // A listener may have deleted the button.
                                        if (button != nullptr)
                                            button->setParameterWithGesture(0.0f);
                                    });
    }

    juce::ImageButton::mouseUp(e);
}

void OrvaneButton::timerCallback()
{
    setToggleState(false, juce::dontSendNotification);
    stopTimer();
}

void OrvaneButton::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Up or left turns the button on; down or right turns it off. Movements within ±0.01 are
    // ignored. Example: deltaY 0.2 turns it on; deltaY -0.005 with deltaX 0 does nothing.
    if (wheel.deltaY > kWheelThreshold || wheel.deltaX < -kWheelThreshold)
        setToggleState(true, juce::sendNotification);
    else if (wheel.deltaY < -kWheelThreshold || wheel.deltaX > kWheelThreshold)
        setToggleState(false, juce::sendNotification);
}

bool OrvaneButton::keyPressed(const juce::KeyPress&)
{
    // Returning false lets every key pass on to other components, so the keyboard never presses
    // the button.
    return false;
}

void OrvaneButton::visibilityChanged()
{
    juce::ImageButton::visibilityChanged();
    // Runs after the base handler so the badge follows the button's new visibility.
    applyBadgeRule();
}

void OrvaneButton::moved()
{
    juce::ImageButton::moved();

    // A badge in the parent stays at the button's corner.
    if (lockBadge.getParentComponent() != nullptr && lockBadge.getParentComponent() == getParentComponent())
        lockBadge.setBounds(LockBadge::boundsFor(*this));
}

void OrvaneButton::lookAndFeelChanged()
{
    juce::ImageButton::lookAndFeelChanged();
    // Keeps the popup drawn in the button's current style.
    menu.setLookAndFeel(&getLookAndFeel());
}

juce::Image OrvaneButton::getCurrentImage() const
{
    // Because setButtonImages leaves the over image empty, an invalid down image falls through to
    // the normal artwork.
    if (getToggleState())
    {
        if (auto down = getDownImage(); down.isValid())
            return down;

        if (auto over = getOverImage(); over.isValid())
            return over;
    }

    return getNormalImage();
}

void OrvaneButton::paintButton(juce::Graphics& g, bool, bool)
{
    const auto image = getCurrentImage();

    // An invalid image or an empty size draws nothing.
    if (!image.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return;

    // Scaled to fit, proportions kept, centred: the image button's own placement.
    const auto area = juce::RectanglePlacement(juce::RectanglePlacement::centred)
                          .appliedTo(image.getBounds().toFloat(), getLocalBounds().toFloat());
    // The opacity given to setButtonImages applies to the whole image.
    g.setOpacity(imageOpacity);
    g.drawImage(image, area);
}
} // namespace orvane
