#pragma once

#include <JuceHeader.h>

#include <functional>

namespace orvane
{
// Opens web pages in the user's default browser. Every page the editor links to goes through here, so tests can
// install a handler that records the addresses instead of starting a browser. Message thread only.
class UrlOpener
{
public:
    using Handler = std::function<void(const juce::URL&)>;

    // juce::URL::launchInDefaultBrowser, or the handler while one is set; a page that cannot be opened is not reported.
    static void open(const juce::URL& url);

    // While set, open() hands every address to the handler.
    static void setHandler(Handler handler);

private:
    static Handler& handlerSlot();
};
} // namespace orvane
