// The control panel: one control per parameter at its design position, with its captions.

#include "EditorTestSupport.h"

#include <map>
#include <set>

namespace kav41test
{
namespace
{
// Builds one editor and reads the window's controls and labels to check them against the
// processor's parameters and the design coordinates.
class PanelLayout : public EditorTest
{
protected:
    KV41Processor processor;
    std::unique_ptr<KV41Editor> editor = std::make_unique<KV41Editor>(processor);
    KV41PluginWindow& window = editor->getWindow();

    // Every parameter control of the editor: the window's lists and the tuning panel's knobs.
    std::vector<std::pair<juce::Component*, juce::AudioProcessorParameter*>> parameterControls()
    {
        // The tuning panel's knobs sit in a list of their own, so they are added separately. The
        // randomAmount knob's parameter is skipped so it is not counted.
        std::vector<std::pair<juce::Component*, juce::AudioProcessorParameter*>> controls;
        for (auto* knob : window.knobs)
            controls.emplace_back(knob, knob->parameter);
        for (auto* button : window.buttons)
            controls.emplace_back(button, button->getParameter());
        for (auto* knob : window.tuningPanel.knobs)
            if (knob->parameter != window.tuningPanel.randomAmount.get())
                controls.emplace_back(knob, knob->parameter);
        return controls;
    }

    // All labels under a component, by text.
    static void collectLabels(juce::Component& root, std::multimap<juce::String, juce::Label*>& labels)
    {
        // Searches depth first through every level of children. A multimap is used because texts
        // such as "0", "10" and "FX" appear several times.
        for (auto* child : root.getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*>(child))
                labels.emplace(label->getText(), label);
            collectLabels(*child, labels);
        }
    }
};

TEST_F(PanelLayout, EverySixtyFourParametersHasExactlyOneControl)
{
    // operator[] starts each count at 0, so a parameter with no control fails with 0 and one with
    // two controls fails with 2.
    std::map<juce::AudioProcessorParameter*, int> count;
    for (const auto& [control, parameter] : parameterControls())
    {
        ASSERT_NE(parameter, nullptr);
        ++count[parameter];
    }

    EXPECT_EQ(processor.getParameters().size(), KV41Processor::kNumParameters);
    for (auto* parameter : processor.getParameters())
        EXPECT_EQ(count[parameter], 1) << parameter->getName(64);
    EXPECT_EQ(window.knobs.size(), 35);
    // 35 knobs plus 14 buttons; the keyboard page's five components are counted separately.
    EXPECT_EQ(window.buttons.size(), 14) << "the 13 panel and effect switches and the bypass";
    EXPECT_EQ(window.keyboardPageComponents.size(), 5);
}

TEST_F(PanelLayout, ControlsStandAtTheirDesignPositions)
{
    struct Place
    {
        const char* parameter;
        // The effect entries share coordinates such as {32, 24, 35, 25} for each Enable switch,
        // because they are placed within their own unit.
        juce::Rectangle<int> bounds; // in the window, or in its effect panel
    };
    const Place places[] = {
        {"Organ 8", {78, 127, 63, 166}},
        {"Organ 4", {131, 127, 63, 166}},
        {"Organ 2", {184, 127, 63, 166}},
        {"Organ 1", {237, 127, 63, 166}},
        {"Organ I", {328, 165, 59, 91}},
        {"Organ II", {388, 165, 59, 91}},
        {"Organ Ensemble", {461, 165, 59, 91}},
        {"Organ Volume", {552, 127, 63, 166}},
        {"Organ Pan", {572, 67, 24, 24}},
        {"Strings 8", {661, 165, 59, 91}},
        {"Strings 4", {721, 165, 59, 91}},
        {"Strings Ensemble", {794, 165, 59, 91}},
        {"Strings Attack", {887, 127, 63, 166}},
        {"Strings Volume", {961, 127, 63, 166}},
        {"Strings Pan", {981, 67, 24, 24}},
        {"Velocity", {78, 367, 42, 42}},
        {"Bias", {78, 456, 42, 42}},
        {"Tone", {184, 352, 63, 166}},
        {"Vibrato Delay Time", {306, 352, 63, 166}},
        {"Vibrato Rate", {380, 352, 63, 166}},
        {"Vibrato Depth", {433, 352, 63, 166}},
        {"Vibrato Wave", {531, 394, 29, 90}},
        {"Release", {637, 352, 63, 166}},
        {"Envelope Mode", {732, 348, 29, 90}},
        {"Poly Attack", {743, 456, 42, 42}},
        {"Ensemble Mode", {862, 360, 30, 61}},
        {"Ensemble Rate", {858, 456, 42, 42}},
        {"Volume", {956, 342, 77, 77}},
        {"Transpose", {973, 446, 30, 61}},
        {"ModWheel Tone", {87, 660, 25, 27}},
        {"ModWheel Vibrato", {123, 660, 25, 27}},
        {"Bypass", {1065, 12, 20, 20}},
        {"Drive Enable", {32, 24, 35, 25}},
        {"Drive Amount", {27, 52, 60, 64}},
        {"Drive Tone", {95, 53, 53, 52}},
        {"Drive Mix", {156, 52, 60, 64}},
        {"Echo Enable", {32, 24, 35, 25}},
        {"Echo Rate", {28, 47, 59, 59}},
        {"Echo Feedback", {91, 47, 59, 59}},
        {"Echo Mix", {154, 47, 59, 59}},
        {"Echo Sync", {19, 48, 20, 20}},
        {"Spring Enable", {32, 24, 35, 25}},
        {"Spring PreDelay", {38, 52, 45, 44}},
        {"Spring Tone", {98, 52, 45, 44}},
        {"Spring Mix", {158, 52, 45, 44}},
        {"Phaser Enable", {32, 24, 35, 25}},
        {"Phaser Rate", {28, 47, 60, 59}},
        {"Phaser Feedback", {91, 47, 60, 59}},
        {"Phaser Mix", {154, 47, 60, 59}},
    };

    for (const auto& place : places)
    {
        // Controls are looked up by parameter name, first among the knobs and then among the
        // buttons.
        juce::Component* control = window.findKnob(place.parameter);
        if (control == nullptr)
            control = window.findButton(place.parameter);
        ASSERT_NE(control, nullptr) << place.parameter;
        EXPECT_EQ(control->getBounds(), place.bounds) << place.parameter;
    }

    const std::pair<juce::Component*, juce::Rectangle<int>> pageParts[] = {
        {&window.keysTab, {43, 538, 33, 56}},
        {&window.tuneTab, {43, 594, 33, 56}},
        {&window.fxTab, {43, 650, 33, 56}},
        {&window.modLink, {77, 538, 80, 166}},
        {&window.pitchWheel, {85, 538, 29, 120}},
        {&window.modWheel, {121, 538, 29, 120}},
        {&window.fxMasterButton, {83, 591, 27, 64}},
        {&window.fxPageBackground, {116, 533, 932, 178}},
        {&window.routingWindow, {122, 541, 919, 175}},
        {&window.keyboard, {160, 537, 899, 168}},
        {&window.tuningPanel, {179, 540, 856, 164}},
    };
    for (const auto& [component, bounds] : pageParts)
        EXPECT_EQ(component->getBounds(), bounds) << component->getName();
}

TEST_F(PanelLayout, EffectControlsSitInTheirUnitsPanels)
{
    // One control from each of the four effect units must have that unit's module as its direct
    // parent.
    const std::pair<const char*, Module*> units[] = {{"Drive Amount", &window.routingWindow.driveModule},
                                                     {"Echo Sync", &window.routingWindow.echoModule},
                                                     {"Spring Mix", &window.routingWindow.springModule},
                                                     {"Phaser Enable", &window.routingWindow.phaserModule}};
    for (const auto& [name, module] : units)
    {
        juce::Component* control = window.findKnob(name);
        if (control == nullptr)
            control = window.findButton(name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->getParentComponent(), module) << name;
    }
}

TEST_F(PanelLayout, CaptionsAndScalesExistOnceAndSurviveARebuild)
{
    // The second pass runs after artworkReady rebuilds the panel, which checks that the rebuild
    // leaves no duplicate captions behind.
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        std::multimap<juce::String, juce::Label*> labels;
        collectLabels(window, labels);

        for (const char* unique :
             {"KEYS", "TRANSPOSE", "WAVE", "KEEP", "STANDARD", "vibrato", "tone", "PREDELAY", "ENVELOPE", "VELOCITY"})
            EXPECT_EQ(labels.count(unique), 1u) << unique;
        // Five sliders with two scales each, four with one, and the volume give 5 x 2 + 4 + 1 =
        // 15.
        EXPECT_EQ(labels.count("10"), 15u) << "five sliders with scales on both sides, four on one side, the volume";
        EXPECT_EQ(labels.count("FX"), 2u) << "the tab's caption and the master switch's";

        // The caption is stored as one label whose text holds a line break, and it is found by
        // that exact text.
        const auto delay = labels.find("DELAY\nTIME");
        ASSERT_NE(delay, labels.end());
        EXPECT_EQ(delay->second->getBounds(), juce::Rectangle<int>(296, 332, 83, 32));

        const auto keep = labels.find("KEEP");
        EXPECT_EQ(keep->second->getBounds(), juce::Rectangle<int>(759, 380, 60, 24));
        bool selfClicks = false, childClicks = false;
        // getInterceptsMouseClicks reports its two settings through the references passed in, so
        // both flags are reused for the second label.
        keep->second->getInterceptsMouseClicks(selfClicks, childClicks);
        EXPECT_TRUE(selfClicks) << "option labels take clicks";
        labels.find("RELEASE")->second->getInterceptsMouseClicks(selfClicks, childClicks);
        EXPECT_FALSE(selfClicks);

        window.artworkReady(); // the set-up again, as after a brightness change
    }
    // The counts are unchanged after two set-ups, so the rebuild replaces the controls rather than
    // adding more.
    EXPECT_EQ(window.knobs.size(), 35);
    EXPECT_EQ(window.buttons.size(), 14);
}

