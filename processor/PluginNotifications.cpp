#include "processor/PluginNotifications.h"

#include "processor/ModuleThreads.h"
#include "processor/TextScrambler.h"

#include <cstring>

namespace orvane
{
namespace
{
// The service's base address is kept only in scrambled form.
const char* const kHiddenServiceAddress = "e-c6ZG7E5k5uFgVtF24W8sJtV77tklDyE5GuEQV2Slwz55JzLQVHE2DE65FmM80HE2D";
const char* const kServiceAddressKey = "QXRNVT";
const char* const kDocumentExtension = ".vtn";
const char* const kAccountPage = "https://www.vantreo.com/account/?source=plugin-notifications";
const char* const kTitlePrefix = "New Version Available: v.";
const char* const kNoticeText = "Log in to your account to download the new version.";
const char* const kWatchdogThreadName = "VantreoPNWatch";
const char* const kCacheLineEnding = "\r\n";
constexpr int kHttpOk = 200;
constexpr int kReadChunkBytes = 4096;
constexpr int kWatchdogSliceMs = 50;                        // how often the watchdog looks for a stop request
constexpr juce::int64 kVersionPartLimit = 1000000000000000; // keeps absurd parts from overflowing

juce::CriticalSection& serviceAddressLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::String& serviceAddressOverride()
{
    static juce::String address;
    return address;
}

// Leading digits after optional white space and sign; anything else reads as 0.
juce::int64 versionPartValue(const juce::String& part)
{
    auto p = part.getCharPointer();
    while (p.isWhitespace())
        ++p;

    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    juce::int64 value = 0;
    for (; p.isDigit() && value < kVersionPartLimit; ++p)
        value = value * 10 + (*p - '0');

    return negative ? -value : value;
}
} // namespace

// A transfer in flight, shared by the fetch thread, its watchdog and the destructor, each of which may cancel it.
struct PluginNotifications::Transfer
{
    // The stream is reachable for cancelling only while attached; false when the transfer was cancelled already.
    bool attach(juce::WebInputStream& stream)
    {
        const juce::ScopedLock sl(lock);
        current = &stream;
        return !cancelled;
    }

    void detach()
    {
        {
            const juce::ScopedLock sl(lock);
            current = nullptr;
        }
        ended.signal();
    }

    void cancel()
    {
        const juce::ScopedLock sl(lock);
        cancelled = true;
        if (current != nullptr)
            current->cancel();
    }

    bool wasCancelled() const
    {
        const juce::ScopedLock sl(lock);
        return cancelled;
    }

    juce::CriticalSection lock;
    juce::WebInputStream* current = nullptr;
    bool cancelled = false;
    juce::WaitableEvent ended{true};
};

// Everything the fetch thread touches, so that it can outlive the fetcher.
struct PluginNotifications::Shared
{
    Shared() { fetchEnded.signal(); }

    void publish(NotificationItems items)
    {
        auto list = std::make_unique<const NotificationItems>(std::move(items));
        const juce::ScopedLock sl(lock);
        currentList = list.get();
        publishedLists.push_back(std::move(list));
    }

    void publish(const Notices& notices)
    {
        newFlag.store(notices.isNew);
        publish(notices.items);
    }

    std::shared_ptr<Transfer> beginTransfer()
    {
        const juce::ScopedLock sl(lock);
        if (exitRequested.load())
            return nullptr;
        transfer = std::make_shared<Transfer>();
        return transfer;
    }

    void requestExit()
    {
        exitRequested.store(true);
        const juce::ScopedLock sl(lock);
        if (transfer != nullptr)
            transfer->cancel();
    }

    juce::CriticalSection lock; // publishedLists, currentList, transfer
    std::vector<std::unique_ptr<const NotificationItems>> publishedLists;
    const NotificationItems* currentList = nullptr;
    std::shared_ptr<Transfer> transfer;

