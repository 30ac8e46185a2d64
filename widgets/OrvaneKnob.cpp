/*
 * Implements the knob's set-up, sizing, lock badge, value label and frame stepping. setParameter
 * attaches a parameter by mapping its normalised value onto a 0..1 slider range, with a step taken
 * from its step count. The film strip or vector size then fixes frameWidth and frameHeight.
 * setKnobPosition and updateBounds turn those, divided by imageScale, into component bounds, with
 * room for the label in labelDisplay mode. The label switches between the parameter name and its
 * value text according to showNameWhenIdle, hover and a 50 ms timer started when the label's
 * editor closes; frame selection maps the slider's proportion onto 0..lastFrame.
 */
#include "widgets/OrvaneKnob.h"

#include "widgets/LockBadge.h"

namespace orvane
{
namespace
{
// Timer id for the label refresh started in editorHidden; timerCallback ignores any other id.
constexpr int kLabelTimer = 0;
constexpr int kLabelTimerAfterEditMs = 50;
// Gap between frame and label that initWithParameter passes when the label is shown; without the
// label the gap is 0.
constexpr int kLabelGapWithLabel = 10;
constexpr int kLabelTop = 6; // label top below the frame, in artwork pixels
// Lower bound for the drag sensitivity set for linear styles, so a very narrow slider still gets
// 8.
constexpr int kMinLinearSensitivity = 8;
constexpr float kLabelFontHeight = 14.0f;
} // namespace

// The badge starts hidden and the menu follows the knob's look and feel; refreshFonts derives
// valueFont from labelFont at once, so it is ready before the first paint.
OrvaneKnob::OrvaneKnob(const juce::String& name)
    : juce::Slider(name)
    , lockImage(LockBadge::loadImage())
    , labelFont("OrvaneKnob", kLabelFontHeight, juce::Font::plain)
{
    lockBadge.setVisible(false);
    menu.setLookAndFeel(&getLookAndFeel());
    refreshFonts();
    popupPlacement = 15;
}

// Menu and label drop their look-and-feel pointers first. The bubbles, which hold a reference back
// to this knob, are destroyed here while the knob's members are still intact.
OrvaneKnob::~OrvaneKnob()
{
    menu.setLookAndFeel(nullptr);
    valueLabel.setLookAndFeel(nullptr);
    editValueBubble.reset();
    valueBubble.reset();
    popupDisplay.reset();
}

//======================================================================================================================
void OrvaneKnob::initWithParameter(juce::AudioProcessorParameter* newParameter, const juce::Image& strip, int frames,
                                   int x, int y, int sliderStyle)
{
    // setParameter resets range, value, title and lock flags before the film strip is attached;
    // drawMode 0 selects film-strip drawing.
    setParameter(newParameter, sliderStyle);
    drawMode = 0;
    updateFrameSize();
    repaint();

    filmStrip = strip;
    numFrames = frames;
    // lastFrame is one less than the frame count, never below 0: 64 frames give indices 0..63, and
    // 0 frames give 0.
    lastFrame = juce::jmax(0, frames - 1);
    // Strips passed here are stacked vertically, so each frame is the full strip width and height
    // / frames tall.
    horizontalStrip = false;
    updateFrameSize();

    // Label set-up comes before sizing because updateBounds and setKnobPosition add label room
    // only in labelDisplay mode.
    if (displayMode == labelDisplay)
        setupValueLabel();
    else
        valueLabel.setVisible(false);

    updateBounds();
    repaint();

    // Position comes last, once frame size and display mode are known. Sensitivity follows it
    // because it reads the new width or height.
    const int gap = displayMode == labelDisplay ? kLabelGapWithLabel : 0;
    setKnobPosition(x, y, 0, 0, gap);
    applyLinearSensitivity(sliderStyle);
}

// For linear styles passes half the slider's extent, at least 8, to setMouseDragSensitivity: a
// 120-pixel-wide horizontal slider gives 60, a 10-pixel one gives 8. Other styles leave the
// sensitivity as it was.
void OrvaneKnob::applyLinearSensitivity(int sliderStyle)
{
    int half = -1;

    if (sliderStyle == juce::Slider::LinearHorizontal)
        half = getWidth() / 2;
    else if (sliderStyle == juce::Slider::LinearVertical)
        half = getHeight() / 2;

    if (half >= 0)
        setMouseDragSensitivity(half < kMinLinearSensitivity ? kMinLinearSensitivity : half);
}

void OrvaneKnob::setParameter(juce::AudioProcessorParameter* newParameter, int sliderStyle)
{
    // The name is cut to kMaxNameLength characters and is empty without a parameter. The label
    // shows it at once only when names are shown at rest and the label is neither hovered nor
    // being edited.
    parameter = newParameter;
    nameText = parameter != nullptr ? parameter->getName(kMaxNameLength) : juce::String();

    if (showNameWhenIdle && !isHovered() && !isLabelBeingEdited())
        valueLabel.setText(nameText, juce::dontSendNotification);

    // No built-in text box; value text goes to valueLabel or the bubbles. All lock flags are
    // cleared, so a reused knob does not keep the previous parameter's lock state.
    setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    setSliderStyle(static_cast<juce::Slider::SliderStyle>(sliderStyle));
    lockBadgeEnabled = locked = editValueEnabled = randomLockable = randomLocked = false;
    lockBadge.setVisible(false);

    if (parameter != nullptr)
    {
        // The slider works on the parameter's normalised value. A discrete parameter with 5 steps
        // gives an interval of 0.25; a continuous one gives 0, meaning no snapping.
        setRange(0.0, 1.0, getStepInterval());
        setValue(static_cast<double>(parameter->getValue()), juce::dontSendNotification);
        refreshValueText();
        // Alt plus double-click returns the knob to the parameter's default.
        setDoubleClickReturnValue(true, static_cast<double>(parameter->getDefaultValue()),
                                  juce::ModifierKeys::altModifier);

        // Lock badge, Edit Value and random lock are offered only when the display mode is not
        // disabledNoDisplay.
        if (displayMode != disabledNoDisplay)
        {
            lockBadgeEnabled = true;
            updateLockBadge();
            applyBadgeRule();
            editValueEnabled = true;
            randomLockable = true;
        }

        setTitle(parameter->getName(kMaxNameLength));
    }
    else
    {
        // Without a parameter the knob sits at mid-range with a fine fixed step, and its value
        // text becomes "na".
        setRange(0.0, 1.0, 0.001);
        setValue(0.5, juce::dontSendNotification);
        refreshValueText();
        setDoubleClickReturnValue(true, 0.5, juce::ModifierKeys::altModifier);
        setTitle({});
    }

    // The badge is hidden again whatever updateLockBadge and applyBadgeRule did; setLocked or a
    // visibility change can show it later.
    lockBadge.setVisible(false);
}

void OrvaneKnob::setFrameSource(bool enabled, OrvaneParameterChoice* source)
{
    // Only stores the flag and source and repaints; the frame choice is made while painting.
    frameFromSource = enabled;
    frameSource = source;
    repaint();
}

void OrvaneKnob::setValueDisplayMode(int mode, juce::Component* host)
{
    // The mode is stored before acting on it, since setupValueLabel and the bounds code read
    // displayMode.
    displayMode = mode;

    switch (mode)
    {
        case labelDisplay:
            setupValueLabel();
            // The label goes below the frame at frameHeight plus labelGap, offset by labelX, and
            // spans the knob's width.
            valueLabel.setBounds(static_cast<int>(labelX), static_cast<int>(static_cast<float>(frameHeight) + labelGap),
                                 getWidth(), kLabelHeight);
            break;
        case popupDisplayMode:
        case bubbleDisplay:
            valueLabel.setVisible(false);
            displayHost = host;
            displayHostSet = true;
            bubbleDistance = 10;
            // Popup mode uses a 15-pixel arrow; bubble mode stores -1.
            bubbleArrowLength = mode == popupDisplayMode ? 15 : -1;
            break;
        // disabledNoDisplay also disables the whole component, so it no longer takes mouse input.
        case disabledNoDisplay:
            valueLabel.setVisible(false);
            displayHost = nullptr;
            setEnabled(false);
            break;
        // noDisplay clears the host and marks it unset, but leaves the label as it was.
        case noDisplay:
            displayHost = nullptr;
            displayHostSet = false;
            break;
        default:
            break;
    }
}

void OrvaneKnob::setSizeFactor(int factor)
{
    // The scale is clamped to 1..3, so 5 becomes 3. Frame size is recomputed first because the
    // bounds divide it by imageScale; the badge then moves to the new corner.
    imageScale = juce::jlimit(1, 3, factor);
    updateFrameSizeForMode();
    updateBounds();

    if (lockBadgeEnabled)
        updateLockBadge();

    lockBadge.setBounds(LockBadge::boundsFor(*this));
}

void OrvaneKnob::setRange(double minimum, double maximum, double interval)
{
    juce::Slider::setRange(minimum, maximum, interval);
    // rangeSpan lets getCurrentFrameIndex show frame 0 for an empty range. Every range change made
    // in this file, including setParameter's, passes through here.
    rangeSpan = maximum - minimum;
}

void OrvaneKnob::addListeners(juce::Slider::Listener* sliderListener, juce::ActionListener* actionListener)
{
    // Either listener may be null and is then skipped.
    if (sliderListener != nullptr)
        addListener(sliderListener);

    if (actionListener != nullptr)
        addActionListener(actionListener);
}

void OrvaneKnob::setBubbleOffset(int dx, int dy)
{
    bubbleOffsetX = static_cast<float>(dx);
    bubbleOffsetY = static_cast<float>(dy);
}

void OrvaneKnob::setMidiLearnable(bool value)
{
    midiLearnable = value;

    // Turning learning off also returns learnState to idle (0).
    if (!value)
        learnState = 0;
}

void OrvaneKnob::setRandomLockable(bool value)
{
    randomLockable = value;

    // Turning lockability off also clears the random lock; setRandomLocked is ignored while
    // lockability is off.
    if (!value)
        randomLocked = false;
}

void OrvaneKnob::setRandomLocked(bool value)
{
    if (randomLockable)
        randomLocked = value;
}

//======================================================================================================================
void OrvaneKnob::setKnobPosition(int x, int y, int extraWidth, int newLabelX, int newLabelGap)
{
    // Outside labelDisplay the bounds are just the frame divided by imageScale and rounded, and
    // the label arguments are ignored: a 150x150 frame at scale 2 gives 75x75.
    if (displayMode != labelDisplay)
    {
        setBounds(x, y, juce::roundToInt(std::round(static_cast<float>(frameWidth) / static_cast<float>(imageScale))),
                  juce::roundToInt(std::round(static_cast<float>(frameHeight) / static_cast<float>(imageScale))));
        return;
    }

    // Half of extraWidth is kept, using integer halving (7 gives 3), and updateBounds doubles it
    // back.
    labelMargin = static_cast<float>(extraWidth / 2);
    labelX = static_cast<float>(newLabelX);
    labelGap = static_cast<float>(newLabelGap);
    // Width is (frameWidth + extraWidth) / imageScale in integer division; height adds the label
    // row: frameHeight 100, gap 10 and scale 1 give 126.
    setBounds(x, y, (frameWidth + extraWidth) / imageScale,
              static_cast<int>((labelGap + static_cast<float>(frameHeight)) / static_cast<float>(imageScale) +
                               static_cast<float>(kLabelHeight)));
    placeValueLabel();
}

void OrvaneKnob::updateBounds()
{
    // A knob with no size and no parent has not been placed yet, so there are no bounds to keep.
    if (getWidth() == 0 && getHeight() == 0 && getParentComponent() == nullptr)
        return;

    // Re-applies the stored label layout at the current position, so a change of frame size or
    // scale keeps x, y, margin and gap.
    const auto extraWidth = static_cast<int>(std::round(2.0f * labelMargin));

    if (displayMode != labelDisplay)
    {
        setKnobPosition(getX(), getY(), extraWidth, static_cast<int>(labelX), static_cast<int>(labelGap));
        return;
    }

    setBounds(getX(), getY(), (frameWidth + extraWidth) / imageScale,
              static_cast<int>((labelGap + static_cast<float>(frameHeight)) / static_cast<float>(imageScale) +
                               static_cast<float>(kLabelHeight)));
    placeValueLabel();
}

void OrvaneKnob::updateFrameSize()
{
    // Derives one frame's size from the strip: a horizontal 640x64 strip of 10 frames gives 64x64
    // frames, and a vertical 64x640 strip gives the same.
    imageWidth = filmStrip.getWidth();
    imageHeight = filmStrip.getHeight();

    // A null image or no frames zeroes the frame sizes and counts, which getCurrentFrameIndex and
    // the steppers treat as a single frame 0.
    if (filmStrip.isNull() || numFrames <= 0)
    {
        frameWidth = frameHeight = 0;
        numFrames = lastFrame = 0;
        return;
    }

    if (horizontalStrip)
    {
        frameHeight = imageHeight;
        frameWidth = imageWidth / numFrames;
    }
    else
    {
        frameWidth = imageWidth;
        frameHeight = imageHeight / numFrames;
    }
}

void OrvaneKnob::updateFrameSizeForMode()
{
    // Vector mode uses a square of style.size times imageScale, at least 1 pixel, for both frame
    // and image.
    if (drawMode == 1)
        frameWidth = frameHeight = imageWidth = imageHeight = juce::jmax(1, style.size * imageScale);
    else
        updateFrameSize();
}

//======================================================================================================================
void OrvaneKnob::updateFromParameter()
{
    // Nothing is read back from the parameter while mouseIsDown is set, so a drag is not moved
    // under the user.
    if (parameter == nullptr || mouseIsDown)
        return;

    const auto value = static_cast<double>(parameter->getValue());

    // Setting only on change avoids rebuilding the value text every time this is called.
    if (value != getValue())
    {
        setValue(value, juce::dontSendNotification);
        refreshValueText();
    }
}

void OrvaneKnob::setValueAndRefreshText(int notificationType, double value)
{
    // notificationType is cast straight to juce::NotificationType, so it must be one of that
    // enum's values.
    setValue(value, static_cast<juce::NotificationType>(notificationType));
    refreshValueText();
}

void OrvaneKnob::applyBadgeRule()
{
    // The badge shows only when the knob itself is visible, the badge is enabled and the knob is
    // locked; the badge-related setters in this file end by applying this rule.
    lockBadge.setVisible(isVisible() && lockBadgeEnabled && locked);
}

void OrvaneKnob::setLocked(bool shouldBeLocked)
{
    locked = shouldBeLocked;

    // Setting visibility from locked and then applying the rule means a hidden knob keeps its
    // badge hidden.
    if (lockBadgeEnabled)
    {
        lockBadge.setVisible(locked);
        applyBadgeRule();
    }
    else
    {
        lockBadge.setVisible(false);
    }

    // A lockable knob copies the lock into randomLocked as well.
    if (randomLockable)
        randomLocked = shouldBeLocked;
}

void OrvaneKnob::setLockBadgeEnabled(bool enabled)
{
    lockBadgeEnabled = enabled;

    if (!enabled)
        lockBadge.setVisible(false);
    else
        updateLockBadge();

    applyBadgeRule();
}

void OrvaneKnob::updateLockBadge()
{
    // With a parent, the badge becomes the knob's sibling, so the bounds from LockBadge::boundsFor
    // are in parent coordinates; without one it is the knob's own child. addChildComponent leaves
    // it hidden, and applyBadgeRule decides whether it shows.
    if (auto* parent = getParentComponent())
        parent->addChildComponent(lockBadge);
    else
        addChildComponent(lockBadge);

    LockBadge::configure(lockBadge, lockImage, true);
    lockBadge.setBounds(LockBadge::boundsFor(*this));
}

void OrvaneKnob::setBadgePosition(int x, int y)
{
    // x and y are relative to the knob; when the knob has a parent they are shifted by the knob's
    // position, for a badge held in that parent.
    if (getParentComponent() != nullptr)
        lockBadge.setBounds(x + getX(), y + getY(), LockBadge::kSize, LockBadge::kSize);
    else
        lockBadge.setBounds(x, y, LockBadge::kSize, LockBadge::kSize);
}

void OrvaneKnob::moved()
{
    juce::Slider::moved();

    // A badge in the parent stays at the knob's corner.
    if (lockBadge.getParentComponent() != nullptr && lockBadge.getParentComponent() == getParentComponent())
        lockBadge.setBounds(LockBadge::boundsFor(*this));
}

// Showing or hiding the knob re-applies the badge rule, because a badge held in the parent is not
// hidden along with the knob.
void OrvaneKnob::visibilityChanged()
{
    juce::Slider::visibilityChanged();
    applyBadgeRule();
}

//======================================================================================================================
juce::String OrvaneKnob::getTextFromValue(double value)
{
    // The value is the normalised 0..1 slider value, passed to the parameter as a float; with
    // nameInValueText set, the result reads "Name: text".
    if (parameter == nullptr)
        return "na";

    const auto text = parameter->getText(static_cast<float>(value), kValueTextMaximumLength);

    if (nameInValueText)
        return parameter->getName(kMaxNameLength) + ": " + text;

    return text;
}

float OrvaneKnob::valueForText(const juce::String& text) const
{
    // Without a parameter any text maps to 0.
    return parameter != nullptr ? parameter->getValueForText(text) : 0.0f;
}

double OrvaneKnob::getStepInterval() const
{
    // Discrete parameters snap to equal steps over 0..1, so 11 steps give 0.1. A step count of 0
    // or 1, or a continuous parameter, gives 0, which isSteppedParameter reads as not stepped.
    if (parameter != nullptr && parameter->isDiscrete())
    {
        const int steps = parameter->getNumSteps();

        if (steps > 1)
            return 1.0 / static_cast<double>(steps - 1);
    }

    return 0.0;
}

bool OrvaneKnob::isSteppedParameter() const
{
    return getStepInterval() > 0.0;
}

bool OrvaneKnob::isHovered() const
{
    // Hover also counts over the label, which is a separate child component.
    return isMouseOverOrDragging() || valueLabel.isMouseOver();
}

//======================================================================================================================
void OrvaneKnob::setupValueLabel()
{
    addAndMakeVisible(valueLabel);
    valueLabel.setFont(labelFont);
    valueLabel.setJustificationType(juce::Justification::centred);
    valueLabel.setText(nameText, juce::dontSendNotification);
    // The label edits on double click only. Each remove-then-add pair leaves exactly one listener
    // and one mouse listener however often this runs; mouse events from the label and its children
    // reach this knob.
    valueLabel.setEditable(false, true, false);
    valueLabel.removeListener(this);
    valueLabel.addListener(this);
    valueLabel.removeMouseListener(this);
    valueLabel.addMouseListener(this, true);
}

void OrvaneKnob::placeValueLabel()
{
    // The label top sits kLabelTop below the frame and is divided by imageScale together with the
    // frame: frameHeight 100 at scale 2 gives y 53.
    valueLabel.setBounds(static_cast<int>(labelX), (frameHeight + kLabelTop) / imageScale, getWidth(), kLabelHeight);
}

void OrvaneKnob::refreshValueText()
{
    // While names are shown at rest the label is left alone here; hover and the label timer bring
    // in the value text.
    if (!showNameWhenIdle)
        valueLabel.setText(getTextFromValue(getValue()), juce::dontSendNotification);
}

void OrvaneKnob::setNameText(const juce::String& text)
{
    nameText = text;
    showNameText();
}

void OrvaneKnob::showNameText()
{
    // The name replaces the label text only when idle naming is on and the label is neither
    // hovered nor being edited.
    if (showNameWhenIdle && !isHovered() && !isLabelBeingEdited())
        valueLabel.setText(nameText, juce::dontSendNotification);
}

void OrvaneKnob::setShowNameWhenIdle(bool value)
{
    showNameWhenIdle = value;

    // Turning idle naming off shows the value text at once.
    if (value)
        showNameText();
    else
        valueLabel.setText(getTextFromValue(getValue()), juce::dontSendNotification);
}

void OrvaneKnob::setLabelFont(const juce::Font& font)
{
    labelFont = font;
    valueLabel.setFont(font);
    refreshFonts();
    repaint();
}

void OrvaneKnob::setLabelEditable(bool editable)
{
    valueLabel.setEditable(false, editable, false);
}

void OrvaneKnob::setLabelTextColour(juce::Colour colour)
{
    valueLabel.setColour(juce::Label::textColourId, colour);
}

void OrvaneKnob::setLabelGlow(juce::Colour colour, float radius)
{
    // The label only points at its effect, so the new glow is set before the move releases the old
    // one, and the label never refers to a destroyed effect.
    auto glow = std::make_unique<juce::GlowEffect>();
    glow->setGlowProperties(radius, colour);
    valueLabel.setComponentEffect(glow.get());
    labelGlow = std::move(glow);
}

void OrvaneKnob::setChildLookAndFeel(juce::LookAndFeel* childLookAndFeel)
{
    menu.setLookAndFeel(childLookAndFeel);
    valueLabel.setLookAndFeel(childLookAndFeel);
}

void OrvaneKnob::refreshFonts()
{
    // The label font is rebuilt with the look and feel's typeface at the same height;
    // valueFontHeight returns to -1, its starting value.
    auto font = labelFont;

    if (auto typeface = getLookAndFeel().getTypefaceForFont(font))
        font = juce::Font(typeface).withHeight(font.getHeight());

    valueFont = font;
    valueFontHeight = -1.0f;
}

void OrvaneKnob::lookAndFeelChanged()
{
    // A look-and-feel change reaches the menu and refreshes fonts; the label keeps whatever
    // setChildLookAndFeel gave it.
    juce::Slider::lookAndFeelChanged();
    menu.setLookAndFeel(&getLookAndFeel());
    refreshFonts();
}

//======================================================================================================================
void OrvaneKnob::labelTextChanged(juce::Label*)
{
    // The parameter parses the typed text (0 without a parameter) and the new value notifies
    // listeners asynchronously; the label text is then rewritten from the resulting value.
    setValue(static_cast<double>(valueForText(valueLabel.getText())), juce::sendNotificationAsync);
    refreshValueText();
}

void OrvaneKnob::editorShown(juce::Label*, juce::TextEditor&)
{
    if (inlineEditing)
    {
        valueLabel.setBounds(getInlineEditorBounds());
        return;
    }

    // Otherwise the label is shifted so that an editor labelEditWidth wide is centred on the knob:
    // width 80 and labelEditWidth 70 give x 5 plus labelX.
    valueLabel.setBounds(getWidth() / 2 - labelEditWidth / 2 + static_cast<int>(labelX),
                         (frameHeight + kLabelTop) / imageScale, getWidth(), kLabelHeight);
}

void OrvaneKnob::editorHidden(juce::Label*, juce::TextEditor&)
{
    // After a normal edit the label returns to its place, and a 50 ms timer decides whether the
    // name or the value text is shown.
    if (!inlineEditing)
    {
        placeValueLabel();
        startTimer(kLabelTimer, kLabelTimerAfterEditMs);
        return;
    }

    // After inline editing the label is shown again only in labelDisplay mode.
    inlineEditing = false;
    valueLabel.setVisible(displayMode == labelDisplay);

    if (displayMode == labelDisplay)
        placeValueLabel();

    repaint();
}

void OrvaneKnob::timerCallback(int timerId)
{
    // While the label is being edited the timer keeps running and tries again later.
    if (timerId != kLabelTimer || isLabelBeingEdited())
        return;

    // While hovered, the label shows the value and the timer keeps running. Once the pointer has
    // left, it shows the name if idle naming is on and stops.
    if (isHovered())
    {
        valueLabel.setText(getTextFromValue(getValue()), juce::dontSendNotification);
        return;
    }

    if (showNameWhenIdle)
        valueLabel.setText(nameText, juce::dontSendNotification);

    stopTimer(kLabelTimer);
}

//======================================================================================================================
double OrvaneKnob::proportionOfValue() const
{
    // Slider's conversion is not const but changes nothing.
    return const_cast<OrvaneKnob*>(this)->valueToProportionOfLength(getValue());
}

int OrvaneKnob::getCurrentFrameIndex() const
{
    // A zero range or a single frame always shows frame 0.
    if (rangeSpan == 0.0 || lastFrame <= 0)
        return 0;

    const auto proportion = juce::jlimit(0.0, 1.0, proportionOfValue());
    // Maps the proportion onto 0..lastFrame: with lastFrame 63, a proportion of 0.5 gives
    // floor(31.5) = 31 and 1.0 gives 63. The added 1e-6 keeps a proportion meant to be exactly
    // k/lastFrame from dropping one frame through rounding.
    const auto index = static_cast<int>(std::floor(static_cast<double>(lastFrame) * proportion + 1e-6));
    return juce::jlimit(0, lastFrame, index);
}

void OrvaneKnob::stepToNextFrame()
{
    // Steps by one frame and wraps, so with lastFrame 4, frame 4 goes to 0. The new index is
    // turned back into a value through next / lastFrame, without notifying listeners.
    if (numFrames <= 1)
        return;

    const int current = getCurrentFrameIndex();
    // A zero range or lastFrame 0 makes the next frame 1.
    int next = (current < 0 || rangeSpan == 0.0 || lastFrame == 0) ? 1 : current + 1;

    if (next > lastFrame)
        next = 0;

    setValue(proportionOfLengthToValue(static_cast<double>(next) / static_cast<double>(lastFrame)),
             juce::dontSendNotification);
    refreshValueText();
}

void OrvaneKnob::stepToPreviousFrame()
{
    if (numFrames <= 1)
        return;

    int previous = getCurrentFrameIndex() - 1;

    // Stepping back from frame 0 wraps to numFrames - 1, the last frame.
    if (previous < 0)
        previous = numFrames - 1;

    setValue(proportionOfLengthToValue(static_cast<double>(previous) / static_cast<double>(lastFrame)),
             juce::dontSendNotification);
    refreshValueText();
}
} // namespace orvane
