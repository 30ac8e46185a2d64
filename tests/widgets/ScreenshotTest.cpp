// Draws one of each control into an image at 0.5x, 1x and 2x, and shows them in a real window on the X display at
// design size and at twice the size; writes the pictures to build/screenshots for a person to look at. Checks that
// every control drew something inside its own bounds and that the window shows what the controls draw.

#include "WidgetTestSupport.h"

#include "support/RealWindow.h"

#include "processor/ParameterType.h"
#include "widgets/ImageBox.h"
#include "widgets/LoadingOverlay.h"
#include "widgets/OrvaneBox.h"
#include "widgets/OrvaneBubble.h"
#include "widgets/OrvaneButton.h"
#include "widgets/OrvaneCircularButton.h"
#include "widgets/OrvaneKnob.h"
#include "widgets/OrvaneLabel.h"
#include "widgets/OrvaneLookAndFeel.h"
#include "widgets/OrvaneMidiKeyboardComponent.h"
#include "widgets/OrvaneSwitch.h"
#include "widgets/OrvaneTopBox.h"
#include "widgets/OrvaneTopNotificationAmount.h"
#include "widgets/RoundedBox.h"
#include "widgets/SharedData.h"
#include "widgets/ValueBox.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

namespace
{
// Style handed to every knob-like control below except the fader, which uses LinearVertical
// instead.
constexpr int kRotary = juce::Slider::RotaryHorizontalVerticalDrag;

// A 720x480 component with one of each control at fixed positions, which both tests render. The
// constructor reads images through the static cache, so a test must set cache before making a
// Gallery and may reset it only after the Gallery is gone.
class Gallery : public juce::Component
{
public:
    Gallery()
    {
        // Set before any child is added, so every child finds this look and feel through its
        // parent. The destructor clears it again before the lookAndFeel member is destroyed.
        setLookAndFeel(&lookAndFeel);
        setSize(720, 480);

        // Added first so it sits lowest in z-order, and the controls added after it paint over it.
        addAndMakeVisible(panel);
        panel.setBounds(8, 8, 704, 200);

        auto* volume = processor.addFloat("Volume", orvane::ParameterType::percent, 0.7f);
        addAndMakeVisible(knob);
        knob.setValueDisplayMode(2, this);
        knob.initWithParameter(volume, cache->getImage("volume_knob_png"), 129, 24, 24, kRotary);
        knob.setSizeFactor(2);
        knob.setLocked(true);
        // Reads getHeight() after initWithParameter and setSizeFactor, so the offset uses the
        // knob's sized height; moving this line above them would change where the bubble sits.
        knob.setBubbleOffset(1, -23 - knob.getHeight());
        knob.showBubbleKnob(true);
        knob.valueBubble->setAlpha(0.95f);

        auto* tone = processor.addFloat("Tone", orvane::ParameterType::percent, 0.3f);
        addAndMakeVisible(labelledKnob);
        labelledKnob.setValueDisplayMode(0, nullptr);
        labelledKnob.initWithParameter(tone, cache->getImage("smaller_knob_png"), 129, 120, 24, kRotary);
        labelledKnob.setSizeFactor(2);
        labelledKnob.setLabelTextColour(juce::Colours::white);

        auto* drift = processor.addFloat("Drift", orvane::ParameterType::percent, 0.62f);
        addAndMakeVisible(vectorKnob);
        orvane::KnobStyle style(juce::Colour(0xffe0902c));
        style.valueArcStyle = true;
        style.valueTextVisible = true;
        vectorKnob.setValueDisplayMode(4, nullptr);
        vectorKnob.initWithParameterVector(drift, 200, 24, 70, kRotary, style);

        auto* fader = processor.addFloat("Organ 8", orvane::ParameterType::percent, 0.8f);
        addAndMakeVisible(slider);
        slider.setValueDisplayMode(4, nullptr);
        slider.initWithParameter(fader, cache->getImage("slider_png"), 129, 290, 20, juce::Slider::LinearVertical);
        slider.setSizeFactor(2);

        // Three choices with a value of 0.5, so the switch should show a middle position rather
        // than an end.
        auto* wave = processor.addChoice("Vibrato Wave", {"Sine", "Triangle", "Square"}, 0.5f);
        addAndMakeVisible(threeWay);
        threeWay.setValueDisplayMode(4, this);
        threeWay.initWithParameter(wave, cache->getImage("_3way_switch_1_png"), 3, 340, 30, kRotary);
        threeWay.setSizeFactor(2);
        threeWay.setDrawStyle(true, wave);

        auto* ensemble = processor.addBool("Organ Ensemble", true);
        addAndMakeVisible(button);
        button.initWithParameter(ensemble, cache->getImage("yellow_off_png"), cache->getImage("yellow_on_png"), 400,
                                 30);
        button.showAtHalfSize();
        button.setLocked(true);

        auto* stomp = processor.addBool("Echo Enable", false);
        addAndMakeVisible(stompButton);
        stompButton.initWithParameter(stomp, cache->getImage("stomp_off_png"), cache->getImage("stomp_on_png"), 470,
                                      40);
        stompButton.showAtHalfSize();

        auto* transpose = processor.addBool("Transpose", true);
        addAndMakeVisible(toggle);
        toggle.initWithParameter(transpose, 530, 40, 38, 21);
        toggle.setToggleState(true, juce::dontSendNotification);

        // Five circular buttons in a row, x stepping 26 per button: 580, 606, 632, 658, 684.
        int x = 580;

        for (int roundStyle = 0; roundStyle < 5; ++roundStyle)
        {
            // std::array is indexed by size_t, hence the cast from the int loop counter.
            auto& round = rounds[static_cast<size_t>(roundStyle)];
            addAndMakeVisible(round);
            round.initWithImages(x, 40, roundStyle, nullptr, 24);
            // Styles 1 and 3 are switched on and 0, 2 and 4 off, so both states appear in the
            // picture.
            round.setToggleState(roundStyle % 2 == 1, juce::dontSendNotification);
            x += 26;
        }

        addAndMakeVisible(caption);
        caption.setText("ENSEMBLE", juce::dontSendNotification);
        caption.setColour(juce::Label::textColourId, juce::Colours::white);
        caption.setBounds(450, 96, 90, 20);

        auto* mode = processor.addChoice("Envelope Mode", {"Poly", "Mono", "Legato"});
        addAndMakeVisible(comboBox);
        comboBox.addItem("Poly", 1);
        comboBox.addItem("Mono", 2);
        comboBox.addItem("Legato", 3);
        comboBox.initWithParameter(mode, 400, 130, 120, 26);
        comboBox.setLocked(true);
        comboBox.setArrows(true, true, 16);
        comboBox.setArrowsAlpha(0.42f);

        addAndMakeVisible(valueBox);
        valueBox.setBounds(530, 130, 80, 26);
        // texts, values and order are parallel lists of the same length, three entries here.
        valueBox.texts = {"1/4", "1/8", "1/16"};
        valueBox.values = {0, 1, 2};
        valueBox.order = {-1, -1, -1};
        // Goes through the same handler a menu choice would, so the box shows a chosen entry in
        // the picture.
        valueBox.handleValueMenuResult(2);
        valueBox.textLabel.setColour(juce::Label::textColourId, juce::Colours::white);

        addAndMakeVisible(imageBox);
        imageBox.setBounds(620, 124, 40, 40);
        // Same parallel lists as the value box, with two images as well as two texts.
        imageBox.images = {cache->getImage("sync_off_png"), cache->getImage("sync_on_png")};
        imageBox.values = {0, 1};
        imageBox.order = {-1, -1};
        imageBox.texts = {"off", "on"};
        imageBox.handleValueMenuResult(2);

        addAndMakeVisible(topBox);
        topBox.setBounds(20, 170, 200, 30);
        addAndMakeVisible(amount);
        amount.amount = 12;
        amount.setBounds(230, 176, 24, 16);

        addAndMakeVisible(bubble);
        bubble.text = "Tap to close";
        bubble.font = juce::Font(13.0f);
        bubble.hasArrow = true;
        bubble.setBounds(270, 160, 130, 44);
        // Set after setBounds and given in the bubble's own 130x44 coordinates: the body spans y
        // 10 to 43 and the arrow tip at (20, 1) points up above it.
        bubble.bodyArea = {0.0f, 10.0f, 129.0f, 33.0f};
        bubble.arrowTip = {20.0f, 1.0f};

        addAndMakeVisible(keyboard);
        keyboard.setKeyWidth(42.0f);
        keyboard.setScrollButtonWidth(14);
        keyboard.setBlackNoteLengthProportion(0.6f);
        keyboard.setBounds(8, 216, 704, 168);
        // Notes 60 and 63 lie inside the visible range that starts at key 48, so both held keys
        // are drawn.
        keyboard.setLowestVisibleKey(48);
        keyboardState.noteOn(1, 60, 1.0f);
        keyboardState.noteOn(1, 63, 1.0f);
        // Called directly so the keyboard takes in the held notes now rather than on its own timer
        // tick, which a one-off render would not wait for.
        keyboard.timerCallback();

        addAndMakeVisible(overlay);
        // A fixed dot count, so the overlay's picture does not depend on when its timer last
        // fired.
        overlay.dots = "..";
        overlay.setBounds(8, 390, 704, 82);
    }

