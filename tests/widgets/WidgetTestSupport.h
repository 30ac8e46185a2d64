#pragma once

// Helpers shared by the widget tests: a message pump, captured menus and dialogs, recorded action messages, synthetic
// mouse events and a small processor whose parameters report gestures to a host-side listener.

#include "processor/OrvaneParameterBool.h"
#include "processor/OrvaneParameterChoice.h"
#include "processor/OrvaneParameterFloat.h"
#include "support/MessagePump.h"
#include "support/TestProcessor.h"
#include "widgets/Dialogs.h"
#include "widgets/PopupMenuLauncher.h"

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <vector>

namespace widgettest
{
using kav41test::pumpMessages;
using kav41test::pumpUntil;

// Captures every menu the widgets show; the test answers the last one.
class MenuCapture
{
public:
    MenuCapture();
    ~MenuCapture();

    bool hasMenu() const { return callback != nullptr; }
    const juce::PopupMenu& menu() const { return lastMenu; }
    const juce::PopupMenu::Options& options() const { return lastOptions; }
    int count() const { return shown; }
    // Closes the menu with an item id (0 = dismissed), as the menu window would.
    void answer(int result);

private:
    juce::PopupMenu lastMenu;
    juce::PopupMenu::Options lastOptions;
    std::unique_ptr<juce::ModalComponentManager::Callback> callback;
    int shown = 0;
};

// Captures dialog requests; the test answers them in any order.
class DialogCapture
{
public:
    DialogCapture();
    ~DialogCapture();

    struct Pending
    {
        orvane::Dialogs::Request request;
        std::unique_ptr<juce::ModalComponentManager::Callback> callback;
    };

    std::vector<Pending>& pending() { return open; }
    void answer(size_t index, int result);

private:
    std::vector<Pending> open;
};

class ActionRecorder : public juce::ActionListener
{
public:
    void actionListenerCallback(const juce::String& message) override { messages.add(message); }
    juce::StringArray messages;
};

// One line of a menu as a person reads it: "text|id|enabled" or "--" for a separator, submenus indented by ">".
juce::StringArray describeMenu(const juce::PopupMenu& menu, const juce::String& indent = {});

juce::MouseEvent makeMouseEvent(juce::Component& component, juce::Point<float> position,
                                juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                                int numberOfClicks = 1, juce::Point<float> downPosition = {-1.0f, -1.0f});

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

// Folder for the screenshots the tests write (created when missing).
juce::File screenshotFolder();
void savePng(const juce::Image& image, const juce::String& name);
} // namespace widgettest
