/*
 * Exercises the film-strip knob on a visible host component, bound to parameters of a
 * GestureProcessor that logs the begin, value and end calls a host would receive. Each test builds
 * a knob through makeKnob or by hand and calls initWithParameter with an image, a frame count, a
 * position and a slider style. It then drives the knob with direct mouse, wheel and text-editor
 * calls. Results are read from the parameter, the processor's log, the knob's public fields and
 * the pixels it paints. Messages are pumped wherever popups, bubbles and fades run on timers.
 */
#include "WidgetTestSupport.h"

#include "processor/ParameterType.h"
#include "widgets/ActionMessages.h"
#include "widgets/OrvaneKnob.h"
#include "widgets/RealtimeModifiers.h"
#include "widgets/SharedData.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

namespace
{
using orvane::OrvaneKnob;
using widgettest::makeMouseEvent;
using widgettest::pumpMessages;

constexpr int kRotary = juce::Slider::RotaryHorizontalVerticalDrag;

// What the editor does for its knobs: a drag becomes a host gesture, every slider change a host value.
struct EditorLikeListener : juce::Slider::Listener
{
    explicit EditorLikeListener(juce::AudioProcessorParameter& p)
        : parameter(p)
    {
    }
    void sliderValueChanged(juce::Slider* slider) override
    {
        // Passes the slider value straight through as the normalised parameter value, which relies
        // on these knobs' range being 0 to 1.
        parameter.setValueNotifyingHost(static_cast<float>(slider->getValue()));
    }
    void sliderDragStarted(juce::Slider*) override { parameter.beginChangeGesture(); }
    void sliderDragEnded(juce::Slider*) override { parameter.endChangeGesture(); }
    juce::AudioProcessorParameter& parameter;
};

// Compares exact ARGB values, so any blending or scaling difference fails the match; images of
// different sizes never match.
bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y).getARGB() != b.getPixelAt(x, y).getARGB())
                return false;

    return true;
}

class KnobTest : public ::testing::Test
{
protected:
    // Sizes and shows the host so that knobs, and the popups and badges they place in it, are laid
    // out and can become visible.
    void SetUp() override
    {
        host.setBounds(0, 0, 400, 300);
        host.setVisible(true);
    }

    // A knob on a real strip, in the host, at image scale 1 (frames drawn 1:1).
    std::unique_ptr<OrvaneKnob> makeKnob(juce::AudioProcessorParameter* parameter, int displayMode = 2)
    {
        // The knob is added to the host before initWithParameter places it at 100, 100. The host
        // is also passed as the parent for its value displays.
        auto knob = std::make_unique<OrvaneKnob>("knob");
        host.addAndMakeVisible(*knob);
        knob->setValueDisplayMode(displayMode, &host);
        knob->initWithParameter(parameter, strip(), 129, 100, 100, kRotary);
        return knob;
    }

    // A 64-pixel-wide strip of 129 frames stacked vertically, taken from the suite's shared cache.
    static juce::Image strip() { return cache->getImage("knob_bare_png"); }

    // The cache is taken once per suite and released after the last test, so every knob in the
    // suite draws from the same strip image.
    static void SetUpTestSuite() { cache = SharedData::getInstance(); }
    static void TearDownTestSuite() { cache.reset(); }

    static std::shared_ptr<SharedData> cache;
    juce::Component host;
    widgettest::GestureProcessor processor;
};

std::shared_ptr<SharedData> KnobTest::cache;

TEST_F(KnobTest, ShowsTheFilmStripFrameOfTheValue)
{
    auto* parameter = processor.addFloat("Volume", orvane::ParameterType::percent, 0.0f);
    auto knob = makeKnob(parameter);
    const auto filmStrip = strip();
    // There are 129 frames of 64 by 64 stacked vertically, so frame n starts at y = 64 × n.
    ASSERT_EQ(filmStrip.getWidth(), 64);
    ASSERT_EQ(filmStrip.getHeight(), 64 * 129);
    ASSERT_EQ(knob->getWidth(), 64);
    ASSERT_EQ(knob->getHeight(), 64);

    const struct
    {
        double value;
        int frame;
    } cases[] = {{0.0, 0}, {0.5, 64}, {1.0, 128}, {0.999, 127}};

    for (const auto& c : cases)
    {
        knob->setValue(c.value, juce::dontSendNotification);
        EXPECT_EQ(knob->getCurrentFrameIndex(), c.frame) << c.value;

        juce::Image drawn(juce::Image::ARGB, 64, 64, true);
        {
            // The Graphics object is scoped so that painting has finished before the pixels are
            // compared.
            juce::Graphics g(drawn);
            knob->paint(g);
        }
        // The reference frame is cut straight from the strip, so paint must copy the frame 1:1
        // with no scaling.
        const auto expected = filmStrip.getClippedImage({0, c.frame * 64, 64, 64});
        EXPECT_TRUE(samePixels(drawn, expected)) << "frame " << c.frame;
    }
}

