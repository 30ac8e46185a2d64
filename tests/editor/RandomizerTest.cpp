// The Randomizer button: values in their ranges, locked controls and "Bypass" unchanged, every change a host gesture.

#include "EditorTestSupport.h"

#include <map>
#include <set>

namespace kav41test
{
namespace
{
// What a host sees: per parameter index the values it was told, and whether each arrived inside a gesture.
struct GestureHost : juce::AudioProcessorListener
{
    // Each reported value is stored per index. It counts as outside a gesture when no begin for
    // that index is open, so valuesOutsideGestures stays 0 only if a begin/end pair wraps every
    // change.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        values[index].push_back(value);
        if (open.count(index) == 0)
            ++valuesOutsideGestures;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        // insert's .second is false when the index is already open, so a second begin before its
        // end adds one to unbalanced.
        unbalanced += open.insert(index).second ? 0 : 1;
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        // erase returns how many were removed; 0 means an end arrived with no open begin for that
        // index, which adds one to unbalanced.
        unbalanced += open.erase(index) == 1 ? 0 : 1;
    }

    // Keyed by parameter index: count(index) tells whether the host heard the parameter at all,
    // and back() gives the last value it was told.
    std::map<int, std::vector<float>> values;
    std::set<int> open;
    int valuesOutsideGestures = 0;
    int unbalanced = 0;
};

class Randomizer : public EditorTest
{
protected:
    // The listener is attached before any test body runs, so every notification the randomizer
    // causes is recorded. The destructor body detaches it before the processor member is
    // destroyed.
    Randomizer() { static_cast<juce::AudioProcessor&>(processor).addListener(&host); }
    ~Randomizer() override { static_cast<juce::AudioProcessor&>(processor).removeListener(&host); }

    // Keyed by the name cut to 50 characters, so the tests can look values up by display names
    // such as "Bypass". Two parameters with the same name would share one entry.
    std::map<juce::String, float> snapshot() const
    {
        std::map<juce::String, float> values;
        for (auto* parameter : processor.getParameters())
            values[parameter->getName(50)] = parameter->getValue();
        return values;
    }

    // Setting the window's generator seed before the click makes each run repeatable. Pumping the
    // message loop afterwards lets work posted by the click run before the test reads any value.
    void randomize(juce::int64 seed)
    {
        window.random.setSeed(seed);
        window.randomizerButton.triggerClick();
        pumpMessages(10);
    }

    int indexOf(const juce::String& name) { return window.parameterIndexOf(find(processor, name)); }

