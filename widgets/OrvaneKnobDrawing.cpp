// Film-strip and vector drawing of OrvaneKnob, and its inline value editor.

#include "widgets/OrvaneKnob.h"

namespace orvane
{
namespace
{
// Amount passed to brighter() for the accent and pointer colours while the knob is hovered or
// dragged.
constexpr float kHoverBrighten = 0.05f;
// Value text is capped at 14 pixels and never drawn below 6. A text box of 6 pixels or less on
// either side is skipped entirely.
constexpr float kMaxValueTextHeight = 14.0f;
constexpr float kMinValueTextHeight = 6.0f;
constexpr float kMinValueTextBox = 6.0f;
// A narrow text area gets a fixed 44-pixel inline editor, a wider one gets its width plus 12. The
// height of 18 applies before any value font height is known.
constexpr int kInlineEditorMinWidth = 44;
constexpr int kInlineEditorPadding = 12;
constexpr int kInlineEditorHeight = 18;

// Angles are in radians from the positive x axis. Because screen y grows downward, increasing
// angles turn clockwise.
juce::Point<float> pointAt(float cx, float cy, float angle, float radius)
{
    return {cx + radius * std::cos(angle), cy + radius * std::sin(angle)};
}

// An arc on the circle (cx, cy, r) between two angles measured from the positive x axis.
juce::Path arcPath(float cx, float cy, float radius, float fromAngle, float toAngle)
{
    // addCentredArc measures from twelve o'clock, so a quarter turn is added to convert. For
    // example, fromAngle 0 becomes halfPi, which is three o'clock in both systems.
    constexpr float quarterTurn = juce::MathConstants<float>::halfPi;
    juce::Path path;
    path.addCentredArc(cx, cy, radius, radius, 0.0f, fromAngle + quarterTurn, toAngle + quarterTurn, true);
    return path;
}
} // namespace

// Film-strip mode returns one frame in logical pixels (frame size divided by imageScale). Vector
// mode spans the width minus labelMargin on each side and the full height. When a label is shown,
// the label height and the scaled gap are subtracted; both sizes are clamped at zero.
juce::Rectangle<float> OrvaneKnob::getKnobArea() const
{
    const auto scale = static_cast<float>(imageScale);

    if (drawMode != 1)
        return {labelMargin, 0.0f, static_cast<float>(frameWidth) / scale, static_cast<float>(frameHeight) / scale};

    auto height = static_cast<float>(getHeight());

    if (displayMode == labelDisplay)
        height -= static_cast<float>(kLabelHeight) + labelGap / static_cast<float>(juce::jmax(1, imageScale));

    return {labelMargin, 0.0f, juce::jmax(0.0f, static_cast<float>(getWidth()) - 2.0f * labelMargin),
            juce::jmax(0.0f, height)};
}

float OrvaneKnob::getDrawProportion() const
{
    float proportion = 0.0f;
    // An enabled frame source with a non-null pointer overrides the slider position.
    const bool hasSource = frameFromSource && frameSource != nullptr;

    // An empty range (maximum not above minimum) yields 0 unless a frame source supplies the
    // position.
    if (getMaximum() > getMinimum())
        proportion = static_cast<float>(proportionOfValue());
    else if (!hasSource)
        return 0.0f;

    if (hasSource)
    {
        // The step count comes from the parameter, else from the frame count, and the source value
        // is a step index. Example: 5 steps and a value of 2.4 round to 2, giving 2/4 = 0.5. With
        // one step or fewer the slider proportion stands.
        const int steps = parameter != nullptr ? parameter->getNumSteps() : lastFrame + 1;

        if (steps > 1)
            proportion =
                static_cast<float>(juce::roundToInt(frameSource->value.load())) / static_cast<float>(steps - 1);
    }

    // Clamping keeps out-of-range source values from drawing beyond the arc ends.
    return juce::jlimit(0.0f, 1.0f, proportion);
}

void OrvaneKnob::paint(juce::Graphics& g)
{
    drawKnob(g, getKnobArea(), getDrawProportion());
}

bool OrvaneKnob::drawKnob(juce::Graphics& g, juce::Rectangle<float> area, float proportion)
{
    // drawMode 1 is the vector look set by setVectorStyle; any other mode draws a film-strip
    // frame. The method returns false only when there is no strip image or no frames.
    if (drawMode == 1)
    {
        // Brightening is applied to a copy, so the stored style never changes on hover.
        auto drawn = style;

        if (isMouseOverOrDragging())
        {
            drawn.accentColour = drawn.accentColour.brighter(kHoverBrighten);
            drawn.pointerColour = drawn.pointerColour.brighter(kHoverBrighten);
        }

        drawVectorKnob(g, drawn, isEnabled(), area, proportion);
        drawValueText(g, drawn, area);
        return true;
    }

    if (filmStrip.isNull() || numFrames <= 0)
        return false;

    int index = getCurrentFrameIndex();

    // A frame source picks the frame directly, rounded and clamped to 0..lastFrame.
    if (frameFromSource && frameSource != nullptr)
        index = juce::jlimit(0, lastFrame, juce::roundToInt(frameSource->value.load()));

    // Frames run left to right in a horizontal strip and top to bottom otherwise. Example: frame 3
    // of 64-pixel frames in a horizontal strip starts at x 192.
    const auto source = horizontalStrip ? juce::Rectangle<int>(index * frameWidth, 0, frameWidth, frameHeight)
                                        : juce::Rectangle<int>(0, index * frameHeight, frameWidth, frameHeight);

    // The chosen frame is scaled into the area, with its position and size truncated to whole
    // pixels.
    g.drawImage(filmStrip, static_cast<int>(area.getX()), static_cast<int>(area.getY()),
                static_cast<int>(area.getWidth()), static_cast<int>(area.getHeight()), source.getX(), source.getY(),
                source.getWidth(), source.getHeight(), false);
    return true;
}

// Every style size is a fraction of D, the smaller side of the area minus a one-pixel border, and
// everything is centred. p from 0 to 1 maps linearly from startAngle to endAngle. Layers paint
// bottom up: end dots, ticks, body, bevel, value ring, cap, pointer, centre dot. A disabled knob
// draws every colour at half alpha.
void OrvaneKnob::drawVectorKnob(juce::Graphics& g, const KnobStyle& s, bool enabled, juce::Rectangle<float> area,
                                float p)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    const float opacity = enabled ? 1.0f : 0.5f;
    const auto c = [opacity](juce::Colour colour) { return colour.withMultipliedAlpha(opacity); };

