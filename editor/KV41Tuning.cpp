/*
 * Builds and runs the tuning page: twelve note knobs placed like a keyboard octave, the global
 * switch with tune, drift and rate knobs, and the reset and random buttons with their amount knob,
 * all placed relative to the switch. initUI rebuilds the whole layout and runs on every resize, so
 * the knob and label lists are refilled each time. Knob moves reach the processor's parameters
 * through this page's slider listener, bracketed by the drag gestures. Reset and random write the
 * processor's twelve note tunings directly, each as its own gesture, with the spread read from the
 * amount knob, which is bound to a parameter the page owns.
 */
#include "editor/KV41Tuning.h"

#include "editor/ProductSettings.h"
#include "processor/KV41Processor.h"

namespace
{
constexpr int kStripFrames = 129;
constexpr int kRotary = juce::Slider::RotaryHorizontalVerticalDrag;
constexpr float kCentre = 0.5f;
constexpr juce::uint32 kPanelColour = 0xff292b29;
constexpr juce::uint32 kCaptionColour = 0xffd2d2d2;
constexpr int kDividerX = 318;

// Note knob positions: a keyboard octave, black keys above, one extra step between E and F.
constexpr juce::Point<int> kNotePositions[KV41Tuning::kNumNotes] = {{337, 81}, {374, 11}, {411, 81}, {448, 11},
                                                                    {485, 81}, {559, 81}, {596, 11}, {633, 81},
                                                                    {670, 11}, {707, 81}, {744, 11}, {781, 81}};
const char* const kNoteNames[KV41Tuning::kNumNotes] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Truncates rather than rounds: 0.105 shows as "10%" and 0.999 as "99%".
juce::String percentText(float value, float, int)
{
    return juce::String(static_cast<int>(value * 100.0f)) + "%";
}

float percentValue(const juce::String& text)
{
    // Reads the leading number and scales it back: "25%" gives 0.25.
    return text.getFloatValue() / 100.0f;
}
} // namespace

// The amount parameter belongs to the page, with default 0.1 over 0 to 1, and is shown and typed
// as a percentage.
KV41Tuning::KV41Tuning(KV41Processor& p)
    : processor(p)
    , randomAmount(std::make_unique<orvane::OrvaneParameterFloat>(
          juce::ParameterID("Random Amount", 1), kDefaultRandomAmount, juce::NormalisableRange<float>(0.0f, 1.0f),
          percentText, percentValue, nullptr, false))
{
}

KV41Tuning::~KV41Tuning() = default;

juce::Image KV41Tuning::artwork(const char* name) const
{
    // Without shared data every image is empty.
    return processor.sharedData != nullptr ? processor.sharedData->getImage(name) : juce::Image();
}

void KV41Tuning::resized()
{
    // Every resize rebuilds the full layout through initUI.
    initUI();
}

void KV41Tuning::setUpKnob(orvane::OrvaneKnob& knob, juce::AudioProcessorParameter* parameter, const char* image, int x,
                           int y, int bubbleOffsetY)
{
    // Also adds the knob to knobs; initUI later refills that list in its fixed order.
    knobs.add(&knob);
    addAndMakeVisible(knob);
    knob.initWithParameter(parameter, artwork(image), kStripFrames, x, y, kRotary);
    knob.setBubbleOffset(0, bubbleOffsetY);
}

