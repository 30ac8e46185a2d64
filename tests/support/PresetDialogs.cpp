/*
 * Answers a preset library's confirmation requests and messages itself. onAnswer runs before the
 * handler returns, so the library continues synchronously with the fixed reply.
 */
#include "PresetDialogs.h"

namespace kav41test
{
PresetDialogs::PresetDialogs(orvane::PresetLibrary& library, bool reply)
{
    library.confirmHandler =
        [this, reply](const juce::String& title, const juce::String& text, std::function<void(bool)> onAnswer)
    {
        titles.add(title);
        questions.add(text);
        onAnswer(reply);
    };
    library.messageHandler = [this](const juce::String& text) { messages.add(text); };
}
} // namespace kav41test