    KV41Processor processor;
    GestureHost host;
    // Members initialise in declaration order: the editor is built after processor and host, and
    // window refers into the editor, so it must come after it.
    std::unique_ptr<KV41Editor> editor = std::make_unique<KV41Editor>(processor);
    KV41PluginWindow& window = editor->getWindow();
};

TEST_F(Randomizer, ValuesStayInTheirRanges)
{
    struct Range
    {
        const char* parameter;
        float low, high; // [low, high)
        bool orCentre;   // 0.5 is allowed as well
    };

    // These parameters are held to narrower bounds. low is inclusive with a 1e-6 tolerance and
    // high is exclusive.
    const Range special[] = {
        {"Vibrato Depth", 0.0f, 0.3f, false}, {"Volume", 0.55f, 0.99f, false},
        {"Organ Volume", 0.3f, 0.95f, false}, {"Strings Volume", 0.3f, 0.95f, false},
        {"Organ Pan", 0.3f, 0.7f, true},      {"Strings Pan", 0.3f, 0.7f, true},
        {"Ensemble Rate", 0.3f, 0.7f, true},  {"Echo Mix", 0.0f, 0.5f, false},
        {"Echo Feedback", 0.0f, 0.5f, false}, {"Spring Mix", 0.0f, 0.5f, false},
    };

    // These names are skipped by the general knob check below, which uses the wider 0.00 .. 0.99
    // rule.
    std::set<juce::String> specialNames;
    for (const auto& range : special)
        specialNames.insert(range.parameter);

    // One tuning value is read before the 40 runs and compared after them, to show the tuning
    // panel is left alone.
    const auto tuningBefore = processor.keyTunings[3]->getValue();
    int pansAtCentre = 0, switchesOn = 0, switchesSeen = 0;

    for (juce::int64 seed = 1; seed <= 40; ++seed)
    {
        randomize(seed);

        for (const auto& range : special)
        {
            const float value = find(processor, range.parameter)->getValue();
            // An exact 0.5 is counted rather than range-checked. Across 3 such parameters and 40
            // seeds there are 120 chances, and the count must end between 1 and 119, so centring
            // happens sometimes but not every time.
            if (range.orCentre && value == 0.5f)
            {
                ++pansAtCentre;
                continue;
            }
            EXPECT_GE(value, range.low - 1e-6f) << range.parameter << " seed " << seed;
            EXPECT_LT(value, range.high) << range.parameter << " seed " << seed;
        }

        for (auto* knob : window.knobs)
        {
            const auto name = knob->parameter->getName(50);
            // Vibrato Wave and Envelope Mode are choices, not continuous knobs, so they are left
            // out of the hundredths grid.
            if (specialNames.count(name) != 0 || name == "Vibrato Wave" || name == "Envelope Mode")
                continue;
            const float value = knob->parameter->getValue();
            // Ordinary knobs must land on hundredths no higher than 0.99. For example, 0.37 gives
            // 37.0, which equals its rounding within 1e-3, while 0.375 would give 37.5 and fail.
            EXPECT_LE(value, 0.99f + 1e-6f) << name;
            // A stepped knob (the echo rate while synced) snaps the drawn value to its own steps.
            if (knob->getInterval() == 0.0)
            {
                EXPECT_NEAR(value * 100.0f, std::round(value * 100.0f), 1e-3f) << name << ": one of 0.00 .. 0.99";
            }
        }

        // Every switch except Bypass is sampled on each run. Over all runs the share that is on
        // must be within 0.1 of one half.
        for (auto* button : window.buttons)
            if (button != &window.bypassButton)
            {
                ++switchesSeen;
                switchesOn += button->getParameter()->getValue() >= 0.5f ? 1 : 0;
            }

        // The processor starts with Bypass at 1.0, and no run may move it.
        EXPECT_FLOAT_EQ(processor.bypass->getValue(), 1.0f) << "Bypass never changes";
    }

    EXPECT_FLOAT_EQ(processor.keyTunings[3]->getValue(), tuningBefore) << "the tuning panel is not randomised";
    EXPECT_GT(pansAtCentre, 0);
    EXPECT_LT(pansAtCentre, 40 * 3);
    EXPECT_NEAR(switchesOn / double(switchesSeen), 0.5, 0.1) << "switches are on or off with equal chance";
}

TEST_F(Randomizer, LockedControlsAndBypassKeepTheirValues)
{
    // Bypass is set to 0 first, and the refresh tick brings the window in step. The final check
    // then shows the randomizer kept 0 rather than restoring 1.
    processor.bypass->setValueNotifyingHost(0.0f);
    window.timerCallback(KV41PluginWindow::kRefreshTimerId);

    const juce::StringArray lockedNames{"Tone", "Volume", "Organ Pan", "Vibrato Wave", "Organ II", "Echo Enable"};
    // findKnob is tried first; names it does not resolve, such as the switches Organ II and Echo
    // Enable, are locked through findButton.
    for (const auto& name : lockedNames)
    {
        if (auto* knob = window.findKnob(name))
            knob->setLocked(true);
        else
            window.findButton(name)->setLocked(true);
    }

    const auto before = snapshot();
    // Clearing here means the Bypass check below sees only what the 20 randomizer runs reported.
    host.values.clear();
    for (juce::int64 seed = 1; seed <= 20; ++seed)
        randomize(seed);
    const auto after = snapshot();

    for (const auto& name : lockedNames)
        EXPECT_FLOAT_EQ(after.at(name), before.at(name)) << name;
    EXPECT_FLOAT_EQ(after.at("Bypass"), 0.0f);
    // Bypass must not only end at 0: no value may be reported for its index at all during the
    // runs.
    EXPECT_EQ(host.values.count(indexOf("Bypass")), 0u) << "the host hears nothing of the bypass";

    int changed = 0;
    // Counts parameters whose value differs after the runs. More than 25 must move, so locking
    // stays limited to the chosen controls.
    for (const auto& [name, value] : before)
        changed += after.at(name) != value ? 1 : 0;
    EXPECT_GT(changed, 25) << "everything else moves";
}

TEST_F(Randomizer, EveryChangeReachesTheHostInsideAGesture)
{
    for (juce::int64 seed = 1; seed <= 10; ++seed)
        randomize(seed);

    EXPECT_EQ(host.valuesOutsideGestures, 0);
    // unbalanced counts repeated begins and ends without a begin. Together with an empty open set,
    // this shows begins and ends pair up for each index.
    EXPECT_EQ(host.unbalanced, 0);
    EXPECT_TRUE(host.open.empty()) << "every gesture is closed";

    // The host's last word on each parameter is the value the parameter holds, the two choices included.
    for (const auto* name : {"Tone", "Volume", "Vibrato Depth", "Vibrato Wave", "Envelope Mode", "Organ I",
                             "Drive Enable", "Phaser Mix"})
    {
        // A host that replays the notifications must end where the processor is. So each listed
        // parameter, including the choices Vibrato Wave and Envelope Mode, must have been heard,
        // and its last reported value must equal its stored one.
        const int index = indexOf(name);
        ASSERT_EQ(host.values.count(index), 1u) << name << " never reached the host";
        EXPECT_FLOAT_EQ(host.values[index].back(), find(processor, name)->getValue()) << name;
    }
}

TEST_F(Randomizer, ChoicesReachTheHostAndTheEngine)
{
    const int wave = indexOf("Vibrato Wave");
    std::set<float> heard;

    for (juce::int64 seed = 1; seed <= 12; ++seed)
    {
        // The flag is cleared before each run, so every one of the 12 runs must set it again
        // itself.
        processor.parametersChanged.store(false);
        randomize(seed);
        EXPECT_TRUE(processor.parametersChanged.load()) << "the engine takes the new values at its next block";
    }

    // Across 12 seeds, the wave's reported values must cover exactly the normalised choice points
    // 0, 0.5 and 1, with no value in between.
    for (float value : host.values[wave])
        heard.insert(value);
    EXPECT_EQ(heard, (std::set<float>{0.0f, 0.5f, 1.0f})) << "every choice of the wave reaches the host";
    // A std::map key counts 0 or 1, so this only checks that Envelope Mode reached the host at
    // some point.
    EXPECT_EQ(host.values.count(indexOf("Envelope Mode")), 1u);
}

TEST_F(Randomizer, TheSameSeedGivesTheSameSound)
{
    randomize(1234);
    const auto first = snapshot();

    // A fresh processor and editor start from defaults, like the fixture's pair did. Calling
    // randomizeControls with the same seed must then match the clicked result for every parameter,
    // compared by name.
    KV41Processor otherProcessor;
    KV41Editor otherEditor(otherProcessor);
    otherEditor.getWindow().random.setSeed(1234);
    otherEditor.getWindow().randomizeControls();

    for (auto* parameter : otherProcessor.getParameters())
        EXPECT_FLOAT_EQ(parameter->getValue(), first.at(parameter->getName(50))) << parameter->getName(50);
}
} // namespace
} // namespace kav41test
