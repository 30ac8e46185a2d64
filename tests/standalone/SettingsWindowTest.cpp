// The standalone settings window on a plug-in holder running the product's processor with our own device type; the
// window is opened for real (an X server is needed: CTest runs this on a virtual display of its own) and a screenshot
// is written.

#include "FakeAudioDevice.h"
#include "SettingsWindowLookup.h"
#include "standalone/AudioDeviceSettingsPanel.h"
#include "standalone/OrvaneStandaloneFilterWindow.h"
#include "standalone/StandaloneOptionsItems.h"
#include "support/MessagePump.h"
#include "support/RealWindow.h"
#include "support/TempDataHome.h"

#include <gtest/gtest.h>

using orvane::OrvaneStandalonePluginHolder;
using SettingsComponent = OrvaneStandalonePluginHolder::SettingsComponent;
using kav41test::findSettingsWindow;
using kav41test::pumpMessages;

namespace
{
// The fake device type is selected, then named input and output devices at 48 kHz with 256-sample
// buffers. setAudioDeviceSetup returns an empty string on success, and a failing ASSERT ends only
// this helper.
void useFakeDevices(juce::AudioDeviceManager& manager)
{
    manager.addAudioDeviceType(std::make_unique<kav41test::FakeAudioDeviceType>());
    manager.setCurrentAudioDeviceType("Test Audio", true);
    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = "Test Output";
    setup.inputDeviceName = "Test Input";
    setup.sampleRate = 48000.0;
    setup.bufferSize = 256;
    ASSERT_EQ(manager.setAudioDeviceSetup(setup, true), juce::String());
}

class StandaloneSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The holder is built on its own, without a main window.
        holder = std::make_unique<OrvaneStandalonePluginHolder>(nullptr, false);
        useFakeDevices(holder->deviceManager);
    }

    void TearDown() override
    {
        // A settings window opened by a test is still modal, so it is closed, and its exit
        // processed, before the holder is destroyed.
        if (auto* window = findSettingsWindow())
            window->exitModalState(0);
        pumpMessages(100);
        holder.reset();
    }

    kav41test::TempDataHome dataHome;
    std::unique_ptr<OrvaneStandalonePluginHolder> holder;
};
} // namespace

TEST_F(StandaloneSettings, TheProductOffersOutputsOnlyAndNoMidiOutput)
{
    // The pair is (inputs, outputs): zero and two. The component below is built with these maxima.
    EXPECT_EQ(holder->getSettingsChannelMaxima(), std::make_pair(0, 2));
    EXPECT_FALSE(holder->getProcessorHasPotentialFeedbackLoop());

    SettingsComponent settings(*holder, holder->deviceManager, 0, 2);
    settings.setSize(500, 550);
    // setToRecommendedSize keeps the 500-pixel width and takes its height from the device
    // selector, as the checks at the end show.
    settings.setToRecommendedSize();

    auto& selector = settings.getDeviceSelector();
    EXPECT_EQ(selector.getMidiOutputComboBox(), nullptr);
    EXPECT_NE(selector.getMidiInputSelectorListBox(), nullptr);
    auto* panel = selector.getSettingsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getInputDeviceBox(), nullptr);
    EXPECT_EQ(panel->getInputLevelMeter(), nullptr);
    EXPECT_NE(panel->getOutputDeviceBox(), nullptr);

    // Without a feedback loop: no toggle, the selector fills the component from the top.
    EXPECT_FALSE(settings.getMuteToggle().isVisible());
    EXPECT_EQ(selector.getY(), 0);
    EXPECT_EQ(settings.getHeight(), selector.getHeight());
    EXPECT_EQ(settings.getWidth(), 500);
}

TEST_F(StandaloneSettings, APotentialFeedbackLoopAddsTheMuteToggleAboveTheSelector)
{
    // Setting the flag before constructing the component is what makes the toggle appear.
    holder->processorHasPotentialFeedbackLoop = true;
    SettingsComponent settings(*holder, holder->deviceManager, 2, 2);
    settings.setSize(500, 550);
    settings.setToRecommendedSize();

    EXPECT_TRUE(settings.getMuteToggle().isVisible());
    // The toggle's row ends at y = 12 + 24 = 36, which is where the selector starts and how much
    // the component's height grows.
    EXPECT_EQ(settings.getMuteToggle().getBounds(), juce::Rectangle<int>(175, 12, 300, 24));
    EXPECT_EQ(settings.getMuteToggle().getButtonText(), "Mute audio input");
    EXPECT_EQ(settings.getMuteLabel().getText(), "Feedback Loop:");
    EXPECT_EQ(settings.getDeviceSelector().getY(), 36);
    EXPECT_EQ(settings.getHeight(), settings.getDeviceSelector().getHeight() + 36);

    // Once the value is false, a click must turn it on. The pump gives the value's asynchronous
    // listeners time to run before it is read.
    holder->shouldMuteInput = false;
    EXPECT_FALSE(settings.getMuteToggle().getToggleState());
    settings.getMuteToggle().triggerClick();
    pumpMessages(100);
    EXPECT_TRUE((bool)holder->shouldMuteInput.getValue());
}

