#pragma once

#include "processor/GlobalSettings.h"

#include <JuceHeader.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace orvane
{
// One notice of the notifications panel.
struct NotificationItem
{
    juce::String title;
    juce::String text;
    juce::String link; // empty or "#": none
    juce::String type; // chooses the panel's icon
};

using NotificationItems = std::vector<NotificationItem>;

// Keeps the product's notifications: downloads a small XML document from the maker's service on a thread of its own
// ("VantreoPN"), keeps the last good answer in a cache file, and publishes the notices it yields (a newer version)
// for the editor, with a "new" flag for the bell's badge.
//
// A download runs only while the maker-wide switch "VT-pn1" is on and the cache is missing or older than 36 hours; a
// younger cache is shown without asking the service. Only an HTTP 200 answer of at most 64 KB, complete within the
// transfer time limit, whose document has the notifications root tag, replaces the cache; anything else keeps it.
//
// Lists are published whole and never changed or freed while the fetcher lives, so a reader may keep using the list
// it got. The destructor cancels a transfer in flight and waits a bounded time for the thread; a thread still
// blocked in the network after that keeps the state it needs alive by itself and drops its result. The thread and its
// watchdog are module threads (ModuleThreads.h): the module's exit cancels the transfer and joins them.
class PluginNotifications
{
public:
    static constexpr const char* kThreadName = "VantreoPN";
    static constexpr const char* kSwitchKey = "VT-pn1";
    static constexpr const char* kRunningVersion = JucePlugin_VersionString;
    static constexpr const char* kRootTag = "VantreoNotifyNews";
    static constexpr const char* kLatestVersionAttribute = "version";
    static constexpr const char* kNoticeTypeAttribute = "typ";
    static constexpr const char* kNewMarker = "unread"; // in the notice type: the badge lights up
    static constexpr double kCacheHours = 36.0;
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kMaxRedirects = 5;
    static constexpr int kMaxAnswerBytes = 64 * 1024;
    static constexpr int kTransferTimeoutMs = 10000; // the whole answer, from the request on
    static constexpr int kStopTimeoutMs = 2000;

    explicit PluginNotifications(const juce::String& productId);
    ~PluginNotifications();

    // Called once by the processor's constructor, on the message thread; never waits on the network. Publishes an
    // empty list, then (switch on) shows a young cache at once, or starts a download when the cache is missing or
    // old. Does nothing while a download runs.
    void checkForNotifications();
    // Publishes the notices of the cache file (none for a missing or foreign document) and sets the new flag.
    void parseNotificationDocument();

    int getNumNotifications() const;
    // The list published last; it stays valid and unchanged while the fetcher lives.
    const NotificationItems& getCurrentList() const;
    bool isNew() const noexcept;
    void clearNew() noexcept;

    bool isFetching() const noexcept;
    // True when no download runs (any more) within the time.
    bool waitForFetchToEnd(int timeoutMs) const;

    juce::File getCacheFile() const;

    // What a notifications document yields; nothing when the text is not one (no XML, or another root tag).
    struct Notices
    {
        NotificationItems items;
        bool isNew = false;
    };
    static std::optional<Notices> parseDocument(const juce::String& text);
    // Dotted versions compared part by part as decimal integers, the shorter padded with zeros.
    static bool isNewerVersion(const juce::String& latest, const juce::String& running);

    // The service's base address: the product's own (HTTPS), or the one a test put in its place. Replacing it is
    // for tests, which point it at a server on this machine; an empty text restores the product's. Only HTTPS, or
    // plain HTTP to the loopback host, is accepted (false, nothing changed, otherwise).
    static juce::String getServiceBaseAddress();
    static bool setServiceBaseAddress(const juce::String& address);
    static bool isAllowedServiceAddress(const juce::String& address);
    juce::String getRequestAddress() const;

    // The maker's account page the version notice links to.
    static juce::String getAccountPageAddress();

private:
    struct Shared;
    struct Transfer;

    static void fetch(std::shared_ptr<Shared> shared, juce::String address, juce::File cacheFile);
    static std::optional<juce::String> download(Shared& shared, const juce::String& address);

    const juce::String productId;
    GlobalSettings settings;
    std::shared_ptr<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginNotifications)
};
} // namespace orvane
