// The standalone application: one main window that runs the processor on the computer's audio and MIDI devices.

#include "processor/ModuleLife.h"
#include "standalone/OrvaneStandaloneFilterWindow.h"

namespace
{
class KV41StandaloneApp : public juce::JUCEApplication
{
public:
    KV41StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        properties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        // The application is the module's one host, from its start to its shutdown.
        orvane::moduleLife::enter();
        mainWindow = std::make_unique<orvane::OrvaneStandaloneFilterWindow>(
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
            properties.getUserSettings());
        mainWindow->setVisible(true);
    }

    void shutdown() override
    {
        mainWindow.reset();
        properties.saveIfNeeded();
        // No background job runs on into the message manager's end or the statics' destruction.
        orvane::moduleLife::leave();
    }

    void systemRequestedQuit() override
    {
        // Open modal windows (the settings window) close first; the quit is retried once they have gone.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay(100,
                                        []
                                        {
                                            if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                app->systemRequestedQuit();
                                        });
        else
            quit();
    }

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<orvane::OrvaneStandaloneFilterWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new KV41StandaloneApp();
}
