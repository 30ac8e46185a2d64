#pragma once

// Helpers of the preset window tests: a message pump, captured dialogs and menus, synthetic mouse events and PNG
// output into the build folder.

#include "widgets/Dialogs.h"
#include "widgets/PopupMenuLauncher.h"

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <vector>

namespace presetwindowtest
{
// Runs the message loop until the condition holds (true) or the time is up (false).
bool pumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 10000);
void pumpMessages(int milliseconds);

// Records every dialog the windows open through orvane::Dialogs; the test answers them.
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
    // Answers dialog index with 1 (OK) or 0 (Cancel).
    void answer(size_t index, int result);
    // Answers the last dialog.
    void answerLast(int result) { answer(shown.size() - 1, result); }

    std::vector<Shown> shown;
};

// Captures the menus shown through orvane::PopupMenuLauncher; the test answers the last one.
class MenuCapture
{
public:
    MenuCapture();
    ~MenuCapture();

    bool hasMenu() const { return callback != nullptr; }
    void answer(int result);

    juce::PopupMenu menu;
    juce::PopupMenu::Options options;
    std::unique_ptr<juce::ModalComponentManager::Callback> callback;
};

// "text|id" of every item, depth first, sub-menu items prefixed with ">", separators "--", headers "#text".
juce::StringArray describeMenu(const juce::PopupMenu& menu, const juce::String& indent = {});

juce::MouseEvent makeMouseEvent(juce::Component& component, juce::Point<float> position, int numberOfClicks = 1);

juce::File buildFolder();
void writePng(const juce::Image& image, const juce::String& name);

// Writes a minimal preset (state element only, or with metadata).
juce::File writePreset(const juce::File& file, int rating = 0, const juce::String& tags = {},
                       const juce::String& author = {});
} // namespace presetwindowtest
