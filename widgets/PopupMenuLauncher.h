#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

namespace orvane
{
// Shows the controls' context and value menus asynchronously. The callback is a modal callback (usually made with
// juce::ModalCallbackFunction::forComponent, so it passes no component once that is deleted); it runs once, on the
// message thread, with the chosen item id or 0 when the menu was dismissed.
//
// Tests install an interceptor that receives the menu and the callback instead of a window being opened, and answer
// the menu by calling the callback's modalStateFinished themselves.
class PopupMenuLauncher
{
public:
    using Callback = std::unique_ptr<juce::ModalComponentManager::Callback>;
    using Interceptor = std::function<void(const juce::PopupMenu&, const juce::PopupMenu::Options&, Callback)>;

    static void show(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                     juce::ModalComponentManager::Callback* callback);

    // While set, show() hands everything to the interceptor (message thread only).
    static void setInterceptor(Interceptor interceptor);

private:
    static Interceptor& interceptorSlot();
};
} // namespace orvane