TEST_F(PanelLayout, SliderScalesStandBesideTheirSliders)
{
    std::multimap<juce::String, juce::Label*> labels;
    collectLabels(window, labels);
    std::set<std::pair<int, int>> zeros, tens;
    // equal_range gives every label with the text "0". Their top-left corners are collected so
    // positions can be checked without knowing the order.
    for (auto [it, end] = labels.equal_range("0"); it != end; ++it)
        zeros.insert({it->second->getX(), it->second->getY()});
    for (auto [it, end] = labels.equal_range("10"); it != end; ++it)
        tens.insert({it->second->getX(), it->second->getY()});

    EXPECT_TRUE(zeros.count({59, 255})) << "left of Organ 8";
    EXPECT_TRUE(tens.count({59, 142}));
    EXPECT_TRUE(zeros.count({293, 255})) << "right of Organ 1";
    // The right-hand "10" sits at x = 292, while the "0" below it sits at 293.
    EXPECT_TRUE(tens.count({292, 142})) << "the right-hand 10 one pixel further left";
    EXPECT_TRUE(zeros.count({165, 480})) << "left of Tone";
    EXPECT_TRUE(tens.count({239, 367}));
    // The volume knob's "0" is at (961, 404).
    EXPECT_TRUE(zeros.count({961, 404})) << "the volume knob's scale";
}
} // namespace
} // namespace kav41test
