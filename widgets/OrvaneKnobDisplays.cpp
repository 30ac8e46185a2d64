// The knob's popup display, value bubble and Edit Value bubble.

#include "widgets/OrvaneKnob.h"

namespace orvane
{
namespace
{
// Durations and delays below are in milliseconds. kFadeMs is used for normal fade-ins and for the
// timer-driven fade-outs of both bubbles.
constexpr int kFadeMs = 300;
constexpr int kQuickFadeInMs = 10;
constexpr int kHideFadeMs = 20;
constexpr int kEscapeFadeDelayMs = 250;
constexpr int kFocusLostFadeDelayMs = 500;
constexpr int kBackgroundClickFadeDelayMs = 100;
// Vertical distance in pixels between the knob's bottom edge and the top of the value and Edit
// Value bubbles.
constexpr int kBubbleGap = 5; // below the knob
constexpr int kBubblePadding = 20;
constexpr float kBubbleCorner = 9.0f;
constexpr float kEditFontHeight = 14.0f;
constexpr int kMinEditWidth = 50;
} // namespace

//======================================================================================================================
OrvaneKnob::PopupDisplayComponent::PopupDisplayComponent(OrvaneKnob& ownerKnob)
    : owner(ownerKnob)
{
}

// Width is the text width plus 18 pixels of side room. Height is 1.6 times the font height, so a
// 10-pixel font gives a 16-pixel-tall popup.
void OrvaneKnob::PopupDisplayComponent::getContentSize(int& width, int& height)
{
    width = font.getStringWidth(text) + 18;
    height = static_cast<int>(font.getHeight() * 1.6f);
}

void OrvaneKnob::PopupDisplayComponent::paintContent(juce::Graphics& g, int width, int height)
{
    g.setFont(font);
    // Passing true lets the colour lookup fall back to parent components, so the popup follows a
    // tooltip text colour set on any ancestor of the knob.
    g.setColour(owner.findColour(juce::TooltipWindow::textColourId, true));
    g.drawFittedText(text, 0, 0, width, height, juce::Justification::centred, 1);
}

void OrvaneKnob::PopupDisplayComponent::timerCallback()
{
    // Resetting the owner's unique_ptr destroys this component from inside its own callback, so
    // nothing may touch members after this line. The next createPopupDisplay builds a fresh popup.
    owner.popupDisplay.reset(); // deletes this display
}

OrvaneKnob::OrvaneBubbleKnob::OrvaneBubbleKnob(OrvaneKnob& ownerKnob)
    : owner(ownerKnob)
{
}

void OrvaneKnob::OrvaneBubbleKnob::paint(juce::Graphics& g)
{
    // While the owner marks the bubble hidden, nothing is painted, so it shows as empty without
    // its visibility or alpha changing.
    if (owner.bubbleHidden)
        return;

    // The body is shrunk by one pixel so the one-pixel outline stroke stays inside the component.
    const auto body = getLocalBounds().toFloat().reduced(1.0f);
    g.setColour(owner.findColour(juce::BubbleComponent::backgroundColourId, false));
    g.fillRoundedRectangle(body, kBubbleCorner);
    g.setColour(owner.findColour(juce::BubbleComponent::outlineColourId, false));
    g.drawRoundedRectangle(body, kBubbleCorner, 1.0f);
    g.setFont(font);
    g.setColour(owner.findColour(juce::TooltipWindow::textColourId, true));
    // The text is centred over the full bounds and shortened with an ellipsis if it does not fit.
    g.drawText(text, getLocalBounds(), juce::Justification::centred, true);
}

void OrvaneKnob::OrvaneBubbleKnob::timerCallback()
{
    // Stopping first makes the timer a one-shot. fadeOut then animates alpha to zero and hides the
    // bubble.
    stopTimer();
    owner.fadeOut(*this, animator, kFadeMs);
}

OrvaneKnob::OrvaneBubbleEditValueKnob::OrvaneBubbleEditValueKnob(OrvaneKnob& ownerKnob)
    : owner(ownerKnob)
{
}

void OrvaneKnob::OrvaneBubbleEditValueKnob::paint(juce::Graphics& g)
{
    // Only the rounded body is painted here; the value text comes from the child TextEditor laid
    // over it.
    const auto body = getLocalBounds().toFloat().reduced(1.0f);
    g.setColour(owner.findColour(juce::BubbleComponent::backgroundColourId, false));
    g.fillRoundedRectangle(body, kBubbleCorner);
    g.setColour(owner.findColour(juce::BubbleComponent::outlineColourId, false));
    g.drawRoundedRectangle(body, kBubbleCorner, 1.0f);
}

void OrvaneKnob::OrvaneBubbleEditValueKnob::timerCallback()
{
    stopTimer();
    owner.fadeOut(*this, animator, kFadeMs);
}

// The typed text is parsed by the parameter and sent to the host, then the field is rewritten with
// the parameter's own formatting of the stored value. That way, clamped or snapped input shows
// what was actually set. Focus and a full selection return afterwards, so another value can be
// typed straight away.
void OrvaneKnob::OrvaneBubbleEditValueKnob::textEditorReturnKeyPressed(juce::TextEditor&)
{
    if (auto* parameter = owner.parameter)
    {
        parameter->setValueNotifyingHost(parameter->getValueForText(editor.getText()));
        editor.setText(parameter->getText(parameter->getValue(), kEditTextMaximumLength), false);
    }

    editor.grabKeyboardFocus();
    editor.selectAll();
}

void OrvaneKnob::OrvaneBubbleEditValueKnob::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    // Escape does not close the bubble at once; timerCallback fades it out after 250 ms.
    startTimer(kEscapeFadeDelayMs);
}

