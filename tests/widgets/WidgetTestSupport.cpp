/*
 * Support code for the widget tests: it turns popup menu items into short comparable strings,
 * builds a processor whose parameters are created on demand and whose own listener callbacks are
 * logged as text, and snapshots components into images. GestureProcessor listens to itself from
 * construction to destruction, so every value change and gesture begin or end reported for its
 * parameters lands in events in the order the callbacks run.
 */
#include "WidgetTestSupport.h"

namespace widgettest
{
juce::String itemWithIdAndState(const juce::PopupMenu::Item& item)
{
    // An enabled item "Saw" with id 3 and an image gives "Saw|3|on|icon"; the same item disabled
    // and without an image gives "Saw|3|off".
    return item.text + "|" + juce::String(item.itemID) + "|" + (item.isEnabled ? "on" : "off") +
           (item.image != nullptr ? "|icon" : "");
}

//======================================================================================================================
GestureProcessor::GestureProcessor()
    : ParameterOnlyProcessor("GestureProcessor",
                             BusesProperties().withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    // Listening to itself lets a test read the host-side callbacks without a separate listener
    // object.
    addListener(this);
}

GestureProcessor::~GestureProcessor()
{
    // Removed here, before the base destructor runs, so no callback reaches a half-destroyed
    // listener.
    removeListener(this);
}

orvane::OrvaneParameterFloat* GestureProcessor::addFloat(const juce::String& name, int type, float defaultNormalised)
{
    auto parameter = std::make_unique<orvane::OrvaneParameterFloat>(juce::ParameterID(name, 1), nullptr, type, false,
                                                                    defaultNormalised);
    auto* raw = parameter.get();
    // The processor takes ownership; the raw pointer returned stays usable for as long as the
    // processor lives.
    addParameter(parameter.release());
    return raw;
}

orvane::OrvaneParameterFloat*
GestureProcessor::addFloat(const juce::String& name, orvane::ValueToTextFunction valueToText, float defaultNormalised)
{
    // Unlike the other overload, the range here is fixed at 0 to 1000 and the shown text comes
    // from valueToText.
    auto parameter = std::make_unique<orvane::OrvaneParameterFloat>(juce::ParameterID(name, 1), defaultNormalised,
                                                                    juce::NormalisableRange<float>(0.0f, 1000.0f),
                                                                    std::move(valueToText), nullptr, nullptr, false);
    auto* raw = parameter.get();
    addParameter(parameter.release());
    return raw;
}

orvane::OrvaneParameterChoice* GestureProcessor::addChoice(const juce::String& name, const juce::StringArray& choices,
                                                           float defaultNormalised)
{
    auto parameter = std::make_unique<orvane::OrvaneParameterChoice>(juce::ParameterID(name, 1), defaultNormalised,
                                                                     nullptr, choices, true);
    auto* raw = parameter.get();
    addParameter(parameter.release());
    return raw;
}

orvane::OrvaneParameterBool* GestureProcessor::addBool(const juce::String& name, bool defaultOn)
{
    auto parameter = std::make_unique<orvane::OrvaneParameterBool>(juce::ParameterID(name, 1), defaultOn, nullptr,
                                                                   juce::StringArray{"Off", "On"});
    auto* raw = parameter.get();
    addParameter(parameter.release());
    return raw;
}

void GestureProcessor::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value)
{
    // The value is written with three decimal places, after the parameter index.
    events.add("value " + juce::String(index) + " " + juce::String(value, 3));
}

void GestureProcessor::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    events.add("begin " + juce::String(index));
}

void GestureProcessor::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    events.add("end " + juce::String(index));
}

//======================================================================================================================
juce::Image renderComponent(juce::Component& component, float scale)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, scale);
}
} // namespace widgettest
