/*
 * Opens message and OK/Cancel boxes asynchronously, either through a presenter installed with
 * setPresenter or, when none is installed, through JUCE's native message boxes. Both public entry
 * points wrap their follow-up in a modal callback that checks a SafePointer to the component, so
 * the follow-up is dropped once that component is deleted.
 */
#include "widgets/Dialogs.h"

namespace orvane
{
Dialogs::Presenter& Dialogs::presenterSlot()
{
    // A function-local static, shared by every call and empty until setPresenter stores one.
    static Presenter slot;
    return slot;
}

void Dialogs::setPresenter(Presenter presenter)
{
    presenterSlot() = std::move(presenter);
}

void Dialogs::open(const Request& request, juce::ModalComponentManager::Callback* callback)
{
    // An empty std::function tests false, so without a presenter the native boxes are used.
    if (auto& presenter = presenterSlot())
    {
        presenter(request, callback);
        return;
    }

    if (request.isConfirmation)
        juce::NativeMessageBox::showOkCancelBox(juce::MessageBoxIconType::QuestionIcon, request.title, request.message,
                                                request.component, callback);
    else
        juce::NativeMessageBox::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, request.title,
                                                    request.message, request.component, callback);
}

void Dialogs::message(juce::Component& component, const juce::String& title, const juce::String& text,
                      std::function<void()> onClose)
{
    juce::Component::SafePointer<juce::Component> target(&component);
    auto* callback = juce::ModalCallbackFunction::create(
        [target, handler = std::move(onClose)](int)
        {
            if (target != nullptr && handler)
                handler();
        });
    open({false, title, text, &component}, callback);
}

void Dialogs::confirm(juce::Component& component, const juce::String& title, const juce::String& text,
                      std::function<void()> onConfirm)
{
    juce::Component::SafePointer<juce::Component> target(&component);
    auto* callback = juce::ModalCallbackFunction::create(
        [target, handler = std::move(onConfirm)](int result)
        {
            // Result 0 means Cancel or a closed box, so only OK runs the handler.
            if (result != 0 && target != nullptr && handler)
                handler();
        });
    open({true, title, text, &component}, callback);
}

void Dialogs::confirm(juce::Component* component, const juce::String& title, const juce::String& text,
                      std::function<void()> onConfirm)
{
    // With a null component nothing opens and onConfirm never runs.
    if (component != nullptr)
        confirm(*component, title, text, std::move(onConfirm));
}
} // namespace orvane
