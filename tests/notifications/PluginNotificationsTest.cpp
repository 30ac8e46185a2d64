/*
 * Tests the notification fetcher at three levels: its static version comparison and document
 * parsing, its check on service addresses, and whole fetches against a local HTTP server inside a
 * temporary data folder. The fixture points the shared service address at that server and restores
 * it afterwards. The age of the cache file decides what a check does: a young cache is shown at
 * once, while an old or missing one starts a background download. Tests either wait for that
 * download with waitForFetchToEnd or stall it on purpose to prove that it can be cancelled, timed
 * out or refused.
 */
#include "processor/PluginNotifications.h"
#include "LocalHttpServer.h"
#include "processor/ModuleThreads.h"
#include "support/ProcessMemory.h"
#include "support/TempDataHome.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
using orvane::PluginNotifications;

// Only a ceiling: it limits how long a fetch that hangs can stall a test, so a large value costs
// nothing when the fetch ends normally.
constexpr int kFetchWaitMs = 20000;
// Serves both waitForFetchToEnd and moduleThreads::joinAll in the refusal and cancel tests; being
// far shorter than any stalled transfer, passing within it shows that no request was left hanging.
constexpr int kPromptEndMs = 2000; // a fetch that cannot start ends at once
// Must equal the name the fetcher's watchdog thread is launched under, or ScopedLaunchRefusal in
// the last test would refuse nothing.
const char* const kWatchdogThreadName = "VantreoPNWatch";
// Becomes the request path: getRequestAddress appends the id and ".vtn" to the base address, so
// requests go to "/TEST01.vtn".
const char* const kProductId = "TEST01";

// Builds a notifications document with the given version and type attributes, with extra placed
// inside the root element. For example, document("1.2") has version "1.2", typ "update" and ends
// in the closing tag plus "\n"; dropping its last 8 characters cuts into that closing tag.
juce::String document(const juce::String& version, const juce::String& type = "update", const juce::String& extra = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VantreoNotifyNews version=\"" + version + "\" typ=\"" + type +
           "\">" + extra + "</VantreoNotifyNews>\n";
}

// Points the fetcher at a server of the test's own for the fixture's lifetime.
class NotificationsFetcher : public ::testing::Test
{
protected:
    // The old address is saved first so TearDown can put it back; the ASSERT stops the test if the
    // server's loopback http address is refused.
    void SetUp() override
    {
        previousAddress = PluginNotifications::getServiceBaseAddress();
        ASSERT_TRUE(PluginNotifications::setServiceBaseAddress(server.baseAddress()));
    }

    // The base address is static and shared by every test, so it is restored here even after a
    // failed test.
    void TearDown() override { PluginNotifications::setServiceBaseAddress(previousAddress); }

    juce::File cacheFile() const { return home.dataFolder().getChildFile("Temp/News/KAV-41.vtn"); }

    // Back-dates the cache's modification time by ageHours. The tests treat up to 35.9 h as young
    // and 36.5 h as old, so 40 h is used to force a fetch.
    void writeCache(const juce::String& text, double ageHours)
    {
        cacheFile().getParentDirectory().createDirectory();
        // A null line-ending argument writes the text unchanged, with "\n" kept; the later
        // comparisons of loadFileAsString against the written document rely on that, whereas the
        // "\r\n" default would break them.
        cacheFile().replaceWithText(text, false, false, nullptr);
        cacheFile().setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::hours(ageHours));
    }

    // Writes the global settings file with the notifications switch set to 1 or 0, which the
    // fetcher reads when it checks.
    void switchNotifications(bool on)
    {
        auto file = home.dataFolder().getChildFile("Settings/Vantreo.vts");
        file.getParentDirectory().createDirectory();
        file.replaceWithText("<VANTREO_GLOBAL_SETTINGS VT-pn1=\"" + juce::String(on ? 1 : 0) + "\"/>");
    }

    // Runs one check and waits for its download, if any, to end.
    void checkAndWait(PluginNotifications& fetcher)
    {
        // checkForNotifications returns at once; any download runs on its own thread, so the wait
        // is what makes the later assertions see its result.
        fetcher.checkForNotifications();
        ASSERT_TRUE(fetcher.waitForFetchToEnd(kFetchWaitMs));
    }

    // Declared before server, so the server is destroyed first and the data folder outlives
    // anything it still serves.
    kav41test::TempDataHome home;
    kav41test::LocalHttpServer server;
    juce::String previousAddress;
};

