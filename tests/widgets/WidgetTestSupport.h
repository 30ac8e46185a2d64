#pragma once

// Helpers shared by the widget tests: a message pump, captured menus and dialogs, menu descriptions, recorded action
// messages, synthetic mouse events and a small processor whose parameters report gestures to a host-side listener.

#include "processor/OrvaneParameterBool.h"
#include "processor/OrvaneParameterChoice.h"
#include "processor/OrvaneParameterFloat.h"
#include "support/CapturedPopups.h"
#include "support/MenuDescription.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/TestProcessor.h"

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <vector>

namespace widgettest
{
using kav41test::describeMenu;
using kav41test::DialogCapture;
using kav41test::makeMouseEvent;
using kav41test::MenuCapture;
using kav41test::pumpMessages;
using kav41test::pumpUntil;

class ActionRecorder : public juce::ActionListener
{
public:
    void actionListenerCallback(const juce::String& message) override { messages.add(message); }
    juce::StringArray messages;
};

// A menu item as a person reads it, for describeMenu: "text|id|on" ("off" when disabled), "|icon" after one with an
// image.
juce::String itemWithIdAndState(const juce::PopupMenu::Item& item);

// A processor that owns test parameters and a host-side record of their gestures and values.
class GestureProcessor : public kav41test::ParameterOnlyProcessor, private juce::AudioProcessorListener
{
public:
    GestureProcessor();
    ~GestureProcessor() override;

    orvane::OrvaneParameterFloat* addFloat(const juce::String& name, int type, float defaultNormalised = 0.5f);
    orvane::OrvaneParameterFloat* addFloat(const juce::String& name, orvane::ValueToTextFunction valueToText,
                                           float defaultNormalised);
    orvane::OrvaneParameterChoice* addChoice(const juce::String& name, const juce::StringArray& choices,
                                             float defaultNormalised = 0.0f);
    orvane::OrvaneParameterBool* addBool(const juce::String& name, bool defaultOn);

    // "begin 3", "value 3 0.5", "end 3" in arrival order.
    juce::StringArray events;

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged(juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;
};

// Renders a component (and its children) into an image at a scale.
juce::Image renderComponent(juce::Component& component, float scale = 1.0f);
} // namespace widgettest
