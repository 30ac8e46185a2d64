#include "support/CapturedPopups.h"

namespace kav41test
{
MenuCapture::MenuCapture()
{
    orvane::PopupMenuLauncher::setInterceptor(
        [this](const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
               orvane::PopupMenuLauncher::Callback menuCallback)
        {
            // A newer menu replaces the stored one, and assigning the new callback destroys any
            // one left unanswered.
            lastMenu = menu;
            lastOptions = options;
            callback = std::move(menuCallback);
            ++shown;
        });
}

MenuCapture::~MenuCapture()
{
    orvane::PopupMenuLauncher::setInterceptor(nullptr);
}

void MenuCapture::answer(int result)
{
    // Moving the callback out first means it runs at most once, and hasMenu() is false afterwards.
    if (auto menuCallback = std::move(callback))
        menuCallback->modalStateFinished(result);
}

DialogCapture::DialogCapture()
{
    orvane::Dialogs::setPresenter(
        [this](const orvane::Dialogs::Request& request, juce::ModalComponentManager::Callback* dialogCallback) {
            // The presenter's raw callback is owned from here on.
            shown.push_back({request, std::unique_ptr<juce::ModalComponentManager::Callback>(dialogCallback)});
        });
}

DialogCapture::~DialogCapture()
{
    orvane::Dialogs::setPresenter(nullptr);
}

juce::StringArray DialogCapture::texts() const
{
    juce::StringArray out;
    for (const auto& dialog : shown)
        out.add(dialog.request.title + "|" + dialog.request.message);
    return out;
}

void DialogCapture::answer(size_t index, int result)
{
    // at() throws for an index past the dialogs shown.
    if (auto dialogCallback = std::move(shown.at(index).callback))
        dialogCallback->modalStateFinished(result);
}
} // namespace kav41test
