// Copy and paste of the state through the X clipboard, with a second X client on the same display standing in for
// another application.

#include "OptionsMenuSupport.h"
#include "OtherXClient.h"

#include <chrono>
#include <future>
#include <thread>

namespace kav41test
{
namespace
{
TEST_F(OptionsMenu, CopyPutsTheStateOnTheSystemClipboard)
{
    OtherXClient other;
    ASSERT_TRUE(other.isConnected()) << "needs an X display (CTest runs this on a virtual display of its own)";

    processor.tone->setValueNotifyingHost(0.3f);
    choose({"State", "Copy State"});
    // JUCE leaves its X requests (taking the clipboard among them) in its output buffer until a call that needs an
    // answer; on a desktop the next mouse event sends them. Reading the clipboard back is such a call.
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), processor.createStateText());

    // The other application asks while this one's message loop runs and answers.
    auto text = std::async(std::launch::async, [&other] { return other.readClipboard(); });
    ASSERT_TRUE(pumpUntil([&text] { return text.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                          kSlowWaitMs));
    const auto copied = text.get();
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(juce::String::fromUTF8(copied->data(), (int)copied->size()), processor.createStateText());

    // The same text, pasted into another instance, gives it the copied state.
    KV41Processor second;
    second.tone->setValueNotifyingHost(0.9f);
    ASSERT_TRUE(second.setStateFromText(juce::String::fromUTF8(copied->data(), (int)copied->size())));
    EXPECT_FLOAT_EQ(second.tone->getValue(), 0.3f);
}

TEST_F(OptionsMenu, PasteTakesAnotherApplicationsClipboardAndTheControlsFollow)
{
    KV41Processor source;
    source.tone->setValueNotifyingHost(0.6f);
    source.bypass->setValueNotifyingHost(0.0f);
    const auto stateText = source.createStateText().toStdString();

    OtherXClient other;
    ASSERT_TRUE(other.isConnected()) << "needs an X display (CTest runs this on a virtual display of its own)";
    std::thread server([&] { other.serveClipboard(stateText); });
    ASSERT_TRUE(pumpUntil([&other] { return other.ownsClipboard.load(); }, kSlowWaitMs));

    processor.tone->setValueNotifyingHost(0.1f);
    choose({"State", "Paste State"});
    other.stopServing = true;
    server.join();

    EXPECT_GE(other.requestsAnswered.load(), 1);
    EXPECT_FLOAT_EQ(processor.tone->getValue(), 0.6f);
    EXPECT_LT(processor.bypass->getValue(), 0.5f) << "a paste is a restore: the bypass comes too";

    // The refresh brings the knob up to date.
    window().timerCallback(KV41PluginWindow::kRefreshTimerId);
    EXPECT_FLOAT_EQ((float)window().findKnob("Tone")->getValue(), 0.6f);
}

TEST_F(OptionsMenu, CopyThenPasteRoundTripsTheState)
{
    processor.tone->setValueNotifyingHost(0.25f);
    processor.echoMix->setValueNotifyingHost(0.75f);
    choose({"State", "Copy State"});

    processor.tone->setValueNotifyingHost(0.8f);
    processor.echoMix->setValueNotifyingHost(0.1f);
    window().initMorePopupMenu();
    choose({"State", "Paste State"});

    EXPECT_FLOAT_EQ(processor.tone->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(processor.echoMix->getValue(), 0.75f);
}
} // namespace
} // namespace kav41test
