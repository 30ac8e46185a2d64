/*
 * Declares the knob class with its three bubble helper components and a large public state block
 * shared by its painting, mouse, menu and bubble code. The knob's value lives in the slider on the
 * range 0..1. Frame sizes, imageScale and displayMode together decide the component's bounds, and
 * displayMode chooses whether valueLabel or a popup or bubble shows the text. The helpers hold a
 * reference to the knob and are owned through unique_ptr members that the destructor resets first.
 * initWithParameter shows the set-up order: parameter, then film strip, then display mode, then
 * position.
 */
#pragma once

#include "processor/OrvaneParameterChoice.h"
#include "widgets/KnobStyle.h"

#include <JuceHeader.h>

#include <memory>

namespace orvane
{
// The framework's continuous parameter control: a slider over the normalised range 0..1 that shows one frame of a
// film strip (or draws a vector knob), shows its value under the knob or in a popup or bubble, offers Edit Value, MIDI
// learn and parameter lock in a context menu, shows a lock badge while locked, and reports learn and lock requests to
// its owner as action messages (see ActionMessages).
//
// The owner is the slider listener and changes the parameter itself (begin gesture, set value notifying the host, end
// gesture); the knob writes its parameter only from the Edit Value bubble. The parameter outlives the knob.
class OrvaneKnob : public juce::Slider,
                   public juce::ActionBroadcaster,
                   public juce::Label::Listener,
                   public juce::MultiTimer
{
public:
    // Value display modes.
    enum DisplayMode : int
    {
        // The only mode that reserves room under the frame for valueLabel.
        labelDisplay = 0,
        popupDisplayMode = 1,
        bubbleDisplay = 2,
        // Hides the label, disables the whole knob and makes setParameter withhold the lock badge
        // and Edit Value.
        disabledNoDisplay = 3,
        // Clears the display host and leaves the label as it was.
        noDisplay = 4
    };

    static constexpr int kMenuItemHeight = 24;
    // Height of the label row that label layouts add below the frame.
    static constexpr int kLabelHeight = 16;
    static constexpr int kEditValueHeight = 28;
    // Parameter names are requested cut to this many characters.
    static constexpr int kMaxNameLength = 50;
    static constexpr int kEditTextMaximumLength = 12;
    // Value texts are shown whole: the parameter's text functions decide their length.
    static constexpr int kValueTextMaximumLength = 1024;

    // Value bubble and popup display that show the value while the knob is used.
    class PopupDisplayComponent : public juce::BubbleComponent, public juce::Timer
    {
    public:
        explicit PopupDisplayComponent(OrvaneKnob& owner);
        void getContentSize(int& width, int& height) override;
        void paintContent(juce::Graphics&, int width, int height) override;
        void timerCallback() override;

        // Reference back to the knob, so the display must not outlive it; the knob's destructor
        // resets it.
        OrvaneKnob& owner;
        juce::Font font;
        juce::String text;
        float opacity = 0.95f;
    };

    // Held in valueBubble; like the other helpers it refers back to its knob and is destroyed in
    // the knob's destructor.
    class OrvaneBubbleKnob : public juce::Component, public juce::Timer
    {
    public:
        explicit OrvaneBubbleKnob(OrvaneKnob& owner);
        void paint(juce::Graphics&) override;
        void timerCallback() override;

        juce::ComponentAnimator animator;
        OrvaneKnob& owner;
        juce::Font font;
        juce::String text;
        float targetOpacity = 0.95f;
    };

    // A bubble holding a one-line editor in which the user types a value for the parameter.
    class OrvaneBubbleEditValueKnob : public juce::Component, public juce::Timer, public juce::TextEditor::Listener
    {
    public:
        explicit OrvaneBubbleEditValueKnob(OrvaneKnob& owner);
        void paint(juce::Graphics&) override;
        void timerCallback() override;
        // Typing itself does nothing; only return, escape and focus loss act.
        void textEditorTextChanged(juce::TextEditor&) override {}
        void textEditorReturnKeyPressed(juce::TextEditor&) override;
        void textEditorEscapeKeyPressed(juce::TextEditor&) override;
        void textEditorFocusLost(juce::TextEditor&) override;

        // Reference back to the knob; held in editValueBubble and destroyed first in the knob's
        // destructor.
        OrvaneKnob& owner;
        juce::TextEditor editor;
        float targetOpacity = 0.95f;
        juce::ComponentAnimator animator;
    };

    explicit OrvaneKnob(const juce::String& name = {});
    ~OrvaneKnob() override;

    //==================================================================================================================
    // Set-up.
    void initWithParameter(juce::AudioProcessorParameter* parameter, const juce::Image& filmStrip, int numFrames, int x,
                           int y, int sliderStyle);
    // Reuses the knob for another parameter: resets range, value, title and every lock flag, and
    // leaves the badge hidden.
    void setParameter(juce::AudioProcessorParameter* parameter, int sliderStyle);
    void setFrameSource(bool enabled, OrvaneParameterChoice* source);
    // Same as setFrameSource.
    void setDrawStyle(bool enabled, OrvaneParameterChoice* source) { setFrameSource(enabled, source); }
    void setValueDisplayMode(int mode, juce::Component* host);
    void setSizeFactor(int factor);
    // Hides juce::Slider::setRange so that rangeSpan is recorded as well.
    void setRange(double minimum, double maximum, double interval);
    void addListeners(juce::Slider::Listener* sliderListener, juce::ActionListener* actionListener);
    // Only labelDisplay uses extraWidth, labelX and labelGap; other modes size to the frame alone.
    void setKnobPosition(int x, int y, int extraWidth, int labelX, int labelGap);
    // Keeps the current position and re-derives the size; a knob with no size and no parent is
    // left alone.
    void updateBounds();

    void setMenuOnGrandparent(int value) { menuOnGrandparent = value; }
    void setLeftHanded(bool value) { leftHanded = value; }
    void setBubbleOffset(int dx, int dy);
    void setBubbleOpacity(float value) { bubbleOpacity = value; }
    void setBubbleScale(float value) { setBubbleOpacity(value); }
    void setPopupPlacement(int value) { popupPlacement = value; }
    void setPopupStyle(int value) { popupStyle = value; }
    void setEditValueEnabled(bool value) { editValueEnabled = value; }
    void setEditValueWidth(int value) { editValueWidth = value; }
    void setNameInValueText(bool value) { nameInValueText = value; }
    void setBubbleOnHover(bool value) { bubbleOnHover = value; }
    void setBubbleHidden(bool value) { bubbleHidden = value; }
    void setLabelEditWidth(int value) { labelEditWidth = value; }
    void setMidiLearnable(bool value);
    void setRandomLockable(bool value);
    // Ignored unless random locking is allowed.
    void setRandomLocked(bool value);

    // Vector drawing.
    void setVectorStyle(const KnobStyle& newStyle, bool updateBoundsNow);
    void setVectorSize(int size, bool updateBoundsNow);
    void initWithParameterVector(juce::AudioProcessorParameter* parameter, int x, int y, int size, int sliderStyle,
                                 KnobStyle newStyle);
    void setFilmStrip(const juce::Image& image, int frames, bool horizontal);
    void setFilmStripMode(bool updateBoundsNow);

    //==================================================================================================================
    // Parameter to knob.
    void updateFromParameter();
    void setValueAndRefreshText(int notificationType, double value);
    // Also copies the lock into randomLocked when the knob is random-lockable.
    void setLocked(bool shouldBeLocked);
    void setLockBadgeEnabled(bool enabled);
    void setMidiLearnedController(int controller);
    void updateLockBadge();
    void setBadgePosition(int x, int y);

    // Returns "na" without a parameter.
    juce::String getTextFromValue(double value) override;
    float valueForText(const juce::String& text) const;

    // Label helpers.
    void setupValueLabel();
    void placeValueLabel();
    void refreshValueText();
    void setNameText(const juce::String& text);
    void showNameText();
    void setShowNameWhenIdle(bool value);
    void setLabelFont(const juce::Font& font);
    void setLabelEditable(bool editable);
    void setLabelTextColour(juce::Colour colour);
    void setLabelGlow(juce::Colour colour, float radius);
    void setChildLookAndFeel(juce::LookAndFeel* lookAndFeel);
    void refreshFonts();

    //==================================================================================================================
    // Frames and drawing.
    void updateFrameSize();
    // Always within 0..lastFrame.
    int getCurrentFrameIndex() const;
    void stepToNextFrame();
    void stepToPreviousFrame();
    bool isVectorDrawn() const noexcept { return drawMode == 1; }
    // 1 / (steps - 1) for discrete parameters with more than one step, otherwise 0.
    double getStepInterval() const;
    juce::Rectangle<float> getKnobArea() const;
    float getDrawProportion() const;
    virtual bool drawKnob(juce::Graphics&, juce::Rectangle<float> area, float proportion);
    void drawVectorKnob(juce::Graphics&, const KnobStyle&, bool enabled, juce::Rectangle<float> area, float proportion);
    void drawValueText(juce::Graphics&, const KnobStyle&, juce::Rectangle<float> area);
    bool isInlineEditEnabled() const;
    void showInlineEditor();
    juce::Rectangle<int> getInlineEditorBounds() const;

    //==================================================================================================================
    // Value displays.
    PopupDisplayComponent* createPopupDisplay();
    void showPopupDisplay(bool refresh);
    OrvaneBubbleKnob* createBubbleKnob();
    void showBubbleKnob(bool quick);
    void hideValueBubble();
    OrvaneBubbleEditValueKnob* createEditValueBubble();
    void showEditValueBubble();
    void dismissEditValueBubble(int delayMs, bool immediately);
    void dismissBubble();
    void closeBubbles();

    //==================================================================================================================
    // Context menu.
    void buildPopupMenu();
    void buildMidiLearnMenu(juce::PopupMenu& target, bool asSubmenu);
    void buildLockMenu(juce::PopupMenu& target, bool asSubmenu);
    void showPopupMenu();
    static void popupMenuCallback(int result, OrvaneKnob* knob);
    void handleMenuResult(int result);
    bool wantsPopupMenu(juce::ModifierKeys keys) const;
    juce::Component* getMenuTarget();
    juce::ModifierKeys getEffectiveMouseModifiers() const;

    //==================================================================================================================
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void moved() override;
    void lookAndFeelChanged() override;
    void paint(juce::Graphics&) override;

    void labelTextChanged(juce::Label*) override;
    void editorShown(juce::Label*, juce::TextEditor&) override;
    void editorHidden(juce::Label*, juce::TextEditor&) override;
    void timerCallback(int timerId) override;

    //==================================================================================================================
    double wheelAccumulator = 0.0;
    // Size factor, clamped to 1..3 by setSizeFactor; frame pixels are divided by it to get
    // component bounds.
    int imageScale = 1;
    // Strip size in pixels, or the side of the vector square.
    int imageWidth = 1, imageHeight = 1;
    int menuOnGrandparent = 0;
    // Cleared only by noDisplay; popup and bubble modes set it.
    bool displayHostSet = true;
    // While true, updateFromParameter leaves the slider alone.
    bool mouseIsDown = false;
    bool editValueEnabled = false;
    int editValueWidth = -1;
    // The badge shows only when this flag, locked and the knob's visibility are all true.
    bool lockBadgeEnabled = false;
    bool locked = false;
    // Child of the knob's parent when there is one, otherwise of the knob itself.
    juce::ImageComponent lockBadge;
    juce::Image lockImage;
    // In this file randomLocked becomes true only while randomLockable is true.
    bool randomLockable = false, randomLocked = false;
    bool midiLearnEnabled = false;
    int learnState = 0; // 0 idle, 1 learning, 2 learned
    bool removeLearnRequested = false;
    int learnedController = -1;
    bool midiLearnable = false;
    // Owns the label's glow; the label itself only points to it.
    std::unique_ptr<juce::GlowEffect> labelGlow;
    bool nameInValueText = false;
    bool bubbleOnHover = false;
    // One frame's size in strip pixels, before division by imageScale; 0 when there is no strip.
    int frameWidth = 0, frameHeight = 0;
    // Half of the extra width last passed to setKnobPosition.
    float labelMargin = 0.0f;
    float labelX = 0.0f;
    // Vertical gap from frame to label, used in label layouts.
    float labelGap = 10.0f;
    bool leftHanded = false;
    juce::Image filmStrip;
    int numFrames = 0;
    // numFrames - 1 after initWithParameter; both are 0 without a strip.
    int lastFrame = 0;
    // Frames sit side by side when true and are stacked when false; initWithParameter sets it to
    // false.
    bool horizontalStrip = true;
    // maximum - minimum of the current range; 0 pins the frame index to 0.
    double rangeSpan = 1.0;
    // Width of the editor that editorShown centres the label for.
    int labelEditWidth = 70;
    // When true the label shows nameText at rest and the value text only while hovered.
    bool showNameWhenIdle = false;
    juce::PopupMenu menu;
    // The parameter name, or the text given to setNameText.
    juce::String nameText;
    juce::Label valueLabel;
    juce::Font labelFont;
    juce::Font valueFont;
    // Reset to -1 by refreshFonts.
    float valueFontHeight = -1.0f;
    KnobStyle style;
    bool inlineEditing = false;
    // Null means the knob runs on its own 0..1 range at 0.5 and shows "na".
    juce::AudioProcessorParameter* parameter = nullptr;
    int displayMode = popupDisplayMode;
    float bubbleOpacity = 0.95f;
    // Set by setValueDisplayMode: distance 10, with an arrow of 15 in popup mode and -1 in bubble
    // mode.
    int bubbleDistance = 10, bubbleArrowLength = 15;
    int drawMode = 0; // 0 film strip, 1 vector
    std::unique_ptr<PopupDisplayComponent> popupDisplay;
    std::unique_ptr<OrvaneBubbleKnob> valueBubble;
    std::unique_ptr<OrvaneBubbleEditValueKnob> editValueBubble;
    bool bubbleHidden = false;
    float bubbleOffsetX = 0.0f, bubbleOffsetY = 0.0f;
    // Component the popup or bubble is shown on; null in the disabled and no-display modes.
    juce::Component* displayHost = nullptr;
    int popupPlacement = 15;
    int popupStyle = 0; // kept for the owner; the drawing does not depend on it
    bool frameFromSource = false;
    // Set by setFrameSource and setDrawStyle; this file only stores it and repaints.
    OrvaneParameterChoice* frameSource = nullptr;

private:
    // True while the mouse is over or dragging the knob, or is over its label.
    bool isHovered() const;
    double proportionOfValue() const;
    bool isLabelBeingEdited() const { return valueLabel.isBeingEdited(); }
    bool isSteppedParameter() const;
    // Shows the badge only if the knob is visible, the badge is enabled and the knob is locked.
    void applyBadgeRule();
    void setLockedFromMenu(bool shouldBeLocked);
    // Vector mode gives a square frame; film-strip mode gives the strip's frame.
    void updateFrameSizeForMode();
    void afterStyleChange(bool updateBoundsNow);
    // Sets drag sensitivity to half the width or height, at least 8, for linear styles only.
    void applyLinearSensitivity(int sliderStyle);
    void fadeOut(juce::Component& bubble, juce::ComponentAnimator& animator, int durationMs);
    void showDisplaysAfterWheel(bool popupExisted, bool bubbleExisted);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneKnob)
};
} // namespace orvane