    ~Gallery() override { setLookAndFeel(nullptr); }

    // This colour must stay equal to the background in drewSomething; that function counts any
    // other pixel as drawn.
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff3a3b3c)); }

    // Shared by every Gallery and set by the tests. It is not owned by a Gallery, so it lives
    // across both tests only while a test holds it.
    static std::shared_ptr<SharedData> cache;
    orvane::OrvaneLookAndFeel lookAndFeel;
    widgettest::GestureProcessor processor;
    juce::MidiKeyboardState keyboardState;
    orvane::RoundedBox panel;
    orvane::OrvaneKnob knob{"Volume"}, labelledKnob{"Tone"}, vectorKnob{"Drift"}, slider{"Organ 8"},
        threeWay{"Vibrato Wave"};
    orvane::OrvaneButton button, stompButton;
    orvane::OrvaneSwitch toggle;
    std::array<orvane::OrvaneCircularButton, 5> rounds;
    OrvaneLabel caption;
    orvane::OrvaneBox comboBox;
    orvane::ValueBox valueBox;
    orvane::ImageBox imageBox;
    orvane::OrvaneTopBox topBox;
    orvane::OrvaneTopNotificationAmount amount;
    orvane::OrvaneBubble bubble;
    // Holds a reference to keyboardState, which is declared earlier and so is built before the
    // keyboard and destroyed after it.
    orvane::OrvaneMidiKeyboardComponent keyboard{keyboardState, juce::KeyboardComponentBase::horizontalKeyboard};
    orvane::LoadingOverlay overlay;
};