    const float w = juce::jmax(0.0f, area.getWidth() - 2.0f);
    const float h = juce::jmax(0.0f, area.getHeight() - 2.0f);
    const float D = juce::jmin(w, h);
    const float cx = area.getX() + 1.0f + w / 2.0f;
    const float cy = area.getY() + 1.0f + h / 2.0f;
    const float sweep = s.endAngle - s.startAngle;
    // Example: startAngle 2, endAngle 5 and p 0.5 give a value angle of 3.5 radians.
    const float valueAngle = s.startAngle + sweep * p;

    const float bodyD = s.bodyDiameter * D;
    const float bodyX = cx - bodyD / 2.0f;
    const float bodyY = cy - bodyD / 2.0f;

    if (s.endDotsVisible)
    {
        // endDotRadius and endDotDistance are fractions of D, so at D 100 a radius of 0.03 gives a
        // 6-pixel dot.
        const float dot = 2.0f * s.endDotRadius * D;

        for (const float angle : {s.startAngle, s.endAngle})
        {
            const auto centre = pointAt(cx, cy, angle, s.endDotDistance * D);
            const juce::Rectangle<float> box(centre.x - dot / 2.0f, centre.y - dot / 2.0f, dot, dot);
            g.setColour(c(s.endDotShadowColour));
            // A shadow copy of each dot is drawn first, 0.8 pixels lower.
            g.fillEllipse(box.translated(0.0f, 0.8f));
            g.setColour(c(s.endDotColour));
            g.fillEllipse(box);
        }
    }

