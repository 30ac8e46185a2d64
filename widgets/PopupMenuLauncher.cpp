/*
 * Hands each menu either to the installed interceptor, which receives ownership of the callback as
 * a unique_ptr, or to an asynchronous popup.
 */
#include "widgets/PopupMenuLauncher.h"

namespace orvane
{
PopupMenuLauncher::Interceptor& PopupMenuLauncher::interceptorSlot()
{
    static Interceptor slot;
    return slot;
}

void PopupMenuLauncher::show(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                             juce::ModalComponentManager::Callback* callback)
{
    if (auto& interceptor = interceptorSlot())
    {
        interceptor(menu, options, Callback(callback));
        return;
    }

    // showMenuAsync is a non-const member, so the const menu is copied first.
    juce::PopupMenu shown(menu);
    shown.showMenuAsync(options, callback);
}

void PopupMenuLauncher::setInterceptor(Interceptor interceptor)
{
    interceptorSlot() = std::move(interceptor);
}
} // namespace orvane
