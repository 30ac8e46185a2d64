#include "LocalHttpServer.h"
#include "editor/EditorTestSupport.h"
#include "processor/KV41Processor.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
using orvane::PluginNotifications;

constexpr int kWaitMs = 20000;

// Processors in a fresh data folder (sharing the suite's GUI image cache), their notifications pointed at a server of
// the test's own.
class ProcessorNotifications : public kav41test::EditorTest
{
protected:
    void SetUp() override
    {
        previousAddress = PluginNotifications::getServiceBaseAddress();
        ASSERT_TRUE(PluginNotifications::setServiceBaseAddress(server.baseAddress()));
    }

    void TearDown() override { PluginNotifications::setServiceBaseAddress(previousAddress); }

    kav41test::LocalHttpServer server;
    juce::String previousAddress;
};

// The server holds its answer until the constructor has returned: a constructor that waited for the answer would
// see its request time out instead, and publish nothing.
TEST_F(ProcessorNotifications, ConstructionNeverWaitsForTheService)
{
    server.setBehaviour(
        kav41test::LocalHttpServer::holdThenAnswer(200, "<VantreoNotifyNews version=\"9.9\" typ=\"update unread\"/>"));

    KV41Processor processor;
    server.release();

    ASSERT_TRUE(processor.notifications.waitForFetchToEnd(kWaitMs));
    EXPECT_EQ(server.numRequests(), 1);
    EXPECT_EQ(server.requests()[0].path, "/KAV041.vtn");
    ASSERT_EQ(processor.notifications.getNumNotifications(), 1);
    EXPECT_EQ(processor.notifications.getCurrentList()[0].title, "New Version Available: v.9.9");
    EXPECT_TRUE(processor.notifications.isNew());
}

TEST_F(ProcessorNotifications, DestroyingAProcessorDuringAStalledDownloadReturnsPromptly)
{
    server.setBehaviour(kav41test::LocalHttpServer::trickleHeaders());

    auto processor = std::make_unique<KV41Processor>();
    ASSERT_TRUE(server.waitForRequest(kWaitMs));

    const auto start = std::chrono::steady_clock::now();
    processor.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(PluginNotifications::kStopTimeoutMs + 500));
}

// Host scans build instance after instance: only the first, which finds no cache, asks the service.
TEST_F(ProcessorNotifications, InstancesWithinTheCacheTimeAskNobody)
{
    server.setBehaviour(kav41test::LocalHttpServer::answer(200, "<VantreoNotifyNews version=\"1.0\" typ=\"update\"/>"));
    {
        KV41Processor first;
        ASSERT_TRUE(first.notifications.waitForFetchToEnd(kWaitMs));
    }
    for (int i = 0; i < 3; ++i)
    {
        KV41Processor next;
        EXPECT_FALSE(next.notifications.isFetching());
    }
    EXPECT_EQ(server.numRequests(), 1);
}

TEST_F(ProcessorNotifications, SwitchedOffInstancesAskNobody)
{
    auto settings = home.dataFolder().getChildFile("Settings/Vantreo.vts");
    settings.getParentDirectory().createDirectory();
    settings.replaceWithText("<VANTREO_GLOBAL_SETTINGS VT-pn1=\"0\"/>");

    KV41Processor processor;
    EXPECT_FALSE(processor.notifications.isFetching());
    EXPECT_EQ(processor.notifications.getNumNotifications(), 0);
    juce::Thread::sleep(200);
    EXPECT_EQ(server.numRequests(), 0);
}
} // namespace