    if (s.ticksVisible && s.tickCount > 0)
    {
        float f0 = 0.0f, f1 = 1.0f;

        // With end dots shown and ticksInsideEndDots set, ticks are pulled in from both ends by
        // one tick spacing plus tickInset. Example: 9 ticks give a gap of 0.1, so with zero inset
        // they span 0.1 to 0.9 of the sweep.
        if (s.endDotsVisible && s.ticksInsideEndDots)
        {
            const float gap = 1.0f / static_cast<float>(s.tickCount + 1);
            f0 = gap + juce::jmax(0.0f, s.tickInset);
            f1 = 1.0f - gap - juce::jmax(0.0f, s.tickInset);
        }

        const float thickness = juce::jmax(1.0f, s.tickThickness * D);

        for (int i = 0; i < s.tickCount; ++i)
        {
            // A single tick sits at the middle of the range; otherwise ticks are spaced evenly and
            // include both ends of f0..f1.
            const float u = s.tickCount == 1 ? 0.5f : static_cast<float>(i) / static_cast<float>(s.tickCount - 1);
            const float f = f0 + u * (f1 - f0);
            const float angle = s.startAngle + sweep * f;
            const juce::Line<float> tick(pointAt(cx, cy, angle, (s.tickOuterRadius - s.tickLength) * D),
                                         pointAt(cx, cy, angle, s.tickOuterRadius * D));
            auto colour = s.tickColour;

            // Ticks at or below the current value are tinted toward the accent colour by
            // tickValueTint.
            if (s.tickValueTint > 0.0f && f <= p)
                colour = colour.interpolatedWith(s.accentColour, s.tickValueTint);

            g.setColour(c(s.tickShadowColour));
            g.drawLine(tick.getStartX(), tick.getStartY() + 0.7f, tick.getEndX(), tick.getEndY() + 0.7f, thickness);
            g.setColour(c(colour));
            g.drawLine(tick, thickness);
        }
    }

    g.setColour(c(s.bodyShadowColour));
    // The shadow is a full-size body ellipse shifted down by 2.2% of D.
    g.fillEllipse(bodyX, bodyY + 0.022f * D, bodyD, bodyD);

    {
        // The gradient runs from near the upper left of the body to its lower-right corner, with
        // the middle colour halfway along.
        juce::ColourGradient gradient(c(s.bodyGradientStart), bodyX + 0.24f * bodyD, bodyY + 0.14f * bodyD,
                                      c(s.bodyGradientEnd), bodyX + bodyD, bodyY + bodyD, false);
        gradient.addColour(0.5, c(s.bodyGradientMiddle));
        g.setGradientFill(gradient);
        g.fillEllipse(bodyX, bodyY, bodyD, bodyD);
    }

    const float bevel = s.bevelInset * D;
    const juce::Rectangle<float> bevelBox(bodyX + bevel, bodyY + bevel, juce::jmax(0.0f, bodyD - 2.0f * bevel),
                                          juce::jmax(0.0f, bodyD - 2.0f * bevel));
    g.setColour(c(s.bevelColour));
    g.drawEllipse(bevelBox, s.bevelThickness * D);
    g.setColour(c(s.bevelHighlightColour));
    // The highlight ring sits 0.4 pixels higher and is drawn at 38% of the bevel thickness.
    g.drawEllipse(bevelBox.translated(0.0f, -0.4f), 0.38f * s.bevelThickness * D);

    g.setColour(c(s.bodyHighlightColour));
    // The gloss is a flat ellipse across the upper body, 64% of the body width and 14% of its
    // height.
    g.fillEllipse(bodyX + 0.18f * bodyD, bodyY + 0.09f * bodyD, juce::jmax(0.0f, bodyD - 0.36f * bodyD), 0.14f * bodyD);
    g.setColour(c(s.bodyOutlineColour));
    g.drawEllipse(bodyX, bodyY, bodyD, bodyD, 1.0f);