void OrvaneKnob::OrvaneBubbleEditValueKnob::textEditorFocusLost(juce::TextEditor&)
{
    // Losing focus schedules the same timer-driven fade, here after 500 ms.
    startTimer(kFocusLostFadeDelayMs);
}

//======================================================================================================================
void OrvaneKnob::fadeOut(juce::Component& bubble, juce::ComponentAnimator& animator, int durationMs)
{
    // Only a bubble with some opacity is animated to zero over durationMs. When it is on screen, a
    // proxy image carries the fade, so hiding the real component straight afterwards still leaves
    // the fade visible.
    if (bubble.getAlpha() > 0.0f)
        animator.animateComponent(&bubble, bubble.getBounds(), 0.0f, durationMs, bubble.isShowing(), 1.0, 1.0);

    bubble.setVisible(false);
}

OrvaneKnob::PopupDisplayComponent* OrvaneKnob::createPopupDisplay()
{
    // The popup is created lazily once and returned on later calls, so font, opacity and placement
    // are set only at creation.
    if (popupDisplay != nullptr)
        return popupDisplay.get();

    auto display = std::make_unique<PopupDisplayComponent>(*this);
    display->font = getLookAndFeel().getSliderPopupFont(*this);
    display->opacity = bubbleOpacity;
    display->setAlwaysOnTop(true);
    display->setAllowedPlacement(getLookAndFeel().getSliderPopupPlacement(*this));
    display->setLookAndFeel(&getLookAndFeel());
    display->setAlpha(display->opacity);
    popupDisplay = std::move(display);
    // This replaces the look-and-feel placement set above before the move.
    popupDisplay->setAllowedPlacement(popupPlacement);

    // Without a display host, the popup is built but added to no parent here.
    if (displayHostSet && displayHost != nullptr)
        displayHost->addChildComponent(*popupDisplay);

    return popupDisplay.get();
}

