/*
 * Sends every open() to a handler held in a function-local static, or to the default browser while
 * no handler is set.
 */
#include "editor/UrlOpener.h"

namespace orvane
{
UrlOpener::Handler& UrlOpener::handlerSlot()
{
    static Handler slot;
    return slot;
}

void UrlOpener::open(const juce::URL& url)
{
    if (auto& handler = handlerSlot())
    {
        handler(url);
        return;
    }

    url.launchInDefaultBrowser();
}

void UrlOpener::setHandler(Handler handler)
{
    handlerSlot() = std::move(handler);
}
} // namespace orvane
