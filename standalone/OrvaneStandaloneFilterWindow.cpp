#include "standalone/OrvaneStandaloneFilterWindow.h"

namespace orvane
{
namespace
{
constexpr int kTitleBarHeight = 26;
constexpr int kSettingsButtonGap = 8;
} // namespace

OrvaneStandaloneFilterWindow::OrvaneStandaloneFilterWindow(const juce::String& title, juce::Colour backgroundColour,
                                                           juce::PropertySet* settings)
    : juce::DocumentWindow(title, backgroundColour,
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
    , settingsButton(TRANS("Audio/MIDI Settings"))
{
    setTitleBarHeight(kTitleBarHeight);
    setUsingNativeTitleBar(false);

    Component::addAndMakeVisible(settingsButton);
    settingsButton.addListener(this);
    settingsButton.setTriggeredOnMouseDown(true);

    pluginHolder = std::make_unique<OrvaneStandalonePluginHolder>(settings, false);

    if (auto* editor = pluginHolder->processor->createEditorIfNeeded())
        setContentNonOwned(editor, true);

    setResizable(false, false);
    centreWithSize(getWidth(), getHeight());
}

OrvaneStandaloneFilterWindow::~OrvaneStandaloneFilterWindow()
{
    // The editor goes before the processor that made it; the holder saves the device state as it goes.
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*>(getContentComponent()))
    {
        clearContentComponent();
        pluginHolder->processor->editorBeingDeleted(editor);
        delete editor;
    }
    pluginHolder->savePluginState();
    pluginHolder.reset();
}

void OrvaneStandaloneFilterWindow::closeButtonPressed()
{
    juce::JUCEApplicationBase::quit();
}

void OrvaneStandaloneFilterWindow::resized()
{
    juce::DocumentWindow::resized();
    const auto titleBar = getTitleBarArea();
    settingsButton.setBounds(titleBar.getX() + kSettingsButtonGap, titleBar.getY() + 2,
                             settingsButton.getBestWidthForHeight(titleBar.getHeight() - 4), titleBar.getHeight() - 4);
}

void OrvaneStandaloneFilterWindow::buttonClicked(juce::Button*)
{
    pluginHolder->showAudioSettingsDialog();
}
} // namespace orvane
