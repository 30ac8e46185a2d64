#pragma once

#include <JuceHeader.h>

namespace kav41test
{
// The open "Audio/MIDI Settings" window on the desktop, or nullptr.
inline juce::DialogWindow* findSettingsWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*>(desktop.getComponent(i)))
            if (window->getName() == "Audio/MIDI Settings")
                return window;
    return nullptr;
}
} // namespace kav41test