TEST_F(KnobTest, SizeFollowsFramesScaleAndLabel)
{
    // 140 wide and 129 × 140 tall, so at size factor 2 each frame is shown at 70 by 70.
    const juce::Image tall(juce::Image::ARGB, 140, 18060, true);
    OrvaneKnob knob("k");
    host.addAndMakeVisible(knob);
    knob.setValueDisplayMode(2, &host);
    knob.initWithParameter(nullptr, tall, 129, 10, 20, kRotary);
    knob.setSizeFactor(2);
    // The position 10, 20 is kept, and the 140-pixel frame is halved.
    EXPECT_EQ(knob.getBounds(), juce::Rectangle<int>(10, 20, 70, 70));

    OrvaneKnob labelled("l");
    host.addAndMakeVisible(labelled);
    // Mode 0 adds a value label. The height grows by 21 to 91, and the label starts 3 pixels below
    // the 70-pixel knob.
    labelled.setValueDisplayMode(0, nullptr);
    labelled.initWithParameter(nullptr, tall, 129, 10, 20, kRotary);
    labelled.setSizeFactor(2);
    EXPECT_EQ(labelled.getWidth(), 70);
    EXPECT_EQ(labelled.getHeight(), 91);
    EXPECT_EQ(labelled.valueLabel.getY(), 73);

    // Size factors outside 1 to 3 are clamped: 0 gives an image scale of 1, and 7 gives 3.
    knob.setSizeFactor(0);
    EXPECT_EQ(knob.imageScale, 1);
    knob.setSizeFactor(7);
    EXPECT_EQ(knob.imageScale, 3);
}

TEST_F(KnobTest, ThreePositionFrameFollowsItsChoiceParameter)
{
    // A default of 1.0 selects the last of the three items, index 2.
    auto* choice = processor.addChoice("Vibrato Wave", {"Sine", "Triangle", "Square"}, 1.0f);
    const juce::Image threeFrames(juce::Image::ARGB, 10, 30, true);
    OrvaneKnob knob("k");
    knob.initWithParameter(choice, threeFrames, 3, 0, 0, kRotary);
    knob.setDrawStyle(true, choice);
    knob.setValue(0.0, juce::dontSendNotification);

    juce::Image drawn(juce::Image::ARGB, 10, 10, true);
    {
        // juce::Image copies share pixel data, so painting red into this copy changes the frames
        // the knob already holds.
        juce::Image marked = threeFrames;
        juce::Graphics m(marked);
        m.setColour(juce::Colours::red);
        m.fillRect(0, 20, 10, 10); // frame 2 is red
    }
    juce::Graphics g(drawn);
    knob.paint(g);
    // The slider value is 0, yet frame 2 is drawn, so in this draw style the frame follows the
    // choice parameter's index rather than the slider.
    EXPECT_EQ(drawn.getPixelAt(5, 5), juce::Colours::red);
}

TEST_F(KnobTest, DragReachesTheHostAsOneGesture)
{
    auto* parameter = processor.addFloat("Tone", orvane::ParameterType::percent, 0.5f);
    auto knob = makeKnob(parameter);
    EditorLikeListener editor(*parameter);
    knob->addListeners(&editor, nullptr);

    // Press at the centre, then drag 25 pixels straight up, with the press point given as the
    // drag's start.
    knob->mouseDown(makeMouseEvent(*knob, {32.0f, 32.0f}));
    knob->mouseDrag(makeMouseEvent(*knob, {32.0f, 7.0f}, juce::ModifierKeys::leftButtonModifier, 1, {32.0f, 32.0f}));
    knob->mouseUp(makeMouseEvent(*knob, {32.0f, 7.0f}, {}, 1, {32.0f, 32.0f}));

    // 25 pixels up of JUCE's 250-pixel full drag.
    EXPECT_NEAR(parameter->getValue(), 0.6f, 1e-3f);
    // The log needs at least a begin, one value and an end; the drag may send more than one value
    // in between.
    ASSERT_GE(processor.events.size(), 3);
    EXPECT_EQ(processor.events[0], "begin 0");
    EXPECT_TRUE(processor.events[1].startsWith("value 0"));
    EXPECT_EQ(processor.events[processor.events.size() - 1], "end 0");
    // Release must clear the knob's pressed flag as well as end the gesture.
    EXPECT_FALSE(knob->mouseIsDown);
}

