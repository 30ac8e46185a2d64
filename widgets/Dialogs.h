#pragma once

#include <JuceHeader.h>

#include <functional>

namespace orvane
{
// Asynchronous message and confirmation boxes. Both return at once; the follow-up runs later on the message thread,
// once, and only while the component the box was opened for still exists.
class Dialogs
{
public:
    // One "OK" button, warning icon; onClose runs however the box is closed.
    static void message(juce::Component& component, const juce::String& title, const juce::String& message,
                        std::function<void()> onClose);

    // "OK" (result 1) and "Cancel" (result 0), question icon; onConfirm runs only for OK.
    static void confirm(juce::Component& component, const juce::String& title, const juce::String& message,
                        std::function<void()> onConfirm);
    static void confirm(juce::Component* component, const juce::String& title, const juce::String& message,
                        std::function<void()> onConfirm);

    // What a box shows, for a presenter that replaces the platform's boxes.
    struct Request
    {
        bool isConfirmation = false;
        juce::String title, message;
        juce::Component* component = nullptr;
    };

    // A presenter receives each request with the modal callback to answer it (result 1 = OK, 0 = Cancel or closed).
    // Tests install one to answer boxes programmatically; the default opens the platform's message boxes.
    using Presenter = std::function<void(const Request&, juce::ModalComponentManager::Callback*)>;
    static void setPresenter(Presenter presenter);

private:
    static void open(const Request& request, juce::ModalComponentManager::Callback* callback);
    static Presenter& presenterSlot();
};
} // namespace orvane