    if (s.valueRingVisible)
    {
        const float inset = s.valueRingInset * D;
        const float ringD = juce::jmax(0.0f, bodyD - 2.0f * inset);
        const juce::Rectangle<float> ring(bodyX + inset, bodyY + inset, ringD, ringD);
        const float thickness = juce::jmax(1.0f, s.valueRingThickness * D);

        // Without the arc style, the ring is a complete circle that does not follow the value.
        if (!s.valueArcStyle)
        {
            g.setColour(c(s.trackColour));
            g.drawEllipse(ring, thickness);
            g.setColour(c(s.accentColour));
            g.drawEllipse(ring, thickness);
        }
        else
        {
            // Arc ends are rounded or square depending on roundArcEnds.
            const juce::PathStrokeType stroke(thickness, juce::PathStrokeType::curved,
                                              s.roundArcEnds ? juce::PathStrokeType::rounded
                                                             : juce::PathStrokeType::butt);
            const float rcx = ring.getCentreX(), rcy = ring.getCentreY(), radius = ringD / 2.0f;
            g.setColour(c(s.trackColour));
            // The full track is drawn first; the accent arc is then stroked over it.
            g.strokePath(arcPath(rcx, rcy, radius, s.startAngle, s.endAngle), stroke);
            g.setColour(c(s.accentColour));

            if (!s.bipolar)
            {
                // A unipolar arc grows from startAngle to the value, so at p 0 only the track
                // shows.
                if (p > 0.0f)
                    g.strokePath(arcPath(rcx, rcy, radius, s.startAngle, valueAngle), stroke);
            }
            else
            {
                // Bipolar arcs grow from the middle of the sweep toward the value. p above 0.501
                // fills past the middle, below 0.499 fills before it.
                const float middle = s.startAngle + 0.5f * sweep;

                if (p > 0.501f)
                    g.strokePath(arcPath(rcx, rcy, radius, middle, valueAngle), stroke);
                else if (p < 0.499f)
                    g.strokePath(arcPath(rcx, rcy, radius, valueAngle, middle), stroke);
                else if (std::abs(p - 0.5f) <= 0.0025f)
                    g.strokePath(
                        arcPath(rcx, rcy, radius, middle - 0.002f * std::abs(sweep), middle + 0.002f * std::abs(sweep)),
                        stroke);
            }
        }
    }

    // The cap is the body shrunk by capInset times D on each side. It is layered as a shadow, a
    // ring 1% of D larger, a gradient fill, a highlight and an outline.
    const float capInset = s.capInset * D;
    const float capD = juce::jmax(0.0f, bodyD - 2.0f * capInset);
    const float capX = bodyX + capInset;
    const float capY = bodyY + capInset;
    g.setColour(c(s.capShadowColour));
    g.fillEllipse(capX, capY + 0.012f * D, capD, capD);
    const float ringGrow = 0.01f * D;
    g.setColour(c(s.capRingColour));
    g.drawEllipse(capX - ringGrow, capY - ringGrow, juce::jmax(0.0f, capD + 2.0f * ringGrow),
                  juce::jmax(0.0f, capD + 2.0f * ringGrow), 0.02f * D);
    {
        juce::ColourGradient gradient(c(s.capGradientStart), capX + 0.32f * capD, capY + 0.18f * capD,
                                      c(s.capGradientEnd), capX + 0.88f * capD, capY + capD, false);
        gradient.addColour(0.55, c(s.capGradientMiddle));
        g.setGradientFill(gradient);
        g.fillEllipse(capX, capY, capD, capD);
    }
    g.setColour(c(s.capHighlightColour));
    g.fillEllipse(capX + 0.18f * capD, capY + 0.13f * capD, juce::jmax(0.0f, capD - 0.36f * capD), 0.18f * capD);
    g.setColour(c(s.capOutlineColour));
    g.drawEllipse(capX, capY, capD, capD, 1.0f);

