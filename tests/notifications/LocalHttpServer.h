#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kav41test
{
// A tiny HTTP server on 127.0.0.1 (a free port), one connection at a time on its own thread. Each request is read
// whole (headers and a Content-Length body) and handed to the current behaviour, which writes the answer. Nothing
// here reaches beyond this machine.
class LocalHttpServer : private juce::Thread
{
public:
    struct Request
    {
        juce::String method, path;
    };

    // Writes an answer on the connection; returns when done (the connection is closed afterwards). `stopping` turns
    // true when the server is released or stopped: long-running behaviours end then.
    using Behaviour = std::function<void(juce::StreamingSocket& connection, const std::atomic<bool>& stopping)>;

    LocalHttpServer();
    ~LocalHttpServer() override;

    // "http://127.0.0.1:<port>/"
    juce::String baseAddress() const;

    void setBehaviour(Behaviour behaviour);
    int numRequests() const { return requestCount.load(); }
    std::vector<Request> requests() const;
    // True once a request has arrived (within the time).
    bool waitForRequest(int timeoutMs) { return requestArrived.wait(timeoutMs); }
    // Tells long-running behaviours to end, now and from now on.
    void release() { released.store(true); }

    // Ready-made behaviours.
    static Behaviour answer(int status, const juce::String& body);
    static Behaviour answerBytes(int status, const juce::MemoryBlock& body);
    // Sends the status line, then a header line every 20 ms until stopped: the answer never gets past its headers.
    static Behaviour trickleHeaders();
    // A 200 answer announcing bodyBytes whose body arrives a few bytes every 20 ms until stopped.
    static Behaviour trickleBody(int bodyBytes);
    // A 200 answer announcing more bytes than it sends before closing.
    static Behaviour cutShort(const juce::String& body, int announcedBytes);
    // Waits until released, then answers.
    static Behaviour holdThenAnswer(int status, const juce::String& body);

private:
    void run() override;
    void serve(juce::StreamingSocket& connection);

    juce::StreamingSocket listener;
    int port = 0;
    mutable juce::CriticalSection lock;
    Behaviour behaviour;
    std::vector<Request> received;
    std::atomic<int> requestCount{0};
    std::atomic<bool> released{false};
    juce::WaitableEvent requestArrived{true};
};
} // namespace kav41test
