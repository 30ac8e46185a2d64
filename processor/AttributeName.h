#pragma once

#include <JuceHeader.h>

namespace orvane
{
// A name as an XML attribute name in the stored state and the MIDI-learn file: "#" (not allowed in XML names) is
// written as "_sharp_".
inline juce::String escapeAttributeName(const juce::String& name)
{
    return name.replace("#", "_sharp_");
}
} // namespace orvane