    std::atomic<bool> newFlag{false};
    std::atomic<bool> exitRequested{false};
    std::atomic<bool> fetching{false};
    juce::WaitableEvent fetchEnded{true};
};

PluginNotifications::PluginNotifications(const juce::String& productIdToUse)
    : productId(productIdToUse)
    , shared(std::make_shared<Shared>())
{
    shared->publish(NotificationItems());
}

PluginNotifications::~PluginNotifications()
{
    shared->requestExit();
    shared->fetchEnded.wait(kStopTimeoutMs);
}

juce::File PluginNotifications::getCacheFile() const
{
    return juce::File(settings.getNotificationsCacheFile());
}

void PluginNotifications::checkForNotifications()
{
    if (isFetching())
        return;

    shared->publish(NotificationItems());

    settings.loadMakerXml(true);
    settings.loadProductXml(true);
    if (!settings.getMakerBool(kSwitchKey, true))
        return;

    // Every download attempt marks the cache as young, so the next instances wait out the cache time whether the
    // attempt succeeds or not; a failed attempt keeps what the cache held.
    const auto cacheFile = getCacheFile();
    if (cacheFile.existsAsFile())
    {
        const auto now = juce::Time::getCurrentTime();
        if ((now - cacheFile.getLastModificationTime()).inHours() <= kCacheHours)
        {
            parseNotificationDocument();
            return;
        }

        cacheFile.setLastModificationTime(now);
    }
    else
    {
        cacheFile.create();
    }

    shared->fetching.store(true);
    shared->fetchEnded.reset();
    if (!moduleThreads::launch(kThreadName, [state = shared, address = getRequestAddress(), cacheFile]
                               { fetch(state, address, cacheFile); }))
    {
        shared->fetching.store(false);
        shared->fetchEnded.signal();
    }
}

void PluginNotifications::fetch(std::shared_ptr<Shared> shared, juce::String address, juce::File cacheFile)
{
    if (const auto answer = download(*shared, address); answer && !shared->exitRequested.load())
    {
        if (const auto notices = parseDocument(*answer))
        {
            cacheFile.replaceWithText(*answer, false, false, kCacheLineEnding);
            if (!shared->exitRequested.load())
                shared->publish(*notices);
        }
    }

    shared->fetching.store(false);
    shared->fetchEnded.signal();
}

std::optional<juce::String> PluginNotifications::download(Shared& shared, const juce::String& address)
{
    if (!isAllowedServiceAddress(address))
        return std::nullopt;

    const auto transfer = shared.beginTransfer();
    if (transfer == nullptr)
        return std::nullopt;

    // The watchdog bounds the whole transfer: JUCE's connect and read have no overall time limit of their own. It also
    // cancels the transfer when the module's threads are asked to stop. Without it no request goes out: nothing could
    // end one that hangs.
    const auto watch = [transfer]
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)kTransferTimeoutMs;
        while (!transfer->ended.wait(kWatchdogSliceMs))
        {
            if (moduleThreads::stopRequested() || juce::Time::getMillisecondCounter() >= deadline)
            {
                transfer->cancel();
                return;
            }
        }
    };
    if (!moduleThreads::launch(kWatchdogThreadName, watch))
        return std::nullopt;

    // Aborts the request as soon as the fetcher is going away (JUCE asks while it sends the request).
    struct ExitListener : juce::WebInputStream::Listener
    {
        explicit ExitListener(const std::atomic<bool>& exit)
            : exitRequested(exit)
        {
        }
        bool postDataSendProgress(juce::WebInputStream&, int, int) override { return !exitRequested.load(); }
        const std::atomic<bool>& exitRequested;
    } listener(shared.exitRequested);

    juce::MemoryBlock answer;
    juce::int64 expectedBytes = -1;
    {
        // Parameters go in the POST body (there are none).
        juce::WebInputStream stream(juce::URL(address), true);
        stream.withConnectionTimeout(kConnectTimeoutMs).withNumRedirectsToFollow(kMaxRedirects);

        // Detached (no longer cancellable from outside) before the stream goes.
        const struct Detach
        {
            ~Detach() { transfer.detach(); }
            Transfer& transfer;
        } detach{*transfer};

        if (!transfer->attach(stream) || !stream.connect(&listener) || stream.getStatusCode() != kHttpOk)
            return std::nullopt;

        expectedBytes = stream.getTotalLength();
        if (expectedBytes > kMaxAnswerBytes)
            return std::nullopt;

        char chunk[kReadChunkBytes];
        for (int numRead; (numRead = stream.read(chunk, sizeof(chunk))) > 0;)
        {
            if (answer.getSize() + static_cast<size_t>(numRead) > static_cast<size_t>(kMaxAnswerBytes))
                return std::nullopt;
            answer.append(chunk, static_cast<size_t>(numRead));
        }
    }

    // Cancelled (time limit or exit), or cut short: a partial answer is no answer.
    if (transfer->wasCancelled() || (expectedBytes >= 0 && static_cast<juce::int64>(answer.getSize()) != expectedBytes))
        return std::nullopt;

    const auto* bytes = static_cast<const char*>(answer.getData());
    const auto length = static_cast<int>(strnlen(bytes, answer.getSize())); // text ends at its first zero byte
    if (!juce::CharPointer_UTF8::isValidString(bytes, length))
        return std::nullopt;

    return juce::String::fromUTF8(bytes, length);
}

void PluginNotifications::parseNotificationDocument()
{
    const auto notices = parseDocument(getCacheFile().loadFileAsString());
    shared->publish(notices ? *notices : Notices());
}

