#pragma once

#include "editor/KV41Editor.h"
#include "editor/KV41PluginWindow.h"
#include "processor/KV41Processor.h"
#include "support/MessagePump.h"
#include "support/RealWindow.h"
#include "support/TempDataHome.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <memory>

namespace kav41test
{
// Editors on processors built in a fresh data folder. The GUI image cache stays alive across a suite, so each new
// processor joins it instead of decoding the artwork again.
class EditorTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { images() = SharedData::getInstance(); }
    static void TearDownTestSuite() { images().reset(); }

protected:
    static std::shared_ptr<SharedData>& images()
    {
        static std::shared_ptr<SharedData> cache;
        return cache;
    }

    juce::File productSettingsFile() const { return home.dataFolder().getChildFile("Settings/KAV-41.vts"); }

    void writeProductSettings(const juce::String& attributes)
    {
        auto file = productSettingsFile();
        file.getParentDirectory().createDirectory();
        file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KAV-41_GLOBAL_SETTINGS " + attributes +
                             "/>\r\n");
    }

    // The product settings file as it is on disk now.
    std::unique_ptr<juce::XmlElement> readProductSettings() const { return juce::parseXML(productSettingsFile()); }

    static juce::AudioProcessorParameter* find(KV41Processor& processor, const juce::String& name)
    {
        for (auto* parameter : processor.getParameters())
            if (parameter->getName(64) == name)
                return parameter;
        return nullptr;
    }

    TempDataHome home;
};

// A synthetic mouse event at position (in eventComponent's coordinates), as the component's handlers receive it.
inline juce::MouseEvent mouseEventAt(juce::Component& eventComponent, juce::Point<float> position,
                                     juce::Point<float> downPosition, int clicks = 1,
                                     juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &eventComponent,
                            &eventComponent, now, downPosition, now, clicks, position != downPosition);
}

// Paints a component into an image at its own size.
inline juce::Image paintComponent(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

// Writes an image into the build folder's screenshot folder (the test's working directory).
inline juce::File writeScreenshot(const juce::Image& image, const juce::String& name)
{
    return writePng(image, "editor-screenshots", name);
}
} // namespace kav41test