    {
        const float thickness = juce::jmax(2.0f, s.pointerThickness * D);
        const float r0 = s.pointerStart * D;
        // The pointer runs along valueAngle from pointerStart to pointerStart plus pointerLength,
        // both fractions of D.
        float r1 = (s.pointerStart + s.pointerLength) * D;

        // When ticks are shown, the pointer stops pointerTickGap short of the ticks' inner ends.
        if (s.ticksVisible)
            r1 = juce::jmin(r1, (s.tickOuterRadius - s.tickLength - s.pointerTickGap) * D);

        // The pointer is never shorter than its thickness, so a tiny or negative length still
        // draws a round-ended stub.
        r1 = juce::jmax(r1, r0 + thickness);
        juce::Path pointer;
        pointer.startNewSubPath(pointAt(cx, cy, valueAngle, r0));
        pointer.lineTo(pointAt(cx, cy, valueAngle, r1));
        const auto strokeOf = [](float t)
        { return juce::PathStrokeType(t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded); };
        g.setColour(c(s.pointerShadowColour));
        // The pointer is stroked three times: a shadow one pixel wider and offset by (0.8, 1), the
        // main stroke, then a highlight at 32% of the width.
        g.strokePath(pointer, strokeOf(thickness + 1.0f), juce::AffineTransform::translation(0.8f, 1.0f));
        g.setColour(c(s.pointerColour));
        g.strokePath(pointer, strokeOf(thickness));
        g.setColour(c(s.pointerHighlightColour));
        g.strokePath(pointer, strokeOf(0.32f * thickness));
    }

    if (s.centreDotVisible)
    {
        const float r = s.centreDotRadius * D;
        const float size = 2.0f * r;
        // centreDotRadius is a fraction of D, so the dot keeps its proportion at any knob size.
        const juce::Rectangle<float> dot(cx - size / 2.0f, cy - size / 2.0f, size, size);
        g.setColour(c(s.centreDotShadowColour));
        g.fillEllipse(dot.translated(0.0f, 0.8f));
        g.setColour(c(s.centreDotColour));
        g.fillEllipse(dot);
        const float inner = 0.32f * r;
        const float innerD = juce::jmax(0.0f, size - 2.0f * inner);
        const juce::Rectangle<float> highlight(dot.getX() + inner, dot.getY() + inner, innerD, innerD);
        g.setGradientFill(juce::ColourGradient(c(s.centreDotGradientStart), highlight.getX() + 0.3f * innerD,
                                               highlight.getY() + 0.2f * innerD, c(s.centreDotGradientEnd),
                                               highlight.getX() + innerD, highlight.getY() + innerD, false));
        g.fillEllipse(highlight);
        g.setColour(c(s.centreDotOutlineColour));
        g.drawEllipse(dot, 1.0f);
    }
}

void OrvaneKnob::drawValueText(juce::Graphics& g, const KnobStyle& s, juce::Rectangle<float> area)
{
    // Value text is suppressed while inline editing so it does not show under the label editor.
    // Text that is empty or equal to "na" after trimming is not drawn.
    if (!s.valueTextVisible || inlineEditing)
        return;

    const auto text =
        (parameter != nullptr ? parameter->getText(static_cast<float>(getValue()), kValueTextMaximumLength)
                              : getTextFromValue(getValue()))
            .trim();

    if (text.isEmpty() || text == "na")
        return;

    // The margin is a fraction of each side of the area.
    const float mw = s.valueTextMargin * area.getWidth();
    const float mh = s.valueTextMargin * area.getHeight();
    const juce::Rectangle<float> box(area.getX() + mw, area.getY() + mh, area.getWidth() - 2.0f * mw,
                                     area.getHeight() - 2.0f * mh);

    if (box.getWidth() <= kMinValueTextBox || box.getHeight() <= kMinValueTextBox)
        return;

    // Height is valueTextHeight times the area height, capped at 14 (or 14 when unset), then
    // limited by the box height and 58% of the box width, with a floor of 6. Example: area 80 tall
    // with 0.25 gives 20, capped to 14; a 40-wide box allows 23.2, so 14 stays.
    float height = s.valueTextHeight > 0.0f ? juce::jmin(s.valueTextHeight * area.getHeight(), kMaxValueTextHeight)
                                            : kMaxValueTextHeight;
    height = juce::jmax(kMinValueTextHeight, juce::jmin(height, box.getHeight(), 0.58f * box.getWidth()));

    // The font is rebuilt only when the height changes by more than 0.05 pixels. showInlineEditor
    // and getInlineEditorBounds also read valueFontHeight.
    if (std::abs(valueFontHeight - height) > 0.05f)
    {
        valueFont = valueFont.withHeight(height);
        valueFontHeight = height;
    }

    const float alpha = isEnabled() ? 1.0f : 0.55f;
    // A shadow copy is drawn first, 1 pixel lower on knobs taller than 40 pixels, else 0.6.
    const float shadowOffset = area.getHeight() > 40.0f ? 1.0f : 0.6f;
    g.setFont(valueFont);
    g.setColour(s.valueTextShadowColour.withMultipliedAlpha(alpha));
    g.drawText(text,
               juce::Rectangle<int>(juce::roundToInt(box.getX()), juce::roundToInt(box.getY() + shadowOffset),
                                    juce::roundToInt(box.getWidth()), juce::roundToInt(box.getHeight())),
               juce::Justification::centred, true);
    g.setColour(s.valueTextColour.withMultipliedAlpha(alpha));
    g.drawText(text, box, juce::Justification::centred, true);
}

