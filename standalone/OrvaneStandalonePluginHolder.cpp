/*
 * Finds the running holder by searching the desktop's top-level windows, works out the channel
 * limits for the settings dialog, and launches that dialog asynchronously with a SettingsComponent
 * as owned content. The component ties its mute toggle to the holder's shouldMuteInput value. It
 * shows the toggle only when the processor reports a possible feedback loop. Whenever the selector
 * changes size, it sets its own height to the selector's plus the toggle's row.
 */
#include "standalone/OrvaneStandalonePluginHolder.h"

#include "standalone/OrvaneStandaloneFilterWindow.h"

namespace orvane
{
namespace
{
constexpr int kSettingsWidth = 500;
constexpr int kSettingsInitialHeight = 550;
constexpr float kToggleXOfWidth = 0.35f;
constexpr float kToggleWidthOfWidth = 0.6f;
} // namespace

OrvaneStandalonePluginHolder* OrvaneStandalonePluginHolder::getInstance()
{
    // Inside a plug-in host there is no standalone window to search, so null is returned at once.
    if (juce::PluginHostType::getPluginLoadedAs() != juce::AudioProcessor::wrapperType_Standalone)
        return nullptr;

    auto& desktop = juce::Desktop::getInstance();
    // The first matching top-level window wins; later ones are never looked at.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<OrvaneStandaloneFilterWindow*>(desktop.getComponent(i)))
            return window->getPluginHolder();

    return nullptr;
}

std::pair<int, int> OrvaneStandalonePluginHolder::getSettingsChannelMaxima() const
{
    int maxInputs = 0, maxOutputs = 0;

    // Starts from the first channel configuration, with negative counts clamped to 0; an empty
    // list leaves both at 0.
    if (!channelConfiguration.isEmpty())
    {
        const auto& defaultConfig = channelConfiguration.getReference(0);
        maxInputs = juce::jmax(0, (int)defaultConfig.numIns);
        maxOutputs = juce::jmax(0, (int)defaultConfig.numOuts);
    }

    // A main bus overrides the configuration: config {4, 4} with a mono input bus and a stereo
    // output bus yields (1, 2).
    if (auto* bus = processor->getBus(true, 0))
        maxInputs = juce::jmax(0, bus->getDefaultLayout().size());
    if (auto* bus = processor->getBus(false, 0))
        maxOutputs = juce::jmax(0, bus->getDefaultLayout().size());

    return {maxInputs, maxOutputs};
}

void OrvaneStandalonePluginHolder::showAudioSettingsDialog()
{
    const auto [maxInputs, maxOutputs] = getSettingsChannelMaxima();

    auto content = std::make_unique<SettingsComponent>(*this, deviceManager, maxInputs, maxOutputs);
    // The width must be set first: setToRecommendedSize keeps the current width and takes only the
    // height from the selector.
    content->setSize(kSettingsWidth, kSettingsInitialHeight);
    content->setToRecommendedSize();

    juce::DialogWindow::LaunchOptions launch;
    // release hands ownership to the dialog, which deletes the content when it closes.
    launch.content.setOwned(content.release());
    launch.dialogTitle = TRANS("Audio/MIDI Settings");
    launch.dialogBackgroundColour =
        launch.content->getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
    launch.escapeKeyTriggersCloseButton = true;
    launch.useNativeTitleBar = true;
    launch.resizable = false;
    // Returns before the dialog closes; the holder keeps no pointer to it.
    launch.launchAsync();
}

OrvaneStandalonePluginHolder::SettingsComponent::SettingsComponent(OrvaneStandalonePluginHolder& holder,
                                                                   juce::AudioDeviceManager& deviceManager,
                                                                   int maxInputChannels, int maxOutputChannels)
    : owner(holder)
    , deviceSelector(deviceManager, 0, maxInputChannels, 0, maxOutputChannels, true,
                     holder.processor != nullptr && holder.processor->producesMidi(), false, false)
    , shouldMuteLabel("Feedback Loop:", "Feedback Loop:")
    , shouldMuteButton("Mute audio input")
{
    setOpaque(true);

    shouldMuteButton.setClickingTogglesState(true);
    // Referring to the holder's Value means a click writes straight into shouldMuteInput, and
    // changes made elsewhere show on the button.
    shouldMuteButton.getToggleStateValue().referTo(owner.shouldMuteInput);

    addAndMakeVisible(deviceSelector);

    // The same check decides the layout in resized and the extra height in setToRecommendedSize,
    // so all three must agree.
    if (owner.getProcessorHasPotentialFeedbackLoop())
    {
        addAndMakeVisible(shouldMuteButton);
        addAndMakeVisible(shouldMuteLabel);
        shouldMuteLabel.attachToComponent(&shouldMuteButton, true);
    }
}

OrvaneStandalonePluginHolder::SettingsComponent::~SettingsComponent() = default;

void OrvaneStandalonePluginHolder::SettingsComponent::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

void OrvaneStandalonePluginHolder::SettingsComponent::resized()
{
    // The flag stays raised for the rest of resized, so childBoundsChanged ignores the selector
    // move made here instead of resizing again in a loop.
    const juce::ScopedValueSetter<bool> resizing(isResizing, true);

    auto r = getLocalBounds();

    if (owner.getProcessorHasPotentialFeedbackLoop())
    {
        const int itemHeight = deviceSelector.getItemHeight();
        const int separatorHeight = itemHeight / 2;

        // With an item height of 24, the toggle spans y 12 to 36 and the selector starts at y 36,
        // below 24 + 12 reserved pixels.
        r.removeFromTop(itemHeight);
        // Places the toggle by fractions of the width: at 500 pixels wide it starts at x 175 and
        // is 300 wide.
        shouldMuteButton.setBounds((int)(kToggleXOfWidth * (float)getWidth()), separatorHeight,
                                   (int)(kToggleWidthOfWidth * (float)getWidth()), itemHeight);
        r.removeFromTop(separatorHeight);
    }

    deviceSelector.setBounds(r);
}

void OrvaneStandalonePluginHolder::SettingsComponent::childBoundsChanged(juce::Component* child)
{
    // Only size changes that come from the selector itself, outside resized, grow or shrink the
    // panel.
    if (!isResizing && child == &deviceSelector)
        setToRecommendedSize();
}

void OrvaneStandalonePluginHolder::SettingsComponent::setToRecommendedSize()
{
    const int itemHeight = deviceSelector.getItemHeight();
    // This extra height matches what resized reserves: with an item height of 24 it is 24 + 12 =
    // 36.
    const int extraHeight = owner.getProcessorHasPotentialFeedbackLoop() ? itemHeight + itemHeight / 2 : 0;
    setSize(getWidth(), deviceSelector.getHeight() + extraHeight);
}
} // namespace orvane
