// The Randomizer button's action: a random sound from every unlocked knob and switch of the panel and the effects.
// Every change reaches the host as one gesture (begin, value, end); locked controls and "Bypass" keep their values.

#include "editor/KV41PluginWindow.h"

#include "processor/KV41Processor.h"

namespace
{
constexpr int kKnobSteps = 100; // knob values 0.00 to 0.99
constexpr float kPanSpan = 0.39999998f;
constexpr float kPanLow = 0.3f;
constexpr float kCentre = 0.5f;

const char* const kChoiceKnobs[] = {"Vibrato Wave", "Envelope Mode"};
const char* const kEffectSwitches[] = {"Echo Enable", "Drive Enable", "Phaser Enable", "Spring Enable"};

bool isKnobLocked(const orvane::OrvaneKnob& knob)
{
    return (knob.lockBadgeEnabled && knob.locked) || (knob.randomLockable && knob.randomLocked);
}

bool isChoiceKnob(const orvane::OrvaneKnob& knob)
{
    if (knob.parameter == nullptr)
        return false;

    const auto name = knob.parameter->getName(50);
    return std::any_of(std::begin(kChoiceKnobs), std::end(kChoiceKnobs), [&](const char* c) { return name == c; });
}

// The knob moves and, through the window's slider listener, writes its parameter within the gesture.
void setKnobWithGesture(orvane::OrvaneKnob& knob, double value)
{
    if (knob.parameter == nullptr || knob.getValue() == value)
        return;

    knob.parameter->beginChangeGesture();
    knob.setValueAndRefreshText(juce::sendNotificationSync, value);
    knob.parameter->endChangeGesture();
}

// A state change is delivered at once as a click to the window, which writes the parameter as one gesture.
void setSwitch(orvane::OrvaneButton& button, bool on)
{
    button.setToggleState(on, juce::sendNotification);
}
} // namespace

void KV41PluginWindow::randomizeControls()
{
    const auto f = [this] { return random.nextFloat(); };
    const auto b = [this] { return random.nextBool(); };

    for (auto* knob : knobs)
        if (!isKnobLocked(*knob) && !isChoiceKnob(*knob))
            setKnobWithGesture(*knob, std::floor(f() * kKnobSteps) / kKnobSteps);

    // The choices go through the parameter's host-notifying path like every other change, so the host and the engine
    // hear of them at once.
    for (const char* name : kChoiceKnobs)
    {
        auto* knob = findKnob(name);
        auto* choice = dynamic_cast<orvane::OrvaneParameterChoice*>(findParameter(name));
        if (choice == nullptr || (knob != nullptr && isKnobLocked(*knob)))
            continue;

        const int count = choice->getChoices().size();
        const int index = random.nextInt(count);
        choice->beginChangeGesture();
        choice->setValueNotifyingHost(choice->getNormalisableRange().convertTo0to1(static_cast<float>(index)));
        choice->endChangeGesture();
        if (knob != nullptr)
            knob->updateFromParameter();
    }

    const auto setSpecial = [this](const char* name, auto valueOf)
    {
        if (auto* knob = findKnob(name); knob != nullptr && !isKnobLocked(*knob))
            setKnobWithGesture(*knob, static_cast<double>(valueOf()));
    };
    const auto panOrCentre = [&] { return b() ? f() * kPanSpan + kPanLow : kCentre; };

    setSpecial("Vibrato Depth",
               [&]
               {
                   const float scale = (b() && b()) ? 0.1f : 0.3f;
                   const float first = f();
                   return first * f() * scale;
               });
    setSpecial("Volume", [&] { return f() * 0.44f + 0.55f; });
    setSpecial("Organ Volume", [&] { return f() * 0.65f + 0.3f; });
    setSpecial("Strings Volume", [&] { return f() * 0.65f + 0.3f; });
    setSpecial("Organ Pan", panOrCentre);
    setSpecial("Strings Pan", panOrCentre);
    setSpecial("Ensemble Rate", panOrCentre);
    setSpecial("Echo Mix", [&] { return f() * 0.5f; });
    setSpecial("Echo Feedback", [&] { return f() * 0.5f; });
    setSpecial("Spring Mix", [&] { return f() * 0.5f; });

    for (const char* name : kEffectSwitches)
        if (auto* button = findButton(name); button != nullptr && !button->locked && b() && b())
            setSwitch(*button, b());

    for (auto* button : buttons)
        if (!button->locked)
            setSwitch(*button, b());
}