//======================================================================================================================
bool OrvaneKnob::isInlineEditEnabled() const
{
    // When this returns false, showEditValueBubble falls back to the floating Edit Value bubble.
    return editValueEnabled && parameter != nullptr && displayMode == noDisplay && drawMode == 1 &&
           style.valueTextVisible;
}

juce::Rectangle<int> OrvaneKnob::getInlineEditorBounds() const
{
    const auto area = getKnobArea();
    const float m = style.valueTextMargin;
    const float innerWidth = area.getWidth() - 2.0f * m * area.getWidth();
    const float innerHeight = area.getHeight() - 2.0f * m * area.getHeight();
    const int roundedWidth = juce::roundToInt(innerWidth);
    // Text areas up to 31 pixels wide get a fixed 44-pixel editor; wider ones get their width plus
    // 12. Height is the value font height plus 4 rounded up (18 before any text was drawn), but at
    // least the text area height. The result is clipped to the knob. Example: inner width 50 gives
    // width 62 and left = centreX - 31.
    const int width = roundedWidth <= 31 ? kInlineEditorMinWidth : juce::jmax(0, roundedWidth + kInlineEditorPadding);
    int height = valueFontHeight > 0.0f ? static_cast<int>(std::ceil(valueFontHeight + 4.0f)) : kInlineEditorHeight;
    height = juce::jmax(height, juce::roundToInt(innerHeight));
    const int centreX = juce::roundToInt(area.getX() + m * area.getWidth() + innerWidth / 2.0f);
    const int centreY = juce::roundToInt(area.getY() + m * area.getHeight() + innerHeight / 2.0f);
    const int left = roundedWidth <= 31 ? centreX - kInlineEditorMinWidth / 2 : centreX - width / 2;
    return juce::Rectangle<int>(left, centreY - height / 2, width, height).getIntersection(getLocalBounds());
}

void OrvaneKnob::showInlineEditor()
{
    if (parameter == nullptr)
        return;

    // The label is added once. Removing the listener before adding it keeps exactly one
    // registration across repeated calls.
    if (valueLabel.getParentComponent() != this)
        addChildComponent(valueLabel);

    valueLabel.removeListener(this);
    valueLabel.addListener(this);
    // Setting this flag hides the painted value text and makes dismissEditValueBubble act on the
    // label.
    inlineEditing = true;
    valueLabel.setVisible(true);
    valueLabel.toFront(false);
    // A double click starts editing, a single click does not, and losing focus keeps the typed
    // changes.
    valueLabel.setEditable(false, true, false);
    valueLabel.setJustificationType(juce::Justification::centred);
    // The font matches the painted value text once its height is known, otherwise labelFont is
    // used.
    valueLabel.setFont(valueFontHeight > 0.0f ? valueFont.withHeight(valueFontHeight) : labelFont);

    const auto textColour = style.valueTextColour;
    const auto clear = juce::Colours::transparentBlack;
    valueLabel.setColour(juce::Label::textColourId, textColour);
    valueLabel.setColour(juce::Label::textWhenEditingColourId, textColour);
    // Transparent editing background and outline make the editor look like the painted value text
    // in place.
    valueLabel.setColour(juce::Label::backgroundWhenEditingColourId, clear);
    valueLabel.setColour(juce::Label::outlineWhenEditingColourId, clear);
    valueLabel.setColour(juce::TextEditor::backgroundColourId, clear);
    valueLabel.setColour(juce::TextEditor::textColourId, textColour);
    valueLabel.setColour(juce::TextEditor::highlightColourId, textColour.withAlpha(0.28f));
    valueLabel.setColour(juce::TextEditor::highlightedTextColourId, textColour);
    valueLabel.setColour(juce::CaretComponent::caretColourId, textColour.brighter(0.2f));
    valueLabel.setBounds(getInlineEditorBounds());
    valueLabel.setText(parameter->getText(parameter->getValue(), kEditTextMaximumLength).trim(),
                       juce::dontSendNotification);
    // The TextEditor exists only after showEditor, hence the null check below.
    valueLabel.showEditor();

    if (auto* editor = valueLabel.getCurrentTextEditor())
    {
        editor->setJustification(juce::Justification::centred);
        editor->setIndents(0, 0);
        editor->selectAll();
        editor->grabKeyboardFocus();
    }

    // The repaint removes the painted value text, now suppressed by inlineEditing.
    repaint();
}
} // namespace orvane