std::shared_ptr<SharedData> Gallery::cache;

// Whether an area of the picture differs anywhere from the background colour.
bool drewSomething(const juce::Image& image, juce::Rectangle<int> area, float scale)
{
    // Takes the child's bounds into image pixels, rounds outward and clips to the image so no
    // pixel read falls outside it. For example, the keyboard at (8, 216, 704, 168) becomes (4,
    // 108, 352, 84) at 0.5x. An empty intersection skips both loops and gives false.
    const auto scaled = (area.toFloat() * scale).getSmallestIntegerContainer().getIntersection(image.getBounds());
    // Compared exactly, so a control that paints only this exact colour counts as having drawn
    // nothing.
    const auto background = juce::Colour(0xff3a3b3c);

    for (int y = scaled.getY(); y < scaled.getBottom(); ++y)
        for (int x = scaled.getX(); x < scaled.getRight(); ++x)
            if (image.getPixelAt(x, y) != background)
                return true;

    return false;
}

TEST(Screenshots, EveryControlDrawsAtEachScale)
{
    // Set before the gallery is built. The inner block destroys the gallery before the cache is
    // reset below.
    Gallery::cache = SharedData::getInstance();
    {
        Gallery gallery;
        // Each scale comes with the file name its picture is written under.
        const struct
        {
            float scale;
            const char* name;
        } scales[] = {{1.0f, "widgets_1x"}, {2.0f, "widgets_2x"}, {0.5f, "widgets_0.5x"}};

        for (const auto& s : scales)
        {
            const auto image = widgettest::renderComponent(gallery, s.scale);
            // 720 wide becomes 720, 1440 and 360. ASSERT ends the test on a mismatch, so the
            // bounds checks below never run against a picture of the wrong size.
            ASSERT_EQ(image.getWidth(), juce::roundToInt(720 * s.scale));
            EXPECT_TRUE(kav41test::writePng(image, "screenshots", s.name).existsAsFile());

            // Only direct children are checked. A hidden child or one with empty bounds has
            // nothing to draw and is skipped. A failure names the picture, the child and its
            // bounds.
            for (auto* child : gallery.getChildren())
            {
                if (child->isVisible() && !child->getBounds().isEmpty())
                {
                    EXPECT_TRUE(drewSomething(image, child->getBounds(), s.scale))
                        << s.name << " " << child->getName() << " at " << child->getBounds().toString();
                }
            }
        }
    }
    Gallery::cache.reset();
}

