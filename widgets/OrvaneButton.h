#pragma once

#include <JuceHeader.h>

namespace orvane
{
// The framework's image button: shows its off or on artwork, can be bound to a two-state parameter, offers the
// MIDI-learn and parameter-lock context menu, shows a lock badge while its parameter is locked, and reports learn and
// lock requests to its owner as action messages (see ActionMessages).
//
// The owner listens for buttonClicked and changes the parameter itself; the button only writes its parameter when it is
// momentary. The parameter is one of the processor's and outlives the button.
class OrvaneButton : public juce::ImageButton, public juce::ActionBroadcaster, public juce::Timer
{
public:
    static constexpr int kActionHoldMs = 80;        // an action button shows its down image this long after release
    static constexpr int kMomentaryReleaseMs = 100; // a momentary button returns to 0 this long after release
    static constexpr int kMenuItemHeight = 24;

    OrvaneButton();
    ~OrvaneButton() override;

    void addListeners(juce::Button::Listener* buttonListener, juce::ActionListener* actionListener);

    // Sets the off and on artwork at one opacity; with resizeToScale the size becomes the artwork's size divided by
    // imageScale (reset to 1 when outside 1..3).
    void setButtonImages(const juce::Image& normal, const juce::Image& down, bool resizeToScale, float opacity);

    // An action button the size of its normal image, clicked on the press.
    void initWithImages(const juce::Image& normal, const juce::Image& down, int x, int y,
                        juce::Button::Listener* listener);

    // A toggle bound to parameter (which may be null), the size of its normal image divided by imageScale.
    void initWithParameter(juce::AudioProcessorParameter* parameter, const juce::Image& normal, const juce::Image& down,
                           int x, int y);

    // Toggle state = parameter value above 0.5, without notification.
    void updateFromParameter();

    // Mirrors the processor's lock list: the badge shows while the button is visible, enabled for it and locked.
    void setLocked(bool shouldBeLocked);

    // For artwork drawn at twice its displayed size: imageScale 2, the position kept, half the artwork's size.
    void showAtHalfSize();

    // Rebuilds `menu` from the learn and lock state (empty when neither is offered).
    void buildLearnAndLockMenu();

    // What the chosen menu item does; 0 (dismissed) and unknown ids do nothing.
    void handleMenuResult(int result);
    static void popupMenuCallback(int result, OrvaneButton* button);

    juce::ImageComponent& getLockBadge() noexcept { return lockBadge; }
    juce::AudioProcessorParameter* getParameter() const noexcept { return parameter; }

    // State the owner reads and writes directly.
    int imageScale = 1;
    int imageWidth = 1;
    int imageHeight = 1;
    bool midiLearnEnabled = false;
    int learnState = 0; // 0 idle, 1 learning, 2 learned
    bool removeLearnRequested = false;
    int learnedController = -1;
    bool momentary = false;
    juce::ImageComponent lockBadge;
    juce::Image lockImage;
    juce::PopupMenu menu;
    bool lockBadgeEnabled = false;
    bool locked = false;
    int menuOnGrandparent = 0;
    bool leftHanded = false;
    juce::AudioProcessorParameter* parameter = nullptr;

    //==================================================================================================================
    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void moved() override;
    void lookAndFeelChanged() override;
    bool keyPressed(const juce::KeyPress&) override;
    void timerCallback() override;

protected:
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    // The on artwork while the toggle state is on, else the off artwork; hovering and holding alone change nothing.
    juce::Image getCurrentImage() const;

    // (x, y, imageWidth / imageScale, imageHeight / imageScale), imageScale first reset to 1 when outside 1..3.
    void applyScaledBounds(int x, int y);

private:
    void showMenu();
    void applyBadgeRule();
    void setParameterWithGesture(float value);

    float imageOpacity = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneButton)
};
} // namespace orvane