TEST_F(KnobTest, DoubleClickAndAltClickReturnToTheDefault)
{
    auto* parameter = processor.addFloat("Bias", orvane::ParameterType::percent, 0.25f);
    auto knob = makeKnob(parameter);
    EditorLikeListener editor(*parameter);
    knob->addListeners(&editor, nullptr);

    // Moves the parameter away from its default of 0.25 and syncs the knob, so that a reset is
    // visible.
    parameter->setValueNotifyingHost(0.9f);
    knob->updateFromParameter();
    knob->mouseDoubleClick(makeMouseEvent(*knob, {30.0f, 30.0f}, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_NEAR(parameter->getValue(), 0.25f, 1e-6f);

    parameter->setValueNotifyingHost(0.9f);
    knob->updateFromParameter();
    processor.events.clear();
    {
        // The event itself carries no Alt. The override supplies it, so the knob takes its
        // modifiers from RealtimeModifiers rather than from the event.
        orvane::RealtimeModifiers::ScopedOverride alt(
            juce::ModifierKeys(juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier));
        knob->mouseDown(makeMouseEvent(*knob, {30.0f, 30.0f}));
    }
    EXPECT_NEAR(parameter->getValue(), 0.25f, 1e-6f);
    // Alt-click resets through one complete gesture: begin, a single value of 0.25, then end.
    EXPECT_EQ(processor.events.joinIntoString(","), "begin 0,value 0 0.250,end 0");

    // A double click on the value label does not reset.
    auto labelled = makeKnob(parameter, 0);
    labelled->setValue(0.9, juce::dontSendNotification);
    // The event is created on the label, so this is the label's double click, and the value stays
    // at 0.9.
    labelled->mouseDoubleClick(
        makeMouseEvent(labelled->valueLabel, {3.0f, 3.0f}, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_DOUBLE_EQ(labelled->getValue(), 0.9);
}

TEST_F(KnobTest, UpdateFromParameterWaitsForTheDragToEnd)
{
    auto* parameter = processor.addFloat("Drive", orvane::ParameterType::percent, 0.5f);
    auto knob = makeKnob(parameter);
    // A press alone, with no drag, is enough to hold off parameter updates until release.
    knob->mouseDown(makeMouseEvent(*knob, {32.0f, 32.0f}));
    parameter->setValueNotifyingHost(0.1f);
    knob->updateFromParameter();
    // The knob ignores the parameter's 0.1 while pressed and keeps 0.5.
    EXPECT_DOUBLE_EQ(knob->getValue(), 0.5);
    knob->mouseUp(makeMouseEvent(*knob, {32.0f, 32.0f}, {}));
    knob->updateFromParameter();
    EXPECT_NEAR(knob->getValue(), 0.1, 1e-6);
}

TEST_F(KnobTest, NotchedWheelOnAThreePositionKnobWrapsAround)
{
    auto* choice = processor.addChoice("Envelope Mode", {"A", "B", "C"}, 1.0f);
    auto knob = makeKnob(choice);
    EditorLikeListener editor(*choice);
    knob->addListeners(&editor, nullptr);
    // Three choices over 0 to 1 give steps of 0.5, so each wheel notch moves one position.
    ASSERT_DOUBLE_EQ(knob->getInterval(), 0.5);

    juce::MouseWheelDetails up{};
    // Positive deltaY moves toward a higher index, as the wrap from index 2 to 0 shows.
    up.deltaY = 0.2f;
    juce::MouseWheelDetails down = up;
    down.deltaY = -0.2f;

    knob->mouseWheelMove(makeMouseEvent(*knob, {5.0f, 5.0f}, {}), up);
    EXPECT_EQ(choice->getIndex(), 0); // past the last position: the first
    knob->mouseWheelMove(makeMouseEvent(*knob, {5.0f, 5.0f}, {}), down);
    EXPECT_EQ(choice->getIndex(), 2); // below the first: the last
    knob->mouseWheelMove(makeMouseEvent(*knob, {5.0f, 5.0f}, {}), down);
    EXPECT_EQ(choice->getIndex(), 1);

    juce::MouseWheelDetails inertial = up;
    inertial.isInertial = true;
    // An inertial event is ignored, so the index stays at 1.
    knob->mouseWheelMove(makeMouseEvent(*knob, {5.0f, 5.0f}, {}), inertial);
    EXPECT_EQ(choice->getIndex(), 1);
}

TEST_F(KnobTest, SmoothWheelAccumulatesUntilAWholeStep)
{
    auto* choice = processor.addChoice("Wave", {"A", "B", "C"}, 0.0f);
    auto knob = makeKnob(choice);
    juce::MouseWheelDetails smooth{};
    smooth.deltaY = 0.1f;
    // Smooth deltas of 0.1 are summed in wheelAccumulator, and the value moves only once the sum
    // is enough for a whole step.
    smooth.isSmooth = true;

    for (int i = 1; i <= 8; ++i)
        knob->mouseWheelMove(makeMouseEvent(*knob, {5.0f, 5.0f}, {}), smooth);

    // Eight events, 0.8 in total, are not yet a step.
    EXPECT_DOUBLE_EQ(knob->getValue(), 0.0);
    knob->mouseWheelMove(makeMouseEvent(*knob, {5.0f, 5.0f}, {}), smooth);
    EXPECT_DOUBLE_EQ(knob->getValue(), 0.5);
    // The ninth event moves the value by one step of 0.5, and 0.08 stays in the accumulator for
    // the events that follow.
    EXPECT_NEAR(knob->wheelAccumulator, 0.08, 1e-5);
}

TEST_F(KnobTest, ValueTextIsShownWhole)
{
    // The text function cuts its fixed text to maxLength when that is positive, so any shortening
    // by the knob would show as a truncated string.
    auto* parameter = processor.addFloat(
        "Rate",
        [](float, float, int maxLength)
        {
            const juce::String text("123.4567");
            return maxLength > 0 ? text.substring(0, maxLength) : text;
        },
        0.5f);
    auto knob = makeKnob(parameter, 0);
    // The text comes back whole, so the knob asks for it with no limit or with one of at least
    // eight characters.
    EXPECT_EQ(knob->getTextFromValue(0.5), "123.4567");
    knob->setValueAndRefreshText(0, 0.5);
    EXPECT_EQ(knob->valueLabel.getText(), "123.4567");

    knob->setNameInValueText(true);
    EXPECT_EQ(knob->getTextFromValue(0.5), "Rate: 123.4567");

    OrvaneKnob unbound("u");
    // A knob with no parameter shows the placeholder na.
    EXPECT_EQ(unbound.getTextFromValue(0.3), "na");
}

TEST_F(KnobTest, PopupDisplayIsReusedAndDeletedAfterRelease)
{
    auto* parameter = processor.addFloat("Mix", orvane::ParameterType::percent, 0.5f);
    // Display mode 1 shows the value in a popup display component.
    auto knob = makeKnob(parameter, 1);

    OrvaneKnob::PopupDisplayComponent* first = nullptr;

    // All three press and release cycles must use the same popup object, placed in the host and
    // showing the parameter's text at 0.5.
    for (int i = 0; i < 3; ++i)
    {
        knob->mouseDown(makeMouseEvent(*knob, {32.0f, 32.0f}));
        ASSERT_NE(knob->popupDisplay, nullptr);

        if (first == nullptr)
            first = knob->popupDisplay.get();

        EXPECT_EQ(knob->popupDisplay.get(), first);
        EXPECT_EQ(knob->popupDisplay->getParentComponent(), &host);
        EXPECT_EQ(knob->popupDisplay->text, parameter->getText(0.5f, 1024));
        knob->mouseUp(makeMouseEvent(*knob, {32.0f, 32.0f}, {}));
    }

    // Release does not delete the popup at once; it goes only after messages are pumped.
    EXPECT_NE(knob->popupDisplay, nullptr);
    EXPECT_TRUE(widgettest::pumpUntil([&knob] { return knob->popupDisplay == nullptr; }));
}

TEST_F(KnobTest, ValueBubbleSitsUnderTheKnobAndFades)
{
    auto* parameter = processor.addFloat("Pan", orvane::ParameterType::percent, 0.5f);
    auto knob = makeKnob(parameter, 2);
    knob->setBounds(100, 100, 70, 70);
    // An x offset of 1 and a y offset of −23 minus the knob's 70-pixel height; with these, the
    // bubble's top lands 18 pixels above the knob.
    knob->setBubbleOffset(1, -23 - 70);
    knob->mouseDown(makeMouseEvent(*knob, {32.0f, 32.0f}));

    auto* bubble = knob->valueBubble.get();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->getParentComponent(), &host);
    const int textWidth = bubble->font.getStringWidth(bubble->text);
    // The width adds 21 to the text width, while centring uses text width plus 20. For a 30-pixel
    // text the bubble is 51 wide, at x = 100 + 1 + (70 − 50) / 2 = 111.
    EXPECT_EQ(bubble->getWidth(), textWidth + 21);
    EXPECT_EQ(bubble->getX(), 100 + 1 + (70 - (textWidth + 20)) / 2);
    EXPECT_EQ(bubble->getY(), 100 - 18); // its top edge 18 pixels above the knob
    EXPECT_TRUE(bubble->isVisible());

    // The bubble fades in to 0.95 alpha; after release it fades to 0 and is hidden.
    EXPECT_TRUE(widgettest::pumpUntil([bubble] { return std::abs(bubble->getAlpha() - 0.95f) < 0.01f; }));

    knob->mouseUp(makeMouseEvent(*knob, {32.0f, 32.0f}, {}));
    EXPECT_TRUE(widgettest::pumpUntil([bubble] { return !bubble->isVisible() && bubble->getAlpha() == 0.0f; }));
}

TEST_F(KnobTest, EditValueAppliesTheParametersOwnReading)
{
    auto* parameter = processor.addFloat("Feedback", orvane::ParameterType::percent, 0.5f);
    auto knob = makeKnob(parameter, 2);
    knob->setBounds(100, 100, 70, 70);
    // At a width of 120 the bubble is centred on the 70-pixel knob: x = 100 + (70 − 120) / 2 = 75.
    // Its top, 175, is 5 pixels below the knob's bottom at 170.
    knob->setEditValueWidth(120);

    {
        // Shift-click, supplied through the override, opens the Edit Value bubble.
        orvane::RealtimeModifiers::ScopedOverride shift(
            juce::ModifierKeys(juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier));
        knob->mouseDown(makeMouseEvent(*knob, {30.0f, 30.0f}));
    }

    auto* bubble = knob->editValueBubble.get();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->getBounds(), juce::Rectangle<int>(75, 175, 120, 28));
    // The editor starts with the parameter's text, limited to 12 characters.
    EXPECT_EQ(bubble->editor.getText(), parameter->getText(0.5f, 12));

    processor.events.clear();
    const auto typed = parameter->getText(0.2f, 12);
    bubble->editor.setText(typed, false);
    // Return parses the text with the parameter's own getValueForText, applies the result, and
    // rewrites the editor with the text of the value actually set.
    bubble->textEditorReturnKeyPressed(bubble->editor);
    EXPECT_NEAR(parameter->getValue(), parameter->getValueForText(typed), 1e-6f);
    EXPECT_EQ(bubble->editor.getText(), parameter->getText(parameter->getValue(), 12));
    ASSERT_EQ(processor.events.size(), 1); // a value for the host, no gesture
    EXPECT_TRUE(processor.events[0].startsWith("value 0"));

    // Text the parameter cannot read becomes whatever its reader makes of it.
    bubble->editor.setText("abc", false);
    bubble->textEditorReturnKeyPressed(bubble->editor);
    EXPECT_NEAR(parameter->getValue(), parameter->getValueForText("abc"), 1e-6f);

    // Escape closes the bubble. It hides after a timed step, so the check pumps messages.
    bubble->textEditorEscapeKeyPressed(bubble->editor);
    EXPECT_TRUE(widgettest::pumpUntil([bubble] { return !bubble->isVisible(); }));
}

TEST_F(KnobTest, LockBadgeSitsInTheParentAndFollowsVisibility)
{
    auto* parameter = processor.addFloat("Attack", orvane::ParameterType::percent, 0.5f);
    auto knob = makeKnob(parameter);
    EXPECT_EQ(knob->lockBadge.getParentComponent(), &host);
    // The badge is a child of the host, placed 2 pixels inside the knob's top-left corner at 100,
    // 100, and is 13 by 13.
    EXPECT_EQ(knob->lockBadge.getBounds(), juce::Rectangle<int>(102, 102, 13, 13));
    knob->setTopLeftPosition(150, 60); // the badge stays at the knob's corner
    EXPECT_EQ(knob->lockBadge.getBounds(), juce::Rectangle<int>(152, 62, 13, 13));
    EXPECT_FALSE(knob->lockBadge.isVisible());

    // Locking shows the badge, which then follows the knob's visibility. Disabling the badge hides
    // it even while the knob stays locked.
    knob->setLocked(true);
    EXPECT_TRUE(knob->lockBadge.isVisible());
    knob->setVisible(false);
    EXPECT_FALSE(knob->lockBadge.isVisible());
    knob->setVisible(true);
    EXPECT_TRUE(knob->lockBadge.isVisible());
    knob->setLockBadgeEnabled(false);
    EXPECT_FALSE(knob->lockBadge.isVisible());

    // A knob in display mode 3 offers neither lock nor Edit Value, and is disabled.
    OrvaneKnob quiet("q");
    host.addAndMakeVisible(quiet);
    quiet.setValueDisplayMode(3, nullptr);
    quiet.initWithParameter(parameter, strip(), 129, 0, 0, kRotary);
    EXPECT_FALSE(quiet.lockBadgeEnabled);
    EXPECT_FALSE(quiet.editValueEnabled);
    EXPECT_FALSE(quiet.isEnabled());
}
} // namespace

namespace
{
TEST_F(KnobTest, DeletedWhileItsDisplaysArePendingCausesNothing)
{
    auto* parameter = processor.addFloat("Release", orvane::ParameterType::percent, 0.5f);

    // Mode 1 leaves a popup pending and mode 2 a value bubble when the knob is deleted.
    for (const int mode : {1, 2})
    {
        auto knob = makeKnob(parameter, mode);
        knob->mouseDown(makeMouseEvent(*knob, {32.0f, 32.0f}));
        knob->mouseUp(makeMouseEvent(*knob, {32.0f, 32.0f}, {})); // starts the 500 ms hide timer
        knob->showEditValueBubble();
        knob->dismissBubble(); // starts the Edit Value bubble's 100 ms timer
        pumpMessages(20);      // fades are running
        // The knob is deleted while its fades and timers are running. Pumping 700 ms lets both the
        // 500 ms and 100 ms timers fire. An empty host afterwards means the popup, the bubbles and
        // the badge left with the knob.
        knob.reset();
        pumpMessages(700);
        EXPECT_EQ(host.getNumChildComponents(), 0) << "mode " << mode;
    }
}
} // namespace

namespace
{
TEST_F(KnobTest, CtrlDragIsFine)
{
    auto* parameter = processor.addFloat("Depth", orvane::ParameterType::percent, 0.5f);
    auto knob = makeKnob(parameter);
    EditorLikeListener editor(*parameter);
    knob->addListeners(&editor, nullptr);
    const juce::ModifierKeys ctrl(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);

    // Ctrl comes only from the events here, with no override, and still changes how the drag
    // moves.
    knob->mouseDown(makeMouseEvent(*knob, {32.0f, 32.0f}, ctrl));
    knob->mouseDrag(makeMouseEvent(*knob, {32.0f, 7.0f}, ctrl, 1, {32.0f, 32.0f}));
    knob->mouseUp(makeMouseEvent(*knob, {32.0f, 7.0f}, {}, 1, {32.0f, 32.0f}));

    // The same 25 pixels that move a plain drag by 0.1 (JUCE's velocity mode).
    const float moved = std::abs(parameter->getValue() - 0.5f);
    EXPECT_GT(moved, 0.0f);
    // The Ctrl drag must move the value, but by less than half of the plain drag's 0.1.
    EXPECT_LT(moved, 0.05f);
}
} // namespace