TEST(Screenshots, RealWindowAtDesignSizeAndTwice)
{
    // Without an X display no window can be shown or captured, so the test is skipped rather than
    // failed.
    if (!kav41test::hasXDisplay())
        GTEST_SKIP() << "needs an X display";

    // As in the test above, the gallery lives in an inner block so it is gone before the cache is
    // reset.
    Gallery::cache = SharedData::getInstance();
    {
        Gallery gallery;

        for (const float scale : {1.0f, 2.0f})
        {
            // The window is opened at the scale, as a host opens an editor on a display of that scale.
            juce::Desktop::getInstance().setGlobalScaleFactor(scale);
            kav41test::showOnScreen(gallery, {40, 40});
            const auto onScreen = kav41test::captureOnScreen(gallery);
            // ASSERT stops the test, so nothing is written or compared from a capture that failed.
            ASSERT_TRUE(onScreen.isValid()) << "at " << scale << "x, window " << gallery.getScreenBounds().toString();
            // With the global scale set, the captured window is the design size times the scale:
            // 1440x960 at 2x.
            EXPECT_EQ(onScreen.getWidth(), juce::roundToInt(720 * scale));
            EXPECT_EQ(onScreen.getHeight(), juce::roundToInt(480 * scale));
            kav41test::writePng(onScreen, "screenshots", scale == 1.0f ? "widgets_window_1x" : "widgets_window_2x");

            // The window shows what the controls paint (a timer-driven control may differ by a few pixels).
            const auto painted = widgettest::renderComponent(gallery, scale);
            // The paint is converted to RGB and back, which drops its alpha, so it is compared as
            // opaque pixels like the captured window. More than 97 per cent of the pixels must
            // match.
            EXPECT_GT(kav41test::matchingPixelShare(onScreen,
                                    painted.convertedToFormat(juce::Image::RGB).convertedToFormat(juce::Image::ARGB)),
                      0.97)
                << "at " << scale << "x";
            // Taken off the desktop so the next pass opens a new window under the new global
            // scale.
            gallery.removeFromDesktop();
        }
        // Puts the global scale back to 1 so tests that run later in the same process are not
        // drawn at 2x.
        juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
    }
    Gallery::cache.reset();
}
} // namespace
