#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace kav41test
{
// Another application's connection to the X display, for clipboard tests. Xlib is used without thread support, so
// each call runs on one thread at a time; the test's message loop must keep running meanwhile, as it answers this
// client's requests. (Xlib's names clash with JUCE's, so only this class's source sees them.)
class OtherXClient
{
public:
    OtherXClient();
    ~OtherXClient();

    bool isConnected() const;

    // Asks the clipboard's owner for its text as UTF-8, again and again; nothing when no answer came within five
    // seconds.
    std::optional<std::string> readClipboard();

    // Takes the clipboard with this text and answers requests for it until stopServing is set.
    void serveClipboard(const std::string& text);

    std::atomic<bool> stopServing{false};
    std::atomic<bool> ownsClipboard{false};
    std::atomic<int> requestsAnswered{0};

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace kav41test