TEST(NotificationsVersions, NewerVersionsGiveOneNotice)
{
    struct Case
    {
        const char* latest;
        bool newer;
    };
    const Case cases[] = {
        {"1.1.0", false},
        {"1.0.9", false},
        {"1.1.1", true},
        {"1.2", true},
        {"2", true},
        {"1.1.0.1", true},
        {"1.1", false},
        {"1.1.0.0", false},
        {"", false},
        {"0.9.9.9", false},
        {"1.10.0", true},
        {"10", true},
        {" 1.2", true},
        {"1.1.x", false},
        {"1.1.1beta", true},
        {"1.-1", false},
        {"+2", true},
        {"garbage", false},
        {"99999999999999999999999999.0", true},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ(PluginNotifications::isNewerVersion(c.latest, "1.1.0"), c.newer) << c.latest;

        // The same version in a document must give exactly one notice when it is newer and an
        // empty list otherwise.
        const auto notices = PluginNotifications::parseDocument(document(c.latest));
        ASSERT_TRUE(notices.has_value()) << c.latest;
        ASSERT_EQ(notices->items.size(), c.newer ? 1u : 0u) << c.latest;
        if (c.newer)
        {
            const auto& item = notices->items.front();
            // The title is a fixed prefix plus the version text as given, so "1.2" gives "New
            // Version Available: v.1.2".
            EXPECT_EQ(item.title, juce::String("New Version Available: v.") + c.latest);
            EXPECT_EQ(item.text, "Log in to your account to download the new version.");
            EXPECT_EQ(item.link, PluginNotifications::getAccountPageAddress());
            EXPECT_EQ(item.type, "update");
        }
    }
    // The whole table above assumes this running version, so changing it means redoing the
    // expected results.
    EXPECT_STREQ(PluginNotifications::kRunningVersion, "1.1.0");
}

TEST(NotificationsVersions, DocumentsOfAnotherKindYieldNothingAndTheMarkerLightsTheBadge)
{
    // Anything that is not one complete root element of the right name gives no value at all,
    // while a self-closing root followed by CR LF is accepted.
    EXPECT_FALSE(PluginNotifications::parseDocument("").has_value());
    EXPECT_FALSE(PluginNotifications::parseDocument("<html><body>Not found</body></html>").has_value());
    EXPECT_FALSE(PluginNotifications::parseDocument("<VantreoNotifyNews version=\"2\"").has_value());
    EXPECT_FALSE(PluginNotifications::parseDocument("<VantreoNotifyNews version=\"2\"><a>").has_value());
    EXPECT_FALSE(PluginNotifications::parseDocument(document("2").dropLastCharacters(8)).has_value());
    EXPECT_FALSE(PluginNotifications::parseDocument("<VantreoNotifyNews version=\"2\"><a/>").has_value());
    EXPECT_FALSE(PluginNotifications::parseDocument("<VantreoNotifyNews version=\"2\"/").has_value());
    EXPECT_EQ(PluginNotifications::parseDocument("<VantreoNotifyNews version=\"2\"/>\r\n")->items.size(), 1u);
    EXPECT_FALSE(PluginNotifications::parseDocument("version=2").has_value());

    // A right root element without a version is still a document: it parses, but yields no notice
    // and no badge.
    const auto noVersion = PluginNotifications::parseDocument("<VantreoNotifyNews typ=\"update unread\"/>");
    ASSERT_TRUE(noVersion.has_value());
    EXPECT_TRUE(noVersion->items.empty());
    EXPECT_FALSE(noVersion->isNew);

    // The badge needs both the exact, case-sensitive word "unread" in the type and a newer
    // version; "1.0" with "unread" stays unlit.
    EXPECT_TRUE(PluginNotifications::parseDocument(document("2", "update unread"))->isNew);
    EXPECT_FALSE(PluginNotifications::parseDocument(document("2", "update Unread"))->isNew); // case-sensitive
    EXPECT_FALSE(PluginNotifications::parseDocument(document("1.0", "update unread"))->isNew);
}