namespace orvane
{
namespace
{
// kMinVectorSize is the smallest vector knob size accepted. kLabelGapWithLabel is the gap passed
// when a value label is displayed.
constexpr int kMinVectorSize = 16;
constexpr int kLabelGapWithLabel = 10;
} // namespace

void OrvaneKnob::afterStyleChange(bool updateBoundsNow)
{
    // Frame and image sizes become square at style.size times imageScale, at least 1. Example:
    // size 48 at scale 2 gives 96.
    frameWidth = frameHeight = imageWidth = imageHeight = juce::jmax(1, style.size * imageScale);

    // The value label is set up only in label display mode and hidden otherwise.
    if (displayMode == labelDisplay)
        setupValueLabel();
    else
        valueLabel.setVisible(false);

    if (updateBoundsNow)
        updateBounds();

    repaint();
}

void OrvaneKnob::setVectorStyle(const KnobStyle& newStyle, bool updateBoundsNow)
{
    style = newStyle;
    drawMode = 1;
    afterStyleChange(updateBoundsNow);
}

void OrvaneKnob::setVectorSize(int size, bool updateBoundsNow)
{
    // Non-positive sizes are ignored; smaller positive sizes are raised to 16.
    if (size <= 0)
        return;

    style.size = juce::jmax(kMinVectorSize, size);
    drawMode = 1;
    afterStyleChange(updateBoundsNow);
}

void OrvaneKnob::initWithParameterVector(juce::AudioProcessorParameter* newParameter, int x, int y, int size,
                                         int sliderStyle, KnobStyle newStyle)
{
    // The parameter is set before the style. A non-positive size keeps newStyle's own size. Bounds
    // are updated before the knob is positioned.
    setParameter(newParameter, sliderStyle);
    style = newStyle;

    if (size > 0)
        style.size = juce::jmax(kMinVectorSize, size);

    drawMode = 1;
    afterStyleChange(true);

    const int gap = displayMode == labelDisplay ? kLabelGapWithLabel : 0;
    setKnobPosition(x, y, 0, 0, gap);
    applyLinearSensitivity(sliderStyle);
}

void OrvaneKnob::setFilmStrip(const juce::Image& image, int frames, bool horizontal)
{
    filmStrip = image;
    numFrames = frames;
    horizontalStrip = horizontal;
    // lastFrame bounds the frame index in drawKnob. Zero frames gives 0, and drawKnob then draws
    // nothing.
    lastFrame = juce::jmax(0, frames - 1);
    updateFrameSize();

    if (displayMode == labelDisplay)
        setupValueLabel();
    else
        valueLabel.setVisible(false);

    updateBounds();
    repaint();
}

void OrvaneKnob::setFilmStripMode(bool updateBoundsNow)
{
    // Only the mode changes; the strip image and frame count set by setFilmStrip are kept.
    drawMode = 0;
    updateFrameSize();

    if (updateBoundsNow)
        updateBounds();

    repaint();
}
} // namespace orvane
