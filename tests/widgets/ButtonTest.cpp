/*
 * Tests the image toggle OrvaneButton, bound either to a bool parameter or only to images, along
 * with a switch and a circular button. Buttons are driven mostly by direct mouse calls while the
 * fixture forces the left-button modifier. Results are checked in three ways: by rendering the
 * component and sampling pixels, by reading the toggle state, and by reading the gesture
 * processor's log of begin, value and end events. Behaviour that happens after a timer is awaited
 * with pumpUntil, and pumpMessages gives late events a chance to show up.
 */
#include "WidgetTestSupport.h"

#include "widgets/OrvaneButton.h"
#include "widgets/OrvaneCircularButton.h"
#include "widgets/OrvaneSwitch.h"
#include "widgets/RealtimeModifiers.h"
#include "widgets/SharedData.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

namespace
{
using orvane::OrvaneButton;
using orvane::RealtimeModifiers;
using widgettest::makeMouseEvent;
using widgettest::pumpMessages;

// Filled with one colour, so any sampled pixel reveals which image a button is drawing.
juce::Image solid(int w, int h, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    image.clear(image.getBounds(), colour);
    return image;
}

// For the 40 by 30 buttons below, this samples pixel (20, 15).
juce::Colour centreColour(juce::Component& c)
{
    const auto image = widgettest::renderComponent(c);
    return image.getPixelAt(image.getWidth() / 2, image.getHeight() / 2);
}

struct ButtonTest : ::testing::Test
{
    ButtonTest() { parent.setSize(300, 300); }

    juce::Component parent;
    widgettest::GestureProcessor processor;
    // Blue and green at 40 by 30. At scale 1 this size becomes the button's size.
    const juce::Image off = solid(40, 30, juce::Colours::blue);
    const juce::Image on = solid(40, 30, juce::Colours::green);
    RealtimeModifiers::ScopedOverride leftButton{juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)};
};

TEST_F(ButtonTest, ParameterToggleShowsItsArtworkAndBindsTheBadge)
{
    auto* parameter = processor.addBool("Organ I", true);
    OrvaneButton button;
    parent.addAndMakeVisible(button);
    button.initWithParameter(parameter, off, on, 20, 30);
    // Position comes from the init arguments and size from the images.
    EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(20, 30, 40, 30));
    EXPECT_TRUE(button.getToggleState());
    EXPECT_EQ(centreColour(button), juce::Colours::green);
    EXPECT_EQ(button.getTitle(), "Organ I");
    EXPECT_EQ(button.lockBadge.getParentComponent(), &parent);
    // The badge is a child of the parent, not the button: it sits 2 pixels in from the button's
    // top-left corner and is 13 by 13.
    EXPECT_EQ(button.lockBadge.getBounds(), juce::Rectangle<int>(22, 32, 13, 13));

    parameter->setValueNotifyingHost(0.5f); // exactly 0.5 shows off
    button.updateFromParameter();
    EXPECT_FALSE(button.getToggleState());
    EXPECT_EQ(centreColour(button), juce::Colours::blue);

    button.showAtHalfSize();
    // Half size halves both dimensions and keeps the top-left corner.
    EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(20, 30, 20, 15));

    button.imageScale = 4;
    button.setButtonImages(off, on, true, 1.0f);
    // Setting images resets imageScale to 1 and restores the full image size.
    EXPECT_EQ(button.imageScale, 1);
    EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(20, 30, 40, 30));

    button.setLocked(true);
    EXPECT_TRUE(button.lockBadge.isVisible());
    button.setVisible(false);
    // The badge follows the button's visibility even though it belongs to the parent.
    EXPECT_FALSE(button.lockBadge.isVisible());
}