TEST(NotificationsAddress, OnlyHttpsOrLoopbackHttpIsAccepted)
{
    struct Case
    {
        const char* address;
        bool allowed;
    };
    // https is accepted for any host without user info. Plain http is accepted only for loopback
    // hosts, compared case-insensitively, and a port, when given, must be non-empty digits. User
    // info, look-alike hosts, spaces, CR LF, other schemes and addresses without a scheme are all
    // refused.
    const Case cases[] = {
        {"https://news.example.org/notes/", true},
        {"https://news.example.org:8443/", true},
        {"http://127.0.0.1:8080/", true},
        {"HTTP://LOCALHOST/", true},
        {"http://[::1]:9000/x/", true},
        {"http://example.org/", false},
        {"http://127.0.0.1@example.org/", false},
        {"https://user@example.org/", false},
        {"http://127.0.0.1.example.org/", false},
        {"http://localhost:80x/", false},
        {"http://127.0.0.1:/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"https:///path", false},
        {"https://exa mple.org/", false},
        {"https://example.org/\r\nHost: x", false},
        {"//example.org/", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PluginNotifications::isAllowedServiceAddress(c.address), c.allowed) << c.address;

    const auto before = PluginNotifications::getServiceBaseAddress();
    // A refused address is not stored: the earlier one stays in force.
    EXPECT_FALSE(PluginNotifications::setServiceBaseAddress("http://example.org/"));
    EXPECT_EQ(PluginNotifications::getServiceBaseAddress(), before);
}

TEST(NotificationsAddress, TheProductAddressIsHttpsAndNamesTheProductDocument)
{
    const auto before = PluginNotifications::getServiceBaseAddress();
    // An empty address resets the base to the built-in default, which the lines below check.
    ASSERT_TRUE(PluginNotifications::setServiceBaseAddress({}));

    const auto base = PluginNotifications::getServiceBaseAddress();
    EXPECT_EQ(base, "https://news.vantreo.com/notifications/plug-ins/");
    EXPECT_TRUE(PluginNotifications::isAllowedServiceAddress(base));

    kav41test::TempDataHome home;
    PluginNotifications fetcher("KAV041");
    EXPECT_EQ(fetcher.getRequestAddress(), base + "KAV041.vtn");

    // Restores the fixture-free test's own saved address, since the base is shared.
    PluginNotifications::setServiceBaseAddress(before);
}

TEST_F(NotificationsFetcher, WithoutACacheOneDownloadFillsCacheAndList)
{
    // With no cache file present, the first check has to download.
    const auto answer = document("1.2.0", "update unread", "\n  <note/>\n");
    server.setBehaviour(kav41test::LocalHttpServer::answer(200, answer));

    PluginNotifications fetcher(kProductId);
    EXPECT_EQ(fetcher.getNumNotifications(), 0);
    checkAndWait(fetcher);

    ASSERT_EQ(server.numRequests(), 1);
    // The request is a POST for the product's document under the server's base path.
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_EQ(server.requests()[0].path, "/TEST01.vtn");

    ASSERT_EQ(fetcher.getNumNotifications(), 1);
    EXPECT_EQ(fetcher.getCurrentList()[0].title, "New Version Available: v.1.2.0");
    // The type attribute is kept verbatim, marker word included.
    EXPECT_EQ(fetcher.getCurrentList()[0].type, "update unread");
    EXPECT_TRUE(fetcher.isNew());
    fetcher.clearNew();
    EXPECT_FALSE(fetcher.isNew());

    // The answer as received, with CR LF line endings, UTF-8 without byte-order mark.
    juce::MemoryBlock cached;
    ASSERT_TRUE(cacheFile().loadFileAsData(cached));
    // The stored file is the answer with "\n" turned into CR LF, and its first byte is not the
    // UTF-8 byte-order-mark byte.
    EXPECT_EQ(cached.toString(), answer.replace("\n", "\r\n"));
    EXPECT_NE(static_cast<unsigned char>(cached[0]), 0xef);
}

// An answer replaces the cache only when it is a 200 answer with a notifications document, whole, within 64 KB.
TEST_F(NotificationsFetcher, AnythingButAGoodAnswerKeepsTheOldCache)
{
    const auto oldCache = document("1.5");
    juce::MemoryBlock oversized;
    {
        // The comment padding pushes an otherwise valid, newer document past 64 KB, so only its
        // size can reject it.
        const auto big = document("9.0", "update", "<!--" + juce::String::repeatedString("p", 64 * 1024) + "-->");
        oversized.append(big.toRawUTF8(), big.getNumBytesAsUTF8());
    }
    // A byte above 0x7f on its own is not valid UTF-8, so this answer fails the encoding check.
    const unsigned char latin1[] = {'<', 'V', 'a', 'n', 't', 'r', 'e', 'o', 0xfc, '/', '>'};

    using Server = kav41test::LocalHttpServer;
    struct Case
    {
        const char* name;
        Server::Behaviour behaviour;
    };
    const Case cases[] = {
        {"404 with a notifications document", Server::answer(404, document("9.0"))},
        {"500 error page", Server::answer(500, "<html><body><h1>Internal Server Error</h1></body></html>")},
        {"200 HTML error page", Server::answer(200, "<html><head><title>Error</title></head><body/></html>")},
        {"200 HTML page without the word", Server::answer(200, "<html><body>Maintenance</body></html>")},
        {"200 plain text", Server::answer(200, "version=9.0")},
        {"200 another root tag", Server::answer(200, "<OtherNews version=\"9.0\"/>")},
        {"200 empty", Server::answer(200, {})},
        {"200 over 64 KB", Server::answerBytes(200, oversized)},
        {"200 cut short", Server::cutShort(document("9.0").substring(0, 30), 200)},
        {"200 not UTF-8", Server::answerBytes(200, juce::MemoryBlock(latin1, sizeof(latin1)))},
        {"302 elsewhere", Server::answer(302, {})},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Rewritten each round, since a round that replaced the cache would make the next one
        // start from a young cache and send no request.
        writeCache(oldCache, 40.0); // old enough to fetch
        server.setBehaviour(c.behaviour);
        // The server counts requests across all rounds, so each round checks its own increase.
        const int requestsBefore = server.numRequests();

        PluginNotifications fetcher(kProductId);
        checkAndWait(fetcher);

        EXPECT_EQ(server.numRequests(), requestsBefore + 1);
        EXPECT_EQ(cacheFile().loadFileAsString(), oldCache);
        // A rejected answer shows nothing: the old cache is not shown either.
        EXPECT_EQ(fetcher.getNumNotifications(), 0);
        EXPECT_FALSE(fetcher.isNew());
    }
}

TEST_F(NotificationsFetcher, AGoodAnswerMentioningErrorIsAccepted)
{
    writeCache(document("1.5"), 40.0);
    // Unlike the "200 HTML error page" case, a real document whose type and content mention an
    // error is stored and shown.
    const auto answer = document("1.3", "ERROR-fix unread", "<!-- fixes the error of 1.2 -->");
    server.setBehaviour(kav41test::LocalHttpServer::answer(200, answer));

    PluginNotifications fetcher(kProductId);
    checkAndWait(fetcher);

    EXPECT_EQ(cacheFile().loadFileAsString(), answer.replace("\n", "\r\n"));
    ASSERT_EQ(fetcher.getNumNotifications(), 1);
    EXPECT_EQ(fetcher.getCurrentList()[0].type, "ERROR-fix unread");
}

TEST_F(NotificationsFetcher, AYoungCacheIsShownAtOnceWithoutARequest)
{
    // Every age stays below the 36 h limit seen in the other tests.
    for (double ageHours : {0.0, 10.0, 35.9})
    {
        SCOPED_TRACE(ageHours);
        writeCache(document("2.0", "update unread"), ageHours);

        PluginNotifications fetcher(kProductId);
        fetcher.checkForNotifications();

        // No fetch starts, so the notice is published synchronously inside checkForNotifications.
        EXPECT_FALSE(fetcher.isFetching());
        ASSERT_EQ(fetcher.getNumNotifications(), 1);
        EXPECT_EQ(fetcher.getCurrentList()[0].title, "New Version Available: v.2.0");
        EXPECT_TRUE(fetcher.isNew());
    }
    EXPECT_EQ(server.numRequests(), 0);
}

TEST_F(NotificationsFetcher, AnOldCacheIsReplacedByOneDownload)
{
    writeCache(document("2.0"), 36.5);
    server.setBehaviour(kav41test::LocalHttpServer::answer(200, document("3.0")));

    PluginNotifications fetcher(kProductId);
    fetcher.checkForNotifications();
    EXPECT_EQ(fetcher.getNumNotifications(), 0); // an old cache is not shown while it is replaced
    ASSERT_TRUE(fetcher.waitForFetchToEnd(kFetchWaitMs));

    EXPECT_EQ(server.numRequests(), 1);
    ASSERT_EQ(fetcher.getNumNotifications(), 1);
    EXPECT_EQ(fetcher.getCurrentList()[0].title, "New Version Available: v.3.0");

    // The cache is young now: the next instance asks nobody.
    PluginNotifications next(kProductId);
    next.checkForNotifications();
    EXPECT_FALSE(next.isFetching());
    EXPECT_EQ(next.getNumNotifications(), 1);
    EXPECT_EQ(server.numRequests(), 1);
}

TEST_F(NotificationsFetcher, AFailedFirstDownloadLeavesAYoungEmptyCache)
{
    // A 503 answer fails the download, and no earlier cache exists.
    server.setBehaviour(kav41test::LocalHttpServer::answer(503, {}));

    PluginNotifications fetcher(kProductId);
    checkAndWait(fetcher);
    EXPECT_EQ(server.numRequests(), 1);
    // The failed download leaves an empty file whose fresh time makes it young, so the next
    // instance shows nothing and sends nothing.
    ASSERT_TRUE(cacheFile().existsAsFile());
    EXPECT_EQ(cacheFile().getSize(), 0);

    PluginNotifications next(kProductId);
    next.checkForNotifications();
    EXPECT_FALSE(next.isFetching());
    EXPECT_EQ(next.getNumNotifications(), 0);
    EXPECT_EQ(server.numRequests(), 1);
}

// A failed attempt on an old cache counts like a failed first one: the kept answer is shown, nobody is asked again.
TEST_F(NotificationsFetcher, AFailedDownloadOverAnOldCacheKeepsItAndWaitsOutTheCacheTime)
{
    const auto kept = document("2.0", "update unread");
    writeCache(kept, 40.0);
    server.setBehaviour(kav41test::LocalHttpServer::answer(503, {}));

    PluginNotifications fetcher(kProductId);
    checkAndWait(fetcher);
    EXPECT_EQ(server.numRequests(), 1);
    // The content is kept, and the next instances treat it as young, so the failed attempt renewed
    // its age.
    EXPECT_EQ(cacheFile().loadFileAsString(), kept);

    for (int instance = 0; instance < 3; ++instance)
    {
        PluginNotifications next(kProductId);
        next.checkForNotifications();
        EXPECT_FALSE(next.isFetching());
        ASSERT_EQ(next.getNumNotifications(), 1);
        EXPECT_EQ(next.getCurrentList()[0].title, "New Version Available: v.2.0");
    }
    EXPECT_EQ(server.numRequests(), 1);
}

TEST_F(NotificationsFetcher, SwitchedOffNothingIsFetchedOrCached)
{
    switchNotifications(false);
    server.setBehaviour(kav41test::LocalHttpServer::answer(200, document("5.0", "update unread")));

    PluginNotifications fetcher(kProductId);
    fetcher.checkForNotifications();
    EXPECT_FALSE(fetcher.isFetching());
    // Switched off, a check creates no cache file at all.
    EXPECT_FALSE(cacheFile().exists());

    // Even a young cache with a notice stays unshown.
    writeCache(document("5.0", "update unread"), 1.0);
    fetcher.checkForNotifications();
    EXPECT_EQ(fetcher.getNumNotifications(), 0);
    EXPECT_FALSE(fetcher.isNew());

    // Gives a stray background request time to reach the server before requests are counted.
    juce::Thread::sleep(200);
    EXPECT_EQ(server.numRequests(), 0);
}

TEST_F(NotificationsFetcher, ASecondCheckDuringADownloadStartsNoOther)
{
    // The server holds the request open until release(), keeping the first download running while
    // the second check is made.
    server.setBehaviour(kav41test::LocalHttpServer::holdThenAnswer(200, document("4.0")));

    PluginNotifications fetcher(kProductId);
    fetcher.checkForNotifications();
    ASSERT_TRUE(server.waitForRequest(kFetchWaitMs));
    fetcher.checkForNotifications();
    EXPECT_TRUE(fetcher.isFetching());

    server.release();
    ASSERT_TRUE(fetcher.waitForFetchToEnd(kFetchWaitMs));
    EXPECT_EQ(server.numRequests(), 1);
    EXPECT_EQ(fetcher.getNumNotifications(), 1);
}

// A list a reader holds stays valid and unchanged while later lists are published.
TEST_F(NotificationsFetcher, PublishedListsStayValidForTheirReaders)
{
    writeCache(document("2.0"), 1.0);
    PluginNotifications fetcher(kProductId);
    fetcher.checkForNotifications();
    // A reference to the published list; the test proves that it stays readable and unchanged
    // after a newer, empty list replaces it.
    const auto& held = fetcher.getCurrentList();
    ASSERT_EQ(held.size(), 1u);

    writeCache(document("1.0"), 1.0);
    fetcher.checkForNotifications();
    EXPECT_EQ(fetcher.getNumNotifications(), 0);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].title, "New Version Available: v.2.0");
}