void OrvaneKnob::showPopupDisplay(bool refresh)
{
    auto* display = createPopupDisplay();
    display->setVisible(true);
    // The text is refreshed on every call so a reused popup shows the current value. setPosition
    // places it relative to this knob using the bubble distance and arrow length.
    display->text = getTextFromValue(getValue());
    display->setPosition(this, bubbleDistance, bubbleArrowLength);
    display->repaint();

    if (refresh)
        display->repaint();
}

// Builds the value bubble once: fully transparent, hidden, and ignoring mouse clicks so it never
// takes hover or drags from the knob. showBubbleKnob does the fade-in.
OrvaneKnob::OrvaneBubbleKnob* OrvaneKnob::createBubbleKnob()
{
    if (valueBubble != nullptr)
        return valueBubble.get();

    auto bubble = std::make_unique<OrvaneBubbleKnob>(*this);
    bubble->font = getLookAndFeel().getSliderPopupFont(*this);
    bubble->targetOpacity = bubbleOpacity;
    bubble->setAlwaysOnTop(true);
    bubble->setLookAndFeel(&getLookAndFeel());
    bubble->setAlpha(0.0f);
    bubble->setVisible(false);
    bubble->setInterceptsMouseClicks(false, false);
    valueBubble = std::move(bubble);

    if (displayHostSet && displayHost != nullptr)
        displayHost->addChildComponent(*valueBubble);

    return valueBubble.get();
}

void OrvaneKnob::showBubbleKnob(bool quick)
{
    auto* bubble = createBubbleKnob();
    // Ends any running fade by jumping to that fade's final state, so the animation cannot later
    // overwrite the bounds and alpha set below.
    bubble->animator.cancelAnimation(bubble, true);
    bubble->text = getTextFromValue(getValue());
    const int textWidth = bubble->font.getStringWidth(bubble->text);
    const float textHeight = bubble->font.getHeight() * 1.6f;
    // Centres a box of text width plus padding under the knob, shifted by the bubble offsets and
    // kBubbleGap below the bottom edge. Example: knob at x 100, 60 wide, text 30 wide, no offset
    // gives left = 100 + (60 - 50) / 2 = 105.
    bubble->setBounds(getX() + static_cast<int>(bubbleOffsetX) + (getWidth() - (textWidth + kBubblePadding)) / 2,
                      getY() + static_cast<int>(bubbleOffsetY) + getHeight() + kBubbleGap, textWidth + 21,
                      static_cast<int>(textHeight) + 3);
    bubble->repaint();

    // Runs only when the bubble is below the target opacity. Stopping the timer cancels a pending
    // delayed fade-out. Only a fully transparent bubble is made visible and animated in; a partly
    // faded one keeps its alpha.
    if (bubbleOpacity > bubble->getAlpha())
    {
        bubble->stopTimer();

        if (bubble->getAlpha() == 0.0f)
        {
            bubble->setVisible(true);
            bubble->animator.animateComponent(bubble, bubble->getBounds(), bubble->targetOpacity,
                                              quick ? kQuickFadeInMs : kFadeMs, false, 1.0, 1.0);
        }
    }
}

void OrvaneKnob::hideValueBubble()
{
    // The bubble stays while the mouse is over the knob or any of its children. Otherwise it hides
    // with a short 20 ms fade.
    if (valueBubble == nullptr || isMouseOver(true))
        return;

    valueBubble->stopTimer();
    fadeOut(*valueBubble, valueBubble->animator, kHideFadeMs);
}

