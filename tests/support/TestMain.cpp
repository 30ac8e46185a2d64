// Entry point of every test executable: JUCE is initialised once (the test thread becomes the message thread). The
// allocation and lock hooks behind ScopedRealtimeCheck are in RealtimeCheck.cpp. Every processor a test builds starts
// its notifications check; the service address points at a closed port of this machine, so no test reaches out.

#include "processor/PluginNotifications.h"

#include "support/XDisplay.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

namespace
{
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        orvane::PluginNotifications::setServiceBaseAddress("http://127.0.0.1:1/");
    }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
} // namespace

int main(int argc, char** argv)
{
    // Before JUCE opens the display: windows opened without a window manager raise harmless X errors.
    kav41test::installXErrorHandler();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceEnvironment());
    return RUN_ALL_TESTS();
}
