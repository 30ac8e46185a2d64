/*
 * Declares a combo box built on three bases: ComboBox holds the item list and selection,
 * ActionBroadcaster carries messages to the owner, and MultiTimer runs each timed behaviour under
 * its own id from the enum below. Most state is held in public fields so the owner can read and
 * set the learn, lock, image and arrow settings directly. Four helpers for the badge, throttled
 * selection and arrow effects stay private.
 */
#pragma once

#include "processor/OrvaneParameterChoice.h"

#include <JuceHeader.h>

#include <memory>

namespace orvane
{
// A combo box whose selection follows a choice parameter, with optional item images, stepping arrows that fade in
// under the mouse, a throttled stepping path, and the boxes' MIDI-learn and parameter-lock menu with its own lock
// badge.
//
// The box never writes its parameter: selections reach the owner as combo-box change notifications, and the owner
// brings the box back in line through updateFromParameter. Item id = choice index + 1.
class OrvaneBox : public juce::ComboBox, public juce::ActionBroadcaster, public juce::MultiTimer
{
public:
    // Timer ids.
    enum : int
    {
        // juce::MultiTimer keys each timer by its id, so these values only need to be distinct
        // from one another. timerCallback receives whichever id fired, and several can run at the
        // same time.
        arrowFlashTimer = 0,
        listOpenTimer = 1,
        choosingTimer = 2,
        appliedTimer = 10,
        pendingTimer = 11
    };

    // Standard popup item height in pixels, the same value OrvaneButton passes for its
    // learn-and-lock menu.
    static constexpr int kMenuItemHeight = 24;

    OrvaneBox();
    ~OrvaneBox() override;

    void initWithParameter(OrvaneParameterChoice* parameter, int x, int y, int width, int height);
    void addItemWithImage(const juce::String& text, int itemId, const juce::Image& image, bool skipLastItem);
    void clearItems(juce::NotificationType notification);
    void addListeners(juce::ComboBox::Listener* boxListener, juce::ActionListener* actionListener);
    void updateFromParameter(bool force);
    float getNormalisedValue() const;
    // juce::ComboBox gives the position in the item list, not the item id, and -1 when nothing is
    // selected.
    int getSelectedIndex() const { return getSelectedItemIndex(); }
    void setArrows(bool enabled, bool threeZones, int size);
    void setArrowInset(int inset);
    void setArrowsAlpha(float alpha);
    void selectNext();
    void selectPrevious();
    void selectIndex(int index);
    void updateItemImage();
    void refreshLookAndFeel();
    int findSelectableIndex(int start, int direction) const;

    // Learn and lock.
    void setLockBadgeEnabled(bool enabled);
    void setLocked(bool shouldBeLocked);
    void setLockBadgePosition(int x, int y);
    void initLockBadge();
    void setLockBadgeStyle(int style);
    void setMidiLearnAvailable(bool available);
    void setMidiLearnedController(int controller);
    void buildPopupMenu();
    bool shouldShowPopupMenu(juce::ModifierKeys keys) const;
    void showPopupMenu();
    // Static with a box pointer so it can be wrapped by juce::ModalCallbackFunction::forComponent.
    // That wrapper skips the call if the box was deleted while the menu was open.
    static void popupMenuCallback(int result, OrvaneBox* box);
    void handleMenuResult(int result);
    juce::ModifierKeys getEffectiveMouseModifiers() const;

    //==================================================================================================================
    void mouseMove(const juce::MouseEvent&) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    juce::MouseCursor getMouseCursor() override;
    void resized() override;
    void timerCallback(int timerId) override;

    //==================================================================================================================
    bool midiLearnEnabled = false;
    int learnState = 0;
    bool removeLearnRequested = false;
    int learnedController = -1;
    bool midiLearnAvailable = false;
    bool leftHanded = false;
    bool lockBadgeEnabled = false;
    bool locked = false;
    juce::ImageComponent lockBadge;
    juce::Image lockImage;
    juce::PopupMenu menu;
    bool lastItemSkipped = false;
    int pendingIndex = 1;
    juce::Array<juce::Image> itemImages;
    juce::ImageComponent itemImageView;
    bool showItemImages = false;
    std::unique_ptr<juce::Drawable> leftArrow;
    std::unique_ptr<juce::Drawable> rightArrow;
    bool arrowsEnabled = false;
    bool threeZoneClicks = false;
    int arrowSize = 20;
    int arrowInset = 0;
    juce::ComponentAnimator animator;
    int lastParameterId = -1;
    OrvaneParameterChoice* parameter = nullptr;

private:
    void applyBadgeRule();
    void selectIndexThrottled(int index);
    void flashArrow(juce::Drawable* arrow);
    void fadeArrows(float alpha);

    // Deletes copying, so the box, its timers and its child components are never duplicated, and
    // adds JUCE's leak check.
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneBox)
};
} // namespace orvane