// A server that never finishes its headers: JUCE's stream alone would wait for minutes, and the transfer's own time
// limit is far off. The destructor cancels the transfer, so the fetch ends while the server still sends.
TEST_F(NotificationsFetcher, DestroyingDuringAStalledDownloadCancelsIt)
{
    server.setBehaviour(kav41test::LocalHttpServer::trickleHeaders());

    auto fetcher = std::make_unique<PluginNotifications>(kProductId);
    fetcher->checkForNotifications();
    ASSERT_TRUE(server.waitForRequest(kFetchWaitMs));
    // Lets the transfer get well under way before destruction, so the cancel path is the one
    // tested.
    juce::Thread::sleep(300); // well inside the transfer

    fetcher.reset();
    EXPECT_TRUE(orvane::moduleThreads::joinAll(kPromptEndMs)) << "the fetch runs on: its transfer was not cancelled";
    // The cancelled fetch ends like a failed first download: the cache file exists and is empty.
    EXPECT_EQ(cacheFile().getSize(), 0);
    // Frees the server's trickling connection so the server can shut down.
    server.release();
}

// A server that answers a few bytes at a time, forever: the transfer time limit ends it.
TEST_F(NotificationsFetcher, ASlowAnswerIsAbandonedAtTheTransferTimeLimit)
{
    writeCache(document("1.5"), 40.0);
    // The server sends body bytes slowly for far longer than the transfer limit allows.
    server.setBehaviour(kav41test::LocalHttpServer::trickleBody(60000));

    const auto start = std::chrono::steady_clock::now();
    PluginNotifications fetcher(kProductId);
    fetcher.checkForNotifications();
    ASSERT_TRUE(fetcher.waitForFetchToEnd(PluginNotifications::kTransferTimeoutMs + 5000));
    const auto elapsed = std::chrono::steady_clock::now() - start;

    // Finishing no earlier than 500 ms before the limit shows the limit, not an earlier error,
    // ended the fetch.
    EXPECT_GE(elapsed, std::chrono::milliseconds(PluginNotifications::kTransferTimeoutMs - 500));
    EXPECT_EQ(cacheFile().loadFileAsString(), document("1.5"));
    EXPECT_EQ(fetcher.getNumNotifications(), 0);
    server.release();
}

