#pragma once

// Menus and dialogs that the code under test opens through orvane::PopupMenuLauncher and orvane::Dialogs, captured
// instead of shown; the test reads them and answers them as the user would.

#include "widgets/Dialogs.h"
#include "widgets/PopupMenuLauncher.h"

#include <JuceHeader.h>

#include <memory>
#include <vector>

namespace kav41test
{
// Captures every menu shown while it lives; the test answers the last one.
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

    JUCE_DECLARE_NON_COPYABLE(MenuCapture)
};

// Captures every dialog requested while it lives; the test answers them in any order.
class DialogCapture
{
public:
    DialogCapture();
    ~DialogCapture();

    struct Shown
    {
        orvane::Dialogs::Request request;
        std::unique_ptr<juce::ModalComponentManager::Callback> callback;
    };

    // "title|message" of every dialog in order.
    juce::StringArray texts() const;
    // Closes dialog index with a result (1 = OK, 0 = Cancel), as its window would; a dialog answered once stays closed.
    void answer(size_t index, int result);
    void answerLast(int result) { answer(shown.size() - 1, result); }

    std::vector<Shown> shown;

private:
    JUCE_DECLARE_NON_COPYABLE(DialogCapture)
};
} // namespace kav41test