std::optional<PluginNotifications::Notices> PluginNotifications::parseDocument(const juce::String& text)
{
    // JUCE's parser returns what it could read of a cut-off document, so the document must also end where its root
    // does: with the root's end tag, or the root's own "/>".
    juce::XmlDocument parser(text);
    const auto root = parser.getDocumentElement();
    if (root == nullptr || parser.getLastParseError().isNotEmpty() || !root->hasTagName(kRootTag))
        return std::nullopt;

    const auto ending = text.trimEnd();
    if (!ending.endsWith(juce::String("</") + kRootTag + ">") &&
        !(ending.endsWith("/>") && root->getNumChildElements() == 0 && root->getAllSubText().isEmpty()))
        return std::nullopt;

    const auto latest = root->getStringAttribute(kLatestVersionAttribute);
    const auto type = root->getStringAttribute(kNoticeTypeAttribute);

    Notices notices;
    if (isNewerVersion(latest, kRunningVersion))
    {
        notices.items.push_back({kTitlePrefix + latest, kNoticeText, kAccountPage, type});
        notices.isNew = type.contains(kNewMarker);
    }
    return notices;
}

bool PluginNotifications::isNewerVersion(const juce::String& latest, const juce::String& running)
{
    if (latest.isEmpty())
        return false;

    auto latestParts = juce::StringArray::fromTokens(latest, ".", {});
    auto runningParts = juce::StringArray::fromTokens(running, ".", {});
    while (latestParts.size() < runningParts.size())
        latestParts.add("0");
    while (runningParts.size() < latestParts.size())
        runningParts.add("0");

    for (int i = 0; i < latestParts.size(); ++i)
    {
        const auto a = versionPartValue(latestParts[i]), b = versionPartValue(runningParts[i]);
        if (a != b)
            return a > b;
    }
    return false;
}

int PluginNotifications::getNumNotifications() const
{
    return static_cast<int>(getCurrentList().size());
}

const NotificationItems& PluginNotifications::getCurrentList() const
{
    const juce::ScopedLock sl(shared->lock);
    return *shared->currentList;
}

bool PluginNotifications::isNew() const noexcept
{
    return shared->newFlag.load();
}

void PluginNotifications::clearNew() noexcept
{
    shared->newFlag.store(false);
}

bool PluginNotifications::isFetching() const noexcept
{
    return shared->fetching.load();
}

bool PluginNotifications::waitForFetchToEnd(int timeoutMs) const
{
    return shared->fetchEnded.wait(timeoutMs);
}

juce::String PluginNotifications::getServiceBaseAddress()
{
    {
        const juce::ScopedLock sl(serviceAddressLock());
        if (serviceAddressOverride().isNotEmpty())
            return serviceAddressOverride();
    }

    static const juce::String productAddress =
        TextScrambler(kServiceAddressKey).transform(kHiddenServiceAddress, true).value_or(juce::String());
    return productAddress;
}

bool PluginNotifications::setServiceBaseAddress(const juce::String& address)
{
    if (address.isNotEmpty() && !isAllowedServiceAddress(address))
        return false;

    const juce::ScopedLock sl(serviceAddressLock());
    serviceAddressOverride() = address;
    return true;
}

bool PluginNotifications::isAllowedServiceAddress(const juce::String& address)
{
    for (auto p = address.getCharPointer(); !p.isEmpty(); ++p)
        if (*p <= ' ' || *p == '\\' || *p == 0x7f)
            return false;

    const int schemeEnd = address.indexOf("://");
    if (schemeEnd <= 0)
        return false;

    const auto scheme = address.substring(0, schemeEnd).toLowerCase();
    const auto rest = address.substring(schemeEnd + 3);
    const int authorityEnd = rest.indexOfAnyOf("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring(0, authorityEnd);

    // No user part: "http://127.0.0.1@example.org/" goes to example.org.
    if (authority.isEmpty() || authority.containsChar('@'))
        return false;

    const int hostEnd = authority.startsWithChar('[') ? authority.indexOfChar(']') + 1 : authority.indexOfChar(':');
    const auto host = (hostEnd < 0 ? authority : authority.substring(0, hostEnd)).toLowerCase();
    const auto port = hostEnd < 0 ? juce::String() : authority.substring(hostEnd);

    if (host.isEmpty() || host == "[" ||
        (port.isNotEmpty() &&
         (port.length() < 2 || !port.startsWithChar(':') || !port.substring(1).containsOnly("0123456789"))))
        return false;

    if (scheme == "https")
        return true;

    return scheme == "http" && (host == "127.0.0.1" || host == "localhost" || host == "[::1]");
}

juce::String PluginNotifications::getRequestAddress() const
{
    return getServiceBaseAddress() + productId + kDocumentExtension;
}

juce::String PluginNotifications::getAccountPageAddress()
{
    return kAccountPage;
}
} // namespace orvane
