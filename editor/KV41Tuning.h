#pragma once

#include "editor/LinkDrawings.h"
#include "processor/OrvaneParameterFloat.h"
#include "widgets/OrvaneButton.h"
#include "widgets/OrvaneKnob.h"
#include "widgets/OrvaneLabel.h"

#include <JuceHeader.h>

#include <array>
#include <memory>

class KV41Processor;

// The tuning page: a knob per note of the octave laid out like a keyboard, the global settings (master tune, drift
// amount and rate, and the switch that keeps tuning and drift across preset loads), and a randomiser that scatters the
// twelve note tunings around their centre by a chosen amount, with a reset beside it.
class KV41Tuning : public juce::Component, public juce::Slider::Listener
{
public:
    static constexpr int kNumNotes = 12;
    static constexpr float kDefaultRandomAmount = 0.1f;

    explicit KV41Tuning(KV41Processor& processor);
    ~KV41Tuning() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;

    void initUI();

    // All twelve note tunings to their centre, each as one gesture.
    void resetTunings();
    // Each note tuning to its own uniform draw in [0.5 - A/2, 0.5 + A/2), A the random amount limited to 0..1.
    void randomiseTunings();
    // The global switch's action: the processor's flag follows it and "GlobalTuning" is saved at once.
    void setGlobalTuning(bool on);

    KV41Processor& processor;
    orvane::OrvaneKnob tuneKnob;
    std::array<orvane::OrvaneKnob, kNumNotes> noteKnobs;
    orvane::OrvaneKnob amountKnob, rateKnob, driftKnob;
    orvane::OrvaneButton randomButton, resetButton, globalTuningSwitch;
    StraightLink straightLink;
    Link2 link2;
    juce::Array<orvane::OrvaneKnob*> knobs;
    juce::OwnedArray<OrvaneLabel> labels;
    juce::Random random;
    std::unique_ptr<orvane::OrvaneParameterFloat> randomAmount;

private:
    void setUpKnob(orvane::OrvaneKnob& knob, juce::AudioProcessorParameter* parameter, const char* image, int x, int y,
                   int bubbleOffsetY);
    juce::Image artwork(const char* name) const;

    JUCE_DECLARE_NON_COPYABLE(KV41Tuning)
};
