#include "LocalHttpServer.h"

namespace kav41test
{
namespace
{
constexpr int kPollMs = 20;
constexpr int kStopWaitMs = 10000;

juce::String statusLine(int status)
{
    // Any status other than 200 gets the reason phrase "Status".
    return "HTTP/1.1 " + juce::String(status) + " " + (status == 200 ? "OK" : "Status") + "\r\n";
}

bool writeAll(juce::StreamingSocket& socket, const void* data, size_t size)
{
    // An empty write succeeds without touching the socket; a partial write counts as failure.
    return size == 0 || socket.write(data, static_cast<int>(size)) == static_cast<int>(size);
}

bool writeText(juce::StreamingSocket& socket, const juce::String& text)
{
    return writeAll(socket, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Sleeps in short steps; false as soon as the server is stopping.
bool pause(const std::atomic<bool>& stopping)
{
    // The flag is checked after each 20 ms sleep, so a stopped server ends a behaviour within one
    // step.
    juce::Thread::sleep(kPollMs);
    return !stopping.load();
}
} // namespace

LocalHttpServer::LocalHttpServer()
    : juce::Thread("LocalHttpServer")
{
    // Port 0 lets the system pick a free port, which is read back for baseAddress. Until a test
    // sets a behaviour, each request gets a 404 with an empty body.
    listener.createListener(0, "127.0.0.1");
    port = listener.getBoundPort();
    behaviour = answer(404, {});
    startThread();
}

LocalHttpServer::~LocalHttpServer()
{
    // The released flag is set before stopping the thread so that a behaviour running inside serve
    // returns; stopThread then waits up to 10 s.
    released.store(true);
    signalThreadShouldExit();
    stopThread(kStopWaitMs);
    listener.close();
}

juce::String LocalHttpServer::baseAddress() const
{
    return "http://127.0.0.1:" + juce::String(port) + "/";
}

void LocalHttpServer::setBehaviour(Behaviour newBehaviour)
{
    const juce::ScopedLock sl(lock);
    behaviour = std::move(newBehaviour);
}

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const
{
    const juce::ScopedLock sl(lock);
    // Returns a copy taken under the lock, so the test thread never reads the vector while serve
    // appends to it.
    return received;
}

void LocalHttpServer::run()
{
    while (!threadShouldExit())
    {
        // The 20 ms timeout lets the loop check threadShouldExit regularly.
        if (listener.waitUntilReady(true, kPollMs) != 1)
            continue;

        if (std::unique_ptr<juce::StreamingSocket> connection{listener.waitForNextConnection()})
            serve(*connection);
    }
}

void LocalHttpServer::serve(juce::StreamingSocket& connection)
{
    // The request: headers up to the blank line, then Content-Length bytes of body.
    juce::MemoryBlock bytes;
    juce::String head;
    // Reads one byte at a time until the blank line that ends the headers. If the peer closes
    // first, the request is dropped without being recorded or answered.
    for (char c; !threadShouldExit();)
    {
        if (connection.waitUntilReady(true, kPollMs) != 1)
            continue;
        if (connection.read(&c, 1, true) != 1)
            return;
        bytes.append(&c, 1);
        head = bytes.toString();
        if (head.endsWith("\r\n\r\n"))
            break;
    }

    const auto lines = juce::StringArray::fromLines(head);
    int bodyBytes = 0;
    // If the request has more than one Content-Length header, the last one wins.
    for (const auto& line : lines)
        if (line.startsWithIgnoreCase("Content-Length:"))
            bodyBytes = line.fromFirstOccurrenceOf(":", false, false).trim().getIntValue();

    // The body is read and thrown away; reading stops early if the peer closes.
    for (char c; bodyBytes > 0 && connection.read(&c, 1, true) == 1;)
        --bodyBytes;

    Behaviour current;
    {
        const juce::ScopedLock sl(lock);
        // The request line splits on spaces into method and path.
        const auto words = juce::StringArray::fromTokens(lines[0], " ", {});
        received.push_back({words[0], words[1]});
        // The behaviour is copied under the lock, so a setBehaviour call from the test thread
        // cannot swap it mid-answer.
        current = behaviour;
    }
    requestCount.fetch_add(1);
    // requestArrived is a manual-reset event, so once a request has come, every later
    // waitForRequest returns true at once.
    requestArrived.signal();

    current(connection, released);
    connection.close();
}

LocalHttpServer::Behaviour LocalHttpServer::answer(int status, const juce::String& body)
{
    return answerBytes(status, juce::MemoryBlock(body.toRawUTF8(), body.getNumBytesAsUTF8()));
}

LocalHttpServer::Behaviour LocalHttpServer::answerBytes(int status, const juce::MemoryBlock& body)
{
    return [status, body](juce::StreamingSocket& connection, const std::atomic<bool>&)
    {
        // Content-Type is always text/xml here, whatever the body holds.
        writeText(connection, statusLine(status) + "Content-Type: text/xml\r\nContent-Length: " +
                                  juce::String(body.getSize()) + "\r\nConnection: close\r\n\r\n");
        writeAll(connection, body.getData(), body.getSize());
    };
}

LocalHttpServer::Behaviour LocalHttpServer::trickleHeaders()
{
    return [](juce::StreamingSocket& connection, const std::atomic<bool>& stopping)
    {
        writeText(connection, statusLine(200));
        // The sleep comes before each header, so headers follow the status line at 20 ms
        // intervals; a failed write ends the behaviour.
        for (int i = 0; pause(stopping); ++i)
            if (!writeText(connection,
                           "X-Padding-" + juce::String(i) + ": " + juce::String::repeatedString("x", 40) + "\r\n"))
                return;
    };
}

LocalHttpServer::Behaviour LocalHttpServer::trickleBody(int bodyBytes)
{
    return [bodyBytes](juce::StreamingSocket& connection, const std::atomic<bool>& stopping)
    {
        writeText(connection, statusLine(200) + "Content-Length: " + juce::String(bodyBytes) + "\r\n\r\n");
        const juce::String piece = "<!-- slow -->";
        // Sends 13-byte pieces only while the next piece would stay below bodyBytes. For 100
        // bytes, that is at most seven pieces (91 bytes), so the announced length is never
        // reached.
        for (int sent = 0; sent + piece.length() < bodyBytes && pause(stopping); sent += piece.length())
            if (!writeText(connection, piece))
                return;
    };
}

LocalHttpServer::Behaviour LocalHttpServer::cutShort(const juce::String& body, int announcedBytes)
{
    return [body, announcedBytes](juce::StreamingSocket& connection, const std::atomic<bool>&)
    {
        // serve closes the connection after this returns, leaving the body shorter than
        // announcedBytes.
        writeText(connection, statusLine(200) + "Content-Length: " + juce::String(announcedBytes) +
                                  "\r\nConnection: close\r\n\r\n" + body);
    };
}

LocalHttpServer::Behaviour LocalHttpServer::holdThenAnswer(int status, const juce::String& body)
{
    return [status, body](juce::StreamingSocket& connection, const std::atomic<bool>& stopping)
    {
        // Waits in 20 ms steps until the server is released or stopped.
        while (pause(stopping))
        {
        }
        answer(status, body)(connection, stopping);
    };
}
} // namespace kav41test