TEST_F(ButtonTest, ClickTogglesAtThePressAndTheOwnerSetsTheParameter)
{
    auto* parameter = processor.addBool("Strings 8", false);
    OrvaneButton button;
    parent.addAndMakeVisible(button);
    button.initWithParameter(parameter, off, on, 0, 0);

    // The owner, not the button, writes the parameter and wraps the write in a begin/end gesture,
    // which is the sequence the log shows below.
    struct Owner : juce::Button::Listener
    {
        void buttonClicked(juce::Button* b) override
        {
            auto* p = static_cast<OrvaneButton*>(b)->parameter;
            p->beginChangeGesture();
            p->setValueNotifyingHost(b->getToggleState() ? 1.0f : 0.0f);
            p->endChangeGesture();
        }
    } owner;
    button.addListeners(&owner, nullptr);

    button.mouseDown(makeMouseEvent(button, {5.0f, 5.0f}));
    // The toggle flips on the press, so the listener already reads "on" and writes 1; the release
    // leaves the state unchanged.
    EXPECT_TRUE(button.getToggleState());
    EXPECT_FLOAT_EQ(parameter->getValue(), 1.0f);
    EXPECT_EQ(processor.events.joinIntoString(","), "begin 0,value 0 1.000,end 0");
    button.mouseUp(makeMouseEvent(button, {5.0f, 5.0f}, {}));
    EXPECT_TRUE(button.getToggleState());

    // Return on a focused button does nothing.
    EXPECT_FALSE(button.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
}

TEST_F(ButtonTest, ActionButtonHoldsItsDownImageUntil80msAfterRelease)
{
    OrvaneButton button;
    parent.addAndMakeVisible(button);
    int clicks = 0;
    button.initWithImages(off, on, 0, 0, nullptr);
    button.onClick = [&clicks] { ++clicks; };

    button.mouseDown(makeMouseEvent(button, {5.0f, 5.0f}));
    EXPECT_EQ(clicks, 1); // heard at the press
    EXPECT_EQ(centreColour(button), juce::Colours::green);
    button.mouseUp(makeMouseEvent(button, {5.0f, 5.0f}, {}));
    EXPECT_EQ(centreColour(button), juce::Colours::green);
    // Release keeps the down image and starts an 80 ms timer. Only when the timer fires does the
    // off image return, and no second click is reported.
    EXPECT_TRUE(button.isTimerRunning());
    EXPECT_EQ(button.getTimerInterval(), 80);
    EXPECT_TRUE(widgettest::pumpUntil([&button] { return centreColour(button) == juce::Colours::blue; }));
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, MomentaryButtonSendsOneThenZeroAsGestures)
{
    auto* parameter = processor.addBool("Sync", false);
    auto button = std::make_unique<OrvaneButton>();
    parent.addAndMakeVisible(*button);
    button->initWithImages(off, on, 0, 0, nullptr);
    // Setting the parameter and momentary directly, without initWithParameter, is enough for the
    // button to write the parameter itself: 1 at the press and 0 after the release.
    button->parameter = parameter;
    button->momentary = true;

    button->mouseDown(makeMouseEvent(*button, {5.0f, 5.0f}));
    EXPECT_FLOAT_EQ(parameter->getValue(), 1.0f);
    button->mouseUp(makeMouseEvent(*button, {5.0f, 5.0f}, {}));
    EXPECT_TRUE(widgettest::pumpUntil([parameter] { return parameter->getValue() == 0.0f; }));
    // Extra pumping gives any stray late event a chance to reach the log before it is compared.
    pumpMessages(20);
    EXPECT_EQ(processor.events.joinIntoString(","), "begin 0,value 0 1.000,end 0,begin 0,value 0 0.000,end 0");

    // Deleted within the 100 ms after release: nothing more happens.
    processor.events.clear();
    button->mouseDown(makeMouseEvent(*button, {5.0f, 5.0f}));
    button->mouseUp(makeMouseEvent(*button, {5.0f, 5.0f}, {}));
    // Destroying the button before its delayed write of 0 fires cancels that write, so only the
    // press gesture is logged.
    button.reset();
    pumpMessages(200);
    EXPECT_EQ(processor.events.joinIntoString(","), "begin 0,value 0 1.000,end 0");
}

TEST_F(ButtonTest, WheelTurnsOnOrOff)
{
    OrvaneButton button;
    button.setClickingTogglesState(true);
    // Returns the state after each wheel move. Positive deltaY turns the button on and negative
    // turns it off. For deltaX the signs are reversed, as -0.02 turning it on shows.
    const auto wheel = [&button](float dx, float dy)
    {
        juce::MouseWheelDetails details{};
        details.deltaX = dx;
        details.deltaY = dy;
        button.mouseWheelMove(makeMouseEvent(button, {}, {}), details);
        return button.getToggleState();
    };

    EXPECT_FALSE(wheel(0.0f, 0.01f)); // exactly the threshold: nothing
    EXPECT_TRUE(wheel(0.02f, 0.02f)); // "on" wins a diagonal
    EXPECT_TRUE(wheel(-0.01f, 0.0f));
    EXPECT_FALSE(wheel(0.0f, -0.02f));
    EXPECT_TRUE(wheel(-0.02f, 0.0f));
}

TEST(SwitchAndCircularButton, SizesFollowTheirRules)
{
    orvane::OrvaneSwitch toggle;
    toggle.setSwitchSize(5, 5, true);
    // A 5 by 5 request is raised to 12 by 12.
    EXPECT_EQ(toggle.getWidth(), 12);
    EXPECT_EQ(toggle.getHeight(), 12);

    orvane::OrvaneCircularButton round;
    round.setDiameter(10, true);
    // A diameter of 10 becomes 19 and one of 24 becomes 25.
    EXPECT_EQ(round.getWidth(), 19);
    round.setDiameter(24, true);
    EXPECT_EQ(round.getWidth(), 25);
}

TEST(SwitchAndCircularButton, SwitchThumbMovesAndDimsWhenDisabled)
{
    widgettest::GestureProcessor processor;
    auto* parameter = processor.addBool("Transpose", false);
    orvane::OrvaneSwitch toggle;
    toggle.initWithParameter(parameter, 0, 0, 38, 21);
    ASSERT_EQ(toggle.getBounds(), juce::Rectangle<int>(0, 0, 38, 21));

    const auto offImage = widgettest::renderComponent(toggle);
    // Pixel (9, 9) lies on the thumb in its off position at the left, and (28, 9) lies on it in
    // its on position at the right.
    EXPECT_EQ(offImage.getPixelAt(9, 9).getRed(), toggle.thumbOffColour.getRed());
    toggle.setToggleState(true, juce::dontSendNotification);
    const auto onImage = widgettest::renderComponent(toggle);
    EXPECT_EQ(onImage.getPixelAt(28, 9).getGreen(), toggle.thumbOnColour.getGreen());

    // On the track three layers overlap (shadow strip, outline, track): opaque when enabled, each at half opacity
    // when disabled, 1 - 0.5^3 together.
    EXPECT_EQ(onImage.getPixelAt(10, 9).getAlpha(), 255);
    toggle.setEnabled(false);
    const auto disabled = widgettest::renderComponent(toggle);
    EXPECT_NEAR(disabled.getPixelAt(10, 9).getFloatAlpha(), 0.875f, 0.01f);
}

TEST(SwitchAndCircularButton, CircularButtonShadowOnlyWhenOff)
{
    orvane::OrvaneCircularButton round;
    round.initWithImages(0, 0, 5, nullptr, 40); // style 5: no glyph
    const auto offImage = widgettest::renderComponent(round);
    round.setToggleState(true, juce::dontSendNotification);
    const auto onImage = widgettest::renderComponent(round);

    // Just below the rim at the bottom, only the off state's drop shadow is drawn.
    const int x = round.getWidth() / 2;
    const int y = round.getHeight() - 2;
    EXPECT_GT(offImage.getPixelAt(x, y).getAlpha(), onImage.getPixelAt(x, y).getAlpha());
    // The lit body takes the default warm colour.
    EXPECT_GT(onImage.getPixelAt(x, round.getHeight() / 2).getRed(),
              offImage.getPixelAt(x, round.getHeight() / 2).getRed());
}
} // namespace