void KV41Tuning::initUI()
{
    knobs.clearQuick();

    for (int note = 0; note < kNumNotes; ++note)
        setUpKnob(noteKnobs[(size_t)note], processor.keyTunings[(size_t)note], "knob_bare_png", kNotePositions[note].x,
                  kNotePositions[note].y, -2);

    addAndMakeVisible(globalTuningSwitch);
    globalTuningSwitch.initWithParameter(nullptr, artwork("switchtuning_off_png"), artwork("switchtuning_on_png"), 33,
                                         24);
    // No notification is sent, so setting up the page does not run setGlobalTuning or rewrite the
    // saved setting.
    globalTuningSwitch.setToggleState(processor.globalTuning, juce::dontSendNotification);
    globalTuningSwitch.setClickingTogglesState(true);
    globalTuningSwitch.showAtHalfSize();
    globalTuningSwitch.onClick = [this] { setGlobalTuning(globalTuningSwitch.getToggleState()); };

    const auto switchPos = globalTuningSwitch.getPosition();
    // Tune, drift and rate step 80 px to the right of each other, the first 60 right of and 16
    // above the switch.
    setUpKnob(tuneKnob, processor.masterTune, "knob_small_tuning_png", switchPos.x + 60, switchPos.y - 16, -7);
    setUpKnob(driftKnob, processor.driftAmount, "knob_small_tuning_png", tuneKnob.getX() + 80, tuneKnob.getY(), -7);

    addAndMakeVisible(link2);
    link2.setBounds(driftKnob.getX() + 58, driftKnob.getY() + 64, 51, 9);

    setUpKnob(rateKnob, processor.driftRate, "knob_small_tuning2_png", driftKnob.getX() + 80, driftKnob.getY(), -13);

    for (auto* button : {&resetButton, &randomButton})
    {
        addAndMakeVisible(*button);
        // Reset comes before random in this loop because random's x is read from reset's: switch x
        // + 35, then 65 further right.
        const int x = button == &resetButton ? switchPos.x + 35 : resetButton.getX() + 65;
        button->initWithParameter(nullptr, artwork("button_off_png"), artwork("button_on_png"), x, switchPos.y + 79);
        // Neither button keeps a pressed state; each click only runs its action.
        button->setClickingTogglesState(false);
        button->showAtHalfSize();
    }
    resetButton.onClick = [this] { resetTunings(); };
    randomButton.onClick = [this] { randomiseTunings(); };

    addAndMakeVisible(straightLink);
    straightLink.setBounds(randomButton.getX() + 48, randomButton.getY() + 40, 22, 9);

    setUpKnob(amountKnob, randomAmount.get(), "knob_small_tuning2_png", randomButton.getX() + 77,
              randomButton.getY() - 11, -13);

    // Knob order of the list: the twelve notes, then tune, drift, rate and amount.
    knobs.clearQuick();
    for (auto& knob : noteKnobs)
        knobs.add(&knob);
    for (auto* knob : {&tuneKnob, &driftKnob, &rateKnob, &amountKnob})
        knobs.add(knob);

    for (auto* knob : knobs)
    {
        knob->setValueDisplayMode(orvane::OrvaneKnob::bubbleDisplay, this);
        knob->addListeners(this, nullptr);
        knob->setPopupStyle(2);
        knob->setBubbleScale(0.95f);
        knob->setSizeFactor(2);
        knob->setLeftHanded(processor.leftHandedMouse);
        // Lock badges are off for every knob on this page.
        knob->setLockBadgeEnabled(false);
    }

    // Clearing the OwnedArray deletes the previous captions before the new ones are made.
    labels.clear();
    const auto addCaption = [this](const juce::String& text, juce::Rectangle<int> bounds)
    {
        auto* label = labels.add(new OrvaneLabel({}, text));
        label->setBounds(bounds);
    };
    const auto below = [](const juce::Component& c, int dx, int dy, int extraWidth, int height)
    { return juce::Rectangle<int>(c.getX() - dx, c.getBottom() + dy, c.getWidth() + extraWidth, height); };

    for (int note = 0; note < kNumNotes; ++note)
        addCaption(kNoteNames[note], below(noteKnobs[(size_t)note], 10, 2, 20, 16));
    addCaption("GLOBAL\nSETTINGS", below(globalTuningSwitch, 40, 2, 80, 36));
    addCaption("TUNE", below(tuneKnob, 10, -2, 20, 16));
    addCaption("RANDOM", below(randomButton, 15, 2, 30, 16));
    addCaption("RESET", below(resetButton, 15, 2, 30, 16));
    addCaption("AMOUNT", below(amountKnob, 10, -9, 20, 16));
    addCaption("DRIFT", below(driftKnob, 10, -2, 20, 16));
    addCaption("RATE", below(rateKnob, 10, -9, 20, 16));

    for (auto* label : labels)
    {
        addAndMakeVisible(label);
        label->setJustificationType(juce::Justification::centred);
        label->setFont(juce::Font(14.0f, juce::Font::bold).withHorizontalScale(0.95f));
        label->setColour(juce::Label::textColourId, juce::Colour(kCaptionColour));
        label->setInterceptsMouseClicks(false, false);
        label->repaint();
    }
}

