#pragma once

// Helpers of the preset window tests: the shared message pump, captured dialogs and menus, menu descriptions and
// synthetic mouse events, screenshots and minimal preset files.

#include "support/CapturedPopups.h"
#include "support/MenuDescription.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/RealWindow.h"

#include <JuceHeader.h>

namespace presetwindowtest
{
using kav41test::describeMenu;
using kav41test::DialogCapture;
using kav41test::dispatchPendingMessages;
using kav41test::makeMouseEvent;
using kav41test::MenuCapture;
using kav41test::pumpMessages;
using kav41test::pumpUntil;

// A menu item for describeMenu: "text|id", a section header "#text".
juce::String itemWithId(const juce::PopupMenu::Item& item);

// The open menu's window: the last showing top-level window other than the owner's.
juce::Component* findMenuWindow(const juce::Component& owner);

// Types into a field: its change message, already queued, is delivered as after a key press.
void type(juce::TextEditor& field, const juce::String& text);

// Writes a screenshot into the build folder's "presetwindows-screenshots"; the file, or an empty File on failure.
inline juce::File writeScreenshot(const juce::Image& image, const juce::String& name)
{
    return kav41test::writePng(image, "presetwindows-screenshots", name);
}

// Writes a minimal preset (state element only, or with metadata).
juce::File writePreset(const juce::File& file, int rating = 0, const juce::String& tags = {},
                       const juce::String& author = {});
} // namespace presetwindowtest
