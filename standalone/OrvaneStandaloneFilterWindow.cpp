/*
 * Builds the main window around a plug-in holder that uses the given settings, and shows the
 * processor's editor as non-owned content at the editor's own fixed size. Teardown runs editor
 * first, then the state save, then the holder. Closing the window quits the application.
 */
#include "standalone/OrvaneStandaloneFilterWindow.h"

namespace orvane
{
namespace
{
constexpr int kTitleBarHeight = 26;
} // namespace

OrvaneStandaloneFilterWindow::OrvaneStandaloneFilterWindow(const juce::String& title, juce::Colour backgroundColour,
                                                           juce::PropertySet* settings)
    : juce::DocumentWindow(title, backgroundColour,
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setTitleBarHeight(kTitleBarHeight);
    setUsingNativeTitleBar(false);

    // False tells the holder not to take ownership of settings, which stays with the caller.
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
        // The content was set non-owned, so the window deletes the editor itself after telling the
        // processor it is going.
        delete editor;
    }
    pluginHolder->savePluginState();
    pluginHolder.reset();
}

void OrvaneStandaloneFilterWindow::closeButtonPressed()
{
    juce::JUCEApplicationBase::quit();
}
} // namespace orvane
