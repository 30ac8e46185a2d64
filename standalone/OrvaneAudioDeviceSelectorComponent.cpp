/*
 * Builds and refreshes the body of the audio and MIDI settings window. The constructor fills each
 * unset MIDI hook with the system's or the manager's, creates only the controls asked for, then
 * registers with the device manager and fills them. updateAllControls is the one refresh path: it
 * runs on every manager broadcast, replaces the settings panel only when the device type changes,
 * re-reads both MIDI lists and lays out again. resized stacks the controls down one column and
 * sets this component's height to what they use, and the panel's own size changes come back
 * through childBoundsChanged.
 */
#include "standalone/OrvaneAudioDeviceSelectorComponent.h"

#include "standalone/AudioDeviceSettingsPanel.h"

namespace orvane
{
namespace
{
// ComboBox ids must not be 0, so "none" takes -1 and each output takes its index + 1.
constexpr int kNoneItemId = -1;
constexpr int kColumnTop = 15;
constexpr int kColumnHeight = 3000; // rows beyond it get zero height
constexpr int kMaxListRowHeight = 22;
constexpr int kMidiInputVisibleRows = 4;
constexpr float kColumnXOfWidth = 0.35f;
// Controls fill a column that starts at 35 percent of the width and is 60 percent wide, and labels
// attached on the left use the space before it: at width 600 the column starts at 210 and is 360
// wide.
constexpr float kColumnWidthOfWidth = 0.6f;
} // namespace

OrvaneAudioDeviceSelectorComponent::OrvaneAudioDeviceSelectorComponent(
    juce::AudioDeviceManager& manager, int minInputChannelsToUse, int maxInputChannelsToUse, int minOutputChannelsToUse,
    int maxOutputChannelsToUse, bool showMidiInputOptions, bool showMidiOutputSelector,
    bool showChannelsAsStereoPairsToUse, bool hideAdvancedOptionsWithButtonToUse, MidiDevices devices)
    : deviceManager(manager)
    , minOutputChannels(minOutputChannelsToUse)
    , maxOutputChannels(maxOutputChannelsToUse)
    , minInputChannels(minInputChannelsToUse)
    , maxInputChannels(maxInputChannelsToUse)
    , showChannelsAsStereoPairs(showChannelsAsStereoPairsToUse)
    , hideAdvancedOptionsWithButton(hideAdvancedOptionsWithButtonToUse)
    , midiDevices(std::move(devices))
{
    if (!midiDevices.listInputs)
        midiDevices.listInputs = [] { return juce::MidiInput::getAvailableDevices(); };
    if (!midiDevices.listOutputs)
        midiDevices.listOutputs = [] { return juce::MidiOutput::getAvailableDevices(); };
    if (!midiDevices.getDefaultOutput)
        midiDevices.getDefaultOutput = [this] { return deviceManager.getDefaultMidiOutputIdentifier(); };
    if (!midiDevices.setDefaultOutput)
        midiDevices.setDefaultOutput = [this](const juce::String& id) { deviceManager.setDefaultMidiOutputDevice(id); };

    const auto& types = deviceManager.getAvailableDeviceTypes();
    // A type box appears only when there is more than one type, and its ids are index + 1, which
    // updateAllControls and updateDeviceType turn back into indexes.
    if (types.size() > 1)
    {
        deviceTypeDropDown = std::make_unique<juce::ComboBox>();
        for (int i = 0; i < types.size(); ++i)
            deviceTypeDropDown->addItem(types.getUnchecked(i)->getTypeName(), i + 1);
        addAndMakeVisible(deviceTypeDropDown.get());
        deviceTypeDropDown->onChange = [this] { updateDeviceType(); };

        deviceTypeDropDownLabel = std::make_unique<juce::Label>(juce::String(), TRANS("Audio device type:"));
        deviceTypeDropDownLabel->setJustificationType(juce::Justification::centredRight);
        deviceTypeDropDownLabel->attachToComponent(deviceTypeDropDown.get(), true);
    }

    if (showMidiInputOptions)
    {
        midiInputsList = std::make_unique<MidiInputSelectorComponentListBox>(
            deviceManager, "(" + TRANS("No MIDI inputs available") + ")", midiDevices.listInputs);
        addAndMakeVisible(midiInputsList.get());

        midiInputsLabel = std::make_unique<juce::Label>(juce::String(), TRANS("Active MIDI inputs:"));
        midiInputsLabel->setJustificationType(juce::Justification::topRight);
        midiInputsLabel->attachToComponent(midiInputsList.get(), true);
    }

    if (showMidiOutputSelector)
    {
        midiOutputSelector = std::make_unique<juce::ComboBox>();
        addAndMakeVisible(midiOutputSelector.get());
        midiOutputSelector->onChange = [this] { updateMidiOutput(); };

        midiOutputLabel = std::make_unique<juce::Label>("lm", TRANS("MIDI Output:"));
        midiOutputLabel->attachToComponent(midiOutputSelector.get(), true);
    }

    // The manager keeps this listener until the destructor removes it.
    deviceManager.addChangeListener(this);
    updateAllControls();
}

OrvaneAudioDeviceSelectorComponent::~OrvaneAudioDeviceSelectorComponent()
{
    deviceManager.removeChangeListener(this);
}

void OrvaneAudioDeviceSelectorComponent::setItemHeight(int newItemHeight)
{
    itemHeight = newItemHeight;
    resized();
}

void OrvaneAudioDeviceSelectorComponent::changeListenerCallback(juce::ChangeBroadcaster*)
{
    updateAllControls();
}

void OrvaneAudioDeviceSelectorComponent::childBoundsChanged(juce::Component* child)
{
    if (child == audioDeviceSettingsComp.get())
        resized();
}

void OrvaneAudioDeviceSelectorComponent::updateAllControls()
{
    // The text is set without notification, so showing the manager's type never runs
    // updateDeviceType.
    if (deviceTypeDropDown != nullptr)
        deviceTypeDropDown->setText(deviceManager.getCurrentAudioDeviceType(), juce::dontSendNotification);

    // A panel is tied to one device type, so it is rebuilt only for a new type; otherwise it
    // follows the manager's broadcasts itself.
    if (audioDeviceSettingsComp == nullptr || audioDeviceSettingsCompType != deviceManager.getCurrentAudioDeviceType())
    {
        audioDeviceSettingsCompType = deviceManager.getCurrentAudioDeviceType();
        audioDeviceSettingsComp.reset();

        // Without a type box the single type at index 0 is used, and a type name that matches no
        // box item gives index -1, for which the array yields null and no panel is made.
        const int typeIndex = deviceTypeDropDown != nullptr ? deviceTypeDropDown->getSelectedId() - 1 : 0;
        if (auto* type = deviceManager.getAvailableDeviceTypes()[typeIndex])
        {
            AudioDeviceSetupDetails details;
            details.manager = &deviceManager;
            details.minNumInputChannels = minInputChannels;
            details.maxNumInputChannels = maxInputChannels;
            details.minNumOutputChannels = minOutputChannels;
            details.maxNumOutputChannels = maxOutputChannels;
            details.useStereoPairs = showChannelsAsStereoPairs;

            audioDeviceSettingsComp =
                std::make_unique<AudioDeviceSettingsPanel>(*type, details, hideAdvancedOptionsWithButton);
            addAndMakeVisible(audioDeviceSettingsComp.get());
            // Filled only once it is a child: its layout looks for this selector among its parents.
            audioDeviceSettingsComp->updateAllControls();
        }
    }

    if (midiInputsList != nullptr)
    {
        // The MIDI input list is re-read on each broadcast, so inputs that were plugged in or
        // removed show up.
        midiInputsList->syncDevices();
        midiInputsList->updateContent();
        midiInputsList->repaint();
    }

    if (midiOutputSelector != nullptr)
        refillMidiOutputs();

    resized();
}

// The box is refilled without change notifications, so a refresh never writes the default output: a stored choice
// whose device is missing for a moment (unplugged, or not yet listed) stays until the user picks another entry.
void OrvaneAudioDeviceSelectorComponent::refillMidiOutputs()
{
    midiOutputSelector->clear(juce::dontSendNotification);
    // The list is kept so that updateMidiOutput can map a selected id back to its device
    // identifier.
    currentMidiOutputs = midiDevices.listOutputs();

    midiOutputSelector->addItem("<< " + TRANS("none") + " >>", kNoneItemId);
    midiOutputSelector->addSeparator();

    const auto defaultOutput = midiDevices.getDefaultOutput();
    for (int i = 0; i < currentMidiOutputs.size(); ++i)
    {
        const auto& output = currentMidiOutputs.getReference(i);
        midiOutputSelector->addItem(output.name, i + 1);
        // An empty default selects no entry, not the none entry.
        if (defaultOutput.isNotEmpty() && output.identifier == defaultOutput)
            midiOutputSelector->setSelectedId(i + 1, juce::dontSendNotification);
    }
}

void OrvaneAudioDeviceSelectorComponent::updateDeviceType()
{
    if (auto* type = deviceManager.getAvailableDeviceTypes()[deviceTypeDropDown->getSelectedId() - 1])
    {
        // The old panel goes before the switch, so it is already gone when the manager reports the
        // new type, and updateAllControls then builds the new type's panel at once.
        audioDeviceSettingsComp.reset();
        deviceManager.setCurrentAudioDeviceType(type->getTypeName(), true);
        updateAllControls();
    }
}

void OrvaneAudioDeviceSelectorComponent::updateMidiOutput()
{
    const int selectedId = midiOutputSelector->getSelectedId();
    // -1 clears the default output with an empty identifier, and any other id indexes the list
    // from the last refill.
    if (selectedId == kNoneItemId)
        midiDevices.setDefaultOutput({});
    else
        midiDevices.setDefaultOutput(currentMidiOutputs[selectedId - 1].identifier);
}

void OrvaneAudioDeviceSelectorComponent::resized()
{
    const int width = getWidth();
    const int h = itemHeight;
    // Gaps are a quarter of an item: with the default height of 24, the type box is followed by 18
    // pixels and every other block by 6.
    const int space = h / 4;
    juce::Rectangle<int> column(juce::roundToInt(kColumnXOfWidth * (float)width), kColumnTop,
                                juce::roundToInt(kColumnWidthOfWidth * (float)width), kColumnHeight);

    if (deviceTypeDropDown != nullptr)
    {
        deviceTypeDropDown->setBounds(column.removeFromTop(h));
        column.removeFromTop(3 * space);
    }

    if (audioDeviceSettingsComp != nullptr)
    {
        // The panel lays itself out first, then its current height is taken and it spans the whole
        // width from x 0, not just the column.
        audioDeviceSettingsComp->resized();
        audioDeviceSettingsComp->setBounds(
            column.removeFromTop(audioDeviceSettingsComp->getHeight()).withX(0).withWidth(juce::jmax(0, width)));
        column.removeFromTop(space);
    }

    if (midiInputsList != nullptr)
    {
        midiInputsList->setRowHeight(juce::jmin(kMaxListRowHeight, h));
        const int outline = midiInputsList->getOutlineThickness();
        // At most four rows, and no taller than the space left below the column after a gap and
        // one item for the output box: with rows of 22 and an outline of 1, four rows give 90.
        const int preferred = juce::jmin(kMidiInputVisibleRows * midiInputsList->getRowHeight() + 2 * outline,
                                         getHeight() - column.getY() - space - h);
        midiInputsList->setBounds(column.removeFromTop(midiInputsList->getBestHeight(preferred)));
        column.removeFromTop(space);
    }

    if (midiOutputSelector != nullptr)
        midiOutputSelector->setBounds(column.removeFromTop(h));

    // One more item height stays as a bottom margin, and the component's height becomes the bottom
    // of the used column.
    column.removeFromTop(h);
    setSize(width, column.getY());
}
} // namespace orvane