void KV41Tuning::paint(juce::Graphics& g)
{
    // The panel is inset 2 px on each side; the divider runs its height at x 318, left of the
    // first note knob.
    const juce::Rectangle<float> panel(2.0f, 2.0f, static_cast<float>(getWidth() - 4),
                                       static_cast<float>(getHeight() - 4));
    const juce::Colour outline = juce::Colour(kPanelColour).brighter(0.4f).withAlpha(0.6f);

    g.setColour(juce::Colour(kPanelColour).darker(0.4f));
    g.fillRoundedRectangle(panel, 9.0f);
    g.setColour(outline);
    g.drawRoundedRectangle(panel, 9.0f, 1.0f);
    g.drawLine(static_cast<float>(kDividerX), 2.0f, static_cast<float>(kDividerX), static_cast<float>(getHeight() - 2));
}

void KV41Tuning::sliderValueChanged(juce::Slider* slider)
{
    if (auto* knob = dynamic_cast<orvane::OrvaneKnob*>(slider); knob != nullptr && knob->parameter != nullptr)
        knob->parameter->setValueNotifyingHost(static_cast<float>(slider->getValue()));
}

void KV41Tuning::sliderDragStarted(juce::Slider* slider)
{
    // Drag start and end bracket the changes from sliderValueChanged into one host gesture.
    if (auto* knob = dynamic_cast<orvane::OrvaneKnob*>(slider); knob != nullptr && knob->parameter != nullptr)
        knob->parameter->beginChangeGesture();
}

void KV41Tuning::sliderDragEnded(juce::Slider* slider)
{
    if (auto* knob = dynamic_cast<orvane::OrvaneKnob*>(slider); knob != nullptr && knob->parameter != nullptr)
        knob->parameter->endChangeGesture();
}

void KV41Tuning::resetTunings()
{
    for (auto* tuning : processor.keyTunings)
    {
        tuning->beginChangeGesture();
        // 0.5 is the centre of the normalised range.
        tuning->setValueNotifyingHost(kCentre);
        tuning->endChangeGesture();
    }
}

void KV41Tuning::randomiseTunings()
{
    for (auto* tuning : processor.keyTunings)
    {
        tuning->beginChangeGesture();

        // Read from the knob, not from randomAmount, and the same for each note.
        const auto amount = static_cast<float>(amountKnob.getValue());
        float low = kCentre, high = kCentre;
        // Above 1 the full range is used; below 0 both bounds stay at the centre, so every note
        // goes to 0.5.
        if (amount > 1.0f)
            low = 0.0f, high = 1.0f;
        else if (amount >= 0.0f)
            low = kCentre - amount / 2.0f, high = kCentre + amount / 2.0f;

        // With the default 0.1, low is 0.45 and high 0.55, so each note lands in [0.45, 0.55).
        tuning->setValueNotifyingHost(low + (high - low) * random.nextFloat());
        tuning->endChangeGesture();
    }
}

void KV41Tuning::setGlobalTuning(bool on)
{
    processor.globalTuning = on;
    // Saved at once: the editor may close before any other settings write.
    ProductSettings::saveInt(processor.settings, "GlobalTuning", on ? 1 : 0);
}