TEST_F(StandaloneSettings, TheWindowOpensAt500WideAndEscapeClosesItKeepingTheSettings)
{
    // The dialog opens for real on the display and is found on the desktop by its title.
    holder->showAudioSettingsDialog();
    pumpMessages(300);

    auto* window = findSettingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isCurrentlyModal());
    auto* content = dynamic_cast<SettingsComponent*>(window->getContentComponent());
    ASSERT_NE(content, nullptr);
    // Without a window manager the frame of the native title bar is only estimated, which may add a few pixels.
    EXPECT_GE(content->getWidth(), 500);
    EXPECT_LE(content->getWidth(), 502);
    EXPECT_GE(content->getHeight(), content->getDeviceSelector().getHeight());
    EXPECT_EQ(content->getDeviceSelector().getWidth(), content->getWidth());

    auto* panel = content->getDeviceSelector().getSettingsPanel();
    ASSERT_NE(panel, nullptr);
    // 256 samples at the fake device's 48 kHz is 256 / 48000 ≈ 5.3 ms.
    EXPECT_EQ(panel->getBufferSizeBox()->getText(), "256 samples (5.3 ms)");

    // The same content is captured at 1x, 2x and 0.5x scale, and the check is only that each file
    // was written.
    for (const auto& [scale, name] : {std::pair{1.0f, "standalone_settings"}, std::pair{2.0f, "standalone_settings_2x"},
                                      std::pair{0.5f, "standalone_settings_half"}})
        EXPECT_TRUE(kav41test::writePng(content->createComponentSnapshot(content->getLocalBounds(), true, scale),
                                        "standalone-screenshots", name)
                        .existsAsFile());

    // The combo box ids are the buffer sizes themselves, so id 512 selects 512 samples.
    panel->getBufferSizeBox()->setSelectedId(512, juce::sendNotificationSync);
    pumpMessages(100);

    // Called through Component, the virtual call reaches the dialog's own key handling, as a real
    // Escape press would.
    static_cast<juce::Component*>(window)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    pumpMessages(300);
    EXPECT_EQ(findSettingsWindow(), nullptr);
    // Closing with Escape keeps the buffer size chosen in the open window.
    EXPECT_EQ(holder->deviceManager.getAudioDeviceSetup().bufferSize, 512);
}

TEST_F(StandaloneSettings, OnlyAStandaloneMainWindowGivesAHolder)
{
    // The fixture's own holder is not what getInstance returns. Only the main window's holder is,
    // as the checks below show.
    EXPECT_EQ(OrvaneStandalonePluginHolder::getInstance(), nullptr);
    orvane::showStandaloneAudioSettings(); // no holder: nothing happens
    pumpMessages(100);
    EXPECT_EQ(findSettingsWindow(), nullptr);

    orvane::OrvaneStandaloneFilterWindow mainWindow("KAV-41", juce::Colours::black, nullptr);
    mainWindow.setVisible(true);
    pumpMessages(100);
    ASSERT_NE(OrvaneStandalonePluginHolder::getInstance(), nullptr);
    EXPECT_EQ(OrvaneStandalonePluginHolder::getInstance(), mainWindow.getPluginHolder());
    EXPECT_NE(mainWindow.getContentComponent(), nullptr);

    // Fake devices are put on the main window's holder before opening its settings, then the
    // window is closed here instead of in TearDown.
    useFakeDevices(mainWindow.getPluginHolder()->deviceManager);
    orvane::showStandaloneAudioSettings();
    pumpMessages(300);
    auto* window = findSettingsWindow();
    ASSERT_NE(window, nullptr);
    window->exitModalState(0);
    pumpMessages(100);
}

TEST(StandaloneOptionsItems, TheMidiChannelMenuTicksTheChannelAndReportsAChoice)
{
    // The loop covers "All" (-1) and both ends of the channel range, 1 and 16.
    for (const int current : {-1, 1, 16})
    {
        int chosen = 0;
        auto menu = orvane::makeMidiChannelMenu(current, [&](int channel) { chosen = channel; });
        juce::StringArray texts;
        int ticked = 0;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                continue;
            texts.add(item.text);
            if (item.isTicked)
                ticked = item.text == "All" ? -1 : item.text.getIntValue();
            if (item.text == "7")
                item.action();
        }
        // 17 entries are "All" plus channels 1 to 16, with separators skipped.
        EXPECT_EQ(texts.size(), 17);
        EXPECT_EQ(texts[0], "All");
        EXPECT_EQ(texts[16], "16");
        EXPECT_EQ(ticked, current);
        EXPECT_EQ(chosen, 7);
    }
}

TEST(StandaloneOptionsItems, NothingIsAddedOutsideAStandaloneApplication)
{
    juce::PopupMenu menu;
    // No ScopedStandaloneApplication is alive here, so JUCE reports no standalone application.
    orvane::addStandaloneOptionsItems(menu, -1, [](int) {});
    EXPECT_EQ(menu.getNumItems(), 0);
}