// A fetch whose thread or watchdog the system cannot make ends at once as a failed download does: no request goes out
// that nothing could end, nothing is left running, the kept cache stays and counts as young, so the next instance
// shows it without asking.
TEST_F(NotificationsFetcher, AFetchWhoseThreadOrWatchdogCannotStartEndsAsAFailedOne)
{
    const auto kept = document("2.0", "update unread");
    // A request would hang here: the server never gets past its headers.
    server.setBehaviour(kav41test::LocalHttpServer::trickleHeaders());

    // Each round refuses one of the two threads: the fetch thread, then its watchdog.
    for (const auto* refused : {PluginNotifications::kThreadName, kWatchdogThreadName})
    {
        SCOPED_TRACE(refused);
        writeCache(kept, 40.0); // old enough to fetch
        {
            // The refusal lasts only for this block, so the following instance can start threads
            // normally.
            const orvane::moduleThreads::ScopedLaunchRefusal refusal(refused);
            PluginNotifications fetcher(kProductId);
            fetcher.checkForNotifications();

            EXPECT_TRUE(fetcher.waitForFetchToEnd(kPromptEndMs));
            EXPECT_FALSE(fetcher.isFetching());
            EXPECT_TRUE(orvane::moduleThreads::joinAll(kPromptEndMs)) << "a thread of the fetch is left";
            EXPECT_FALSE(kav41test::hasThread(PluginNotifications::kThreadName));
            EXPECT_EQ(fetcher.getNumNotifications(), 0);
            EXPECT_FALSE(fetcher.isNew());
        }
        // No request reached the stalling server, so the fetch gave up before sending.
        EXPECT_EQ(server.numRequests(), 0);
        EXPECT_EQ(cacheFile().loadFileAsString(), kept);

        // The kept cache counts as young after the refused fetch, so this instance shows it
        // without fetching.
        PluginNotifications next(kProductId);
        next.checkForNotifications();
        EXPECT_FALSE(next.isFetching());
        ASSERT_EQ(next.getNumNotifications(), 1);
        EXPECT_EQ(next.getCurrentList()[0].title, "New Version Available: v.2.0");
    }
    server.release();
}
} // namespace