OrvaneKnob::OrvaneBubbleEditValueKnob* OrvaneKnob::createEditValueBubble()
{
    // The display host is preferred, with the knob's parent as fallback. The bubble is re-parented
    // whenever its parent differs from that host.
    auto* host = displayHost != nullptr ? displayHost : getParentComponent();

    if (editValueBubble == nullptr)
    {
        auto bubble = std::make_unique<OrvaneBubbleEditValueKnob>(*this);
        bubble->targetOpacity = bubbleOpacity;
        bubble->setAlwaysOnTop(true);
        bubble->setLookAndFeel(&getLookAndFeel());
        bubble->setAlpha(0.0f);
        bubble->setVisible(false);
        bubble->setWantsKeyboardFocus(true);

        auto& editor = bubble->editor;
        bubble->addAndMakeVisible(editor);
        editor.setJustification(juce::Justification::centred);
        editor.setText("0", false);
        // The bubble listens to its own editor, which routes Return, Escape and focus loss to the
        // handlers above.
        editor.addListener(bubble.get());
        editor.setWantsKeyboardFocus(true);
        editor.setFont(juce::Font(kEditFontHeight));
        editor.setColour(juce::TextEditor::textColourId, juce::Colour(0xff202020));
        editValueBubble = std::move(bubble);
    }

    if (host != nullptr && editValueBubble->getParentComponent() != host)
        host->addChildComponent(*editValueBubble);

    return editValueBubble.get();
}

void OrvaneKnob::showEditValueBubble()
{
    if (parameter == nullptr)
        return;

    if (isInlineEditEnabled())
    {
        showInlineEditor();
        return;
    }

    auto* bubble = createEditValueBubble();
    const auto text = parameter->getText(parameter->getValue(), kEditTextMaximumLength);
    // Width is editValueWidth when positive, otherwise the knob width with a 50-pixel minimum, and
    // the bubble is centred under the knob. Example: a 40-pixel knob gives width 50 and left = x -
    // 5.
    const int width = editValueWidth > 0 ? editValueWidth : juce::jmax(kMinEditWidth, getWidth());
    bubble->setBounds(getX() + static_cast<int>(bubbleOffsetX) - (width - getWidth()) / 2,
                      getY() + static_cast<int>(bubbleOffsetY) + getHeight() + kBubbleGap, width, kEditValueHeight);
    // The editor fills the whole bubble, raised by two pixels.
    bubble->editor.setBounds(0, -2, bubble->getWidth(), bubble->getHeight());
    bubble->editor.setText(text, false);
    bubble->repaint();

    // Unlike the value bubble, this branch also runs when alpha equals the target. The fade-in
    // still starts only from full transparency.
    if (!(bubble->getAlpha() > bubbleOpacity))
    {
        bubble->stopTimer();

        if (bubble->getAlpha() == 0.0f)
        {
            bubble->setVisible(true);
            bubble->animator.animateComponent(bubble, bubble->getBounds(), bubble->targetOpacity, kFadeMs, false, 1.0,
                                              1.0);
        }
    }

    // Selecting everything first means typing replaces the shown value.
    bubble->editor.selectAll();
    bubble->editor.grabKeyboardFocus();
}

void OrvaneKnob::dismissEditValueBubble(int delayMs, bool immediately)
{
    // In inline mode, the label editor closes only for a zero delay or an immediate request; other
    // delayed requests are ignored.
    if (inlineEditing)
    {
        if (delayMs == 0 || immediately)
            valueLabel.hideEditor(false);

        return;
    }

    if (editValueBubble == nullptr)
        return;

    // An immediate request fades out now. Otherwise timerCallback fades the bubble after delayMs.
    if (immediately)
    {
        editValueBubble->stopTimer();
        fadeOut(*editValueBubble, editValueBubble->animator, kFadeMs);
    }
    else
    {
        editValueBubble->startTimer(delayMs);
    }
}

void OrvaneKnob::dismissBubble()
{
    // A background click schedules the Edit Value fade after 100 ms. Nothing happens in inline
    // mode or before the bubble exists.
    if (!inlineEditing && editValueBubble != nullptr)
        editValueBubble->startTimer(kBackgroundClickFadeDelayMs);
}

void OrvaneKnob::closeBubbles()
{
    // Destroys both bubbles with no fade; the create methods rebuild them on next use. The popup
    // display is left untouched.
    editValueBubble.reset();
    valueBubble.reset();
}
} // namespace orvane
