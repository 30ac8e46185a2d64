/*
 * Builds and rebuilds the device, channel, sample rate and buffer size controls for one device
 * type from the state of the shared device manager in `setup.manager`. The panel listens to that
 * manager, and every change broadcast runs updateAllControls, which creates controls that are now
 * needed, destroys ones that are not, lays them out and resizes the panel. User edits reach
 * updateConfig through the controls' onChange lambdas; it changes a copy of the manager's setup
 * and applies it, and the manager's resulting broadcast refreshes the controls. Layout only
 * happens inside an enclosing OrvaneAudioDeviceSelectorComponent, which supplies the row height.
 */
#include "standalone/AudioDeviceSettingsPanel.h"

#include "standalone/OrvaneAudioDeviceSelectorComponent.h"

namespace orvane
{
namespace
{
// Negative so it never collides with device ids, which are index + 1. showCorrectDeviceName passes
// a not-found index of -1 straight through as this id, and updateConfig treats any negative id as
// "no device".
constexpr int kNoneItemId = -1;
// Far taller than any layout needs, so removeFromTop never runs out; the panel's real height is
// read back from how far the column was consumed.
constexpr int kColumnHeight = 3000;
constexpr int kMaxListRowHeight = 22;
constexpr int kChannelListMaxRows = 4;
constexpr int kHeightMargin = 4;
constexpr double kFallbackSampleRateHz = 48000.0; // a device reporting 0 Hz
constexpr float kColumnXOfWidth = 0.35f;
constexpr float kColumnWidthOfWidth = 0.6f;
constexpr int kMeterWidthDivisor = 6; // the meter's share of the input row when there is no test button
} // namespace

juce::String AudioDeviceSettingsPanel::bufferSizeText(int samples, double sampleRateHz)
{
    const double rate = sampleRateHz == 0.0 ? kFallbackSampleRateHz : sampleRateHz;
    return juce::String(samples) + " samples (" + juce::String(samples * 1000.0 / rate, 1) + " ms)";
}

AudioDeviceSettingsPanel::AudioDeviceSettingsPanel(juce::AudioIODeviceType& t, AudioDeviceSetupDetails& setupDetails,
                                                   bool hideAdvancedOptionsWithButton)
    : type(t)
    , setup(setupDetails)
{
    if (hideAdvancedOptionsWithButton)
    {
        showAdvancedSettingsButton = std::make_unique<juce::TextButton>(TRANS("Show advanced settings..."));
        addAndMakeVisible(showAdvancedSettingsButton.get());
        showAdvancedSettingsButton->setClickingTogglesState(true);
        showAdvancedSettingsButton->onClick = [this] { toggleAdvancedSettings(); };
    }

    // Scanning must happen before any getDeviceNames or getIndexOfDevice call. The listener added
    // here is removed in the destructor, so the callback never reaches a destroyed panel.
    type.scanForDevices();
    setup.manager->addChangeListener(this);
}

AudioDeviceSettingsPanel::~AudioDeviceSettingsPanel()
{
    setup.manager->removeChangeListener(this);
}

void AudioDeviceSettingsPanel::changeListenerCallback(juce::ChangeBroadcaster*)
{
    updateAllControls();
}

// Any label already held in `label` is replaced. The new label is attached to the left of `owner`,
// so it follows the owner's bounds. The reference is returned so callers can chain settings onto
// it.
juce::Label& AudioDeviceSettingsPanel::makeLabel(std::unique_ptr<juce::Label>& label, const juce::String& text,
                                                 juce::Component& owner)
{
    label = std::make_unique<juce::Label>(juce::String(), text);
    label->attachToComponent(&owner, true);
    return *label;
}

// Device boxes are refreshed first. The per-device controls are rebuilt only while a device is
// open; otherwise they are destroyed so that resized skips them, and both device boxes show the
// "none" item.
void AudioDeviceSettingsPanel::updateAllControls()
{
    updateOutputsComboBox();
    updateInputsComboBox();
    updateControlPanelButton();
    updateResetButton();

    if (auto* device = setup.manager->getCurrentAudioDevice())
    {
        updateChannelList(Direction::output, *device);
        updateChannelList(Direction::input, *device);
        updateSampleRateComboBox(*device);
        updateBufferSizeComboBox(*device);
    }
    else
    {
        inputChanLabel.reset();
        outputChanLabel.reset();
        sampleRateLabel.reset();
        bufferSizeLabel.reset();
        inputChanList.reset();
        outputChanList.reset();
        sampleRateDropDown.reset();
        bufferSizeDropDown.reset();

        if (outputDeviceDropDown != nullptr)
            outputDeviceDropDown->setSelectedId(kNoneItemId, juce::dontSendNotification);
        if (inputDeviceDropDown != nullptr)
            inputDeviceDropDown->setSelectedId(kNoneItemId, juce::dontSendNotification);
    }

    // Newly created children pick up the panel's look and feel before layout.
    sendLookAndFeelChange();
    resized();

    // Final height follows the lowest child plus a small margin, overriding the height resized set
    // from the column.
    int lowestBottom = 0;
    for (auto* child : getChildren())
        lowestBottom = juce::jmax(lowestBottom, child->getBottom());
    setSize(getWidth(), lowestBottom + kHeightMargin);
}

// A list appears only when the setup allows channels in this direction and the device offers more
// channel names than the minimum. Example: a minimum of 2 with a two-output device gives 2 < 2,
// false, so the list and its label are removed because there is nothing to choose.
void AudioDeviceSettingsPanel::updateChannelList(Direction direction, juce::AudioIODevice& device)
{
    const bool isOutput = direction == Direction::output;
    auto& list = isOutput ? outputChanList : inputChanList;
    auto& label = isOutput ? outputChanLabel : inputChanLabel;
    const int maxChannels = isOutput ? setup.maxNumOutputChannels : setup.maxNumInputChannels;
    const int minChannels = isOutput ? setup.minNumOutputChannels : setup.minNumInputChannels;
    const int numNames = isOutput ? device.getOutputChannelNames().size() : device.getInputChannelNames().size();

    if (maxChannels > 0 && minChannels < numNames)
    {
        if (list == nullptr)
        {
            // Created once and kept across updates; only its contents are refreshed each time.
            list = std::make_unique<ChannelSelectorListBox>(
                setup, isOutput ? ChannelSelectorListBox::audioOutputType : ChannelSelectorListBox::audioInputType,
                isOutput ? TRANS("(no audio output channels found)") : TRANS("(no audio input channels found)"));
            addAndMakeVisible(list.get());
            makeLabel(label, isOutput ? TRANS("Active output channels:") : TRANS("Active input channels:"), *list)
                .setJustificationType(juce::Justification::centredRight);
        }
        list->refresh();
    }
    else
    {
        label.reset();
        list.reset();
    }
}

void AudioDeviceSettingsPanel::updateOutputsComboBox()
{
    // A combined-device type always gets this box, labelled "Device:", even with no outputs
    // allowed. The test button is added only when outputs are allowed.
    if (setup.maxNumOutputChannels > 0 || !type.hasSeparateInputsAndOutputs())
    {
        if (outputDeviceDropDown == nullptr)
        {
            outputDeviceDropDown = std::make_unique<juce::ComboBox>();
            outputDeviceDropDown->onChange = [this] { updateConfig(true, false, false, false); };
            addAndMakeVisible(outputDeviceDropDown.get());
            makeLabel(outputDeviceLabel, type.hasSeparateInputsAndOutputs() ? TRANS("Output:") : TRANS("Device:"),
                      *outputDeviceDropDown);

            if (setup.maxNumOutputChannels > 0)
            {
                testButton = std::make_unique<juce::TextButton>(TRANS("Test"), TRANS("Plays a test tone"));
                addAndMakeVisible(testButton.get());
                testButton->onClick = [this] { setup.manager->playTestSound(); };
            }
        }
        addNamesToDeviceBox(*outputDeviceDropDown, false);
    }
    // Runs even when the box was never created; showCorrectDeviceName returns early on null.
    showCorrectDeviceName(outputDeviceDropDown.get(), false);
}

void AudioDeviceSettingsPanel::updateInputsComboBox()
{
    // Only types with separate inputs get an input box; the level meter is created and shown
    // together with it.
    if (setup.maxNumInputChannels > 0 && type.hasSeparateInputsAndOutputs())
    {
        if (inputDeviceDropDown == nullptr)
        {
            inputDeviceDropDown = std::make_unique<juce::ComboBox>();
            inputDeviceDropDown->onChange = [this] { updateConfig(false, true, false, false); };
            addAndMakeVisible(inputDeviceDropDown.get());
            makeLabel(inputDeviceLabel, TRANS("Input:"), *inputDeviceDropDown);

            inputLevelMeter = std::make_unique<OrvaneSimpleDeviceManagerInputLevelMeter>(*setup.manager);
            addAndMakeVisible(inputLevelMeter.get());
        }
        addNamesToDeviceBox(*inputDeviceDropDown, true);
    }
    showCorrectDeviceName(inputDeviceDropDown.get(), true);
}

// Item ids are index + 1 because JUCE combo boxes reject id 0. "none" is selected until
// showCorrectDeviceName picks the open device.
void AudioDeviceSettingsPanel::addNamesToDeviceBox(juce::ComboBox& box, bool isInputs)
{
    const auto names = type.getDeviceNames(isInputs);
    box.clear(juce::dontSendNotification);
    for (int i = 0; i < names.size(); ++i)
        box.addItem(names[i], i + 1);
    box.addItem("<< " + TRANS("none") + " >>", kNoneItemId);
    box.setSelectedId(kNoneItemId, juce::dontSendNotification);
}

// Maps the open device's index to an item id, e.g. index 0 becomes id 1, and -1 stays -1,
// selecting "none". The test button is enabled only while an output device is open.
void AudioDeviceSettingsPanel::showCorrectDeviceName(juce::ComboBox* box, bool isInput)
{
    if (box == nullptr)
        return;

    const int index = type.getIndexOfDevice(setup.manager->getCurrentAudioDevice(), isInput);
    box->setSelectedId(index < 0 ? index : index + 1, juce::dontSendNotification);

    if (testButton != nullptr && !isInput)
        testButton->setEnabled(index >= 0);
}

// Unlike the reset button, this button is destroyed and rebuilt on every update.
void AudioDeviceSettingsPanel::updateControlPanelButton()
{
    showUIButton.reset();

    auto* device = setup.manager->getCurrentAudioDevice();
    if (device != nullptr && device->hasControlPanel())
    {
        showUIButton =
            std::make_unique<juce::TextButton>(TRANS("Control Panel"), TRANS("Opens the device's own control panel"));
        addAndMakeVisible(showUIButton.get());
        showUIButton->onClick = [this] { showDeviceUIPanel(); };
    }
    resized();
}

void AudioDeviceSettingsPanel::updateResetButton()
{
    auto* device = setup.manager->getCurrentAudioDevice();
    if (device != nullptr && device->hasControlPanel())
    {
        if (resetDeviceButton == nullptr)
        {
            resetDeviceButton = std::make_unique<juce::TextButton>(
                TRANS("Reset Device"),
                TRANS("Resets the audio interface - sometimes needed after changing a device's properties in its "
                      "custom control panel"));
            addAndMakeVisible(resetDeviceButton.get());
            resetDeviceButton->onClick = [this] { resetDevice(); };
            resized();
        }
    }
    else
    {
        resetDeviceButton.reset();
    }
}

void AudioDeviceSettingsPanel::updateSampleRateComboBox(juce::AudioIODevice& device)
{
    if (sampleRateDropDown == nullptr)
    {
        sampleRateDropDown = std::make_unique<juce::ComboBox>();
        addAndMakeVisible(sampleRateDropDown.get());
        makeLabel(sampleRateLabel, TRANS("Sample rate:"), *sampleRateDropDown);
    }
    else
    {
        // onChange is detached while the items are rebuilt and reattached at the end, so refilling
        // does not call updateConfig.
        sampleRateDropDown->clear();
        sampleRateDropDown->onChange = nullptr;
    }

    for (const auto rate : device.getAvailableSampleRates())
    {
        // Item ids are the rounded rate in Hz, e.g. 44100.0 becomes 44100; updateConfig reads the
        // id back as the new sample rate.
        const int rateHz = juce::roundToInt(rate);
        sampleRateDropDown->addItem(juce::String(rateHz) + " Hz", rateHz);
    }

    // Selects by text, so the current rate must round to the same label as one of the items.
    sampleRateDropDown->setText(juce::String(juce::roundToInt(device.getCurrentSampleRate())) + " Hz",
                                juce::dontSendNotification);
    sampleRateDropDown->onChange = [this] { updateConfig(false, false, true, false); };
}

void AudioDeviceSettingsPanel::updateBufferSizeComboBox(juce::AudioIODevice& device)
{
    if (bufferSizeDropDown == nullptr)
    {
        bufferSizeDropDown = std::make_unique<juce::ComboBox>();
        addAndMakeVisible(bufferSizeDropDown.get());
        makeLabel(bufferSizeLabel, TRANS("Audio buffer size:"), *bufferSizeDropDown);
    }
    else
    {
        bufferSizeDropDown->clear();
        bufferSizeDropDown->onChange = nullptr;
    }

    const double rate = device.getCurrentSampleRate();
    // Only device sizes that also appear in kBufferSizes are offered; each item's id is the size
    // in samples.
    for (const auto size : device.getAvailableBufferSizes())
        if (std::find(std::begin(kBufferSizes), std::end(kBufferSizes), size) != std::end(kBufferSizes))
            bufferSizeDropDown->addItem(bufferSizeText(size, rate), size);

    bufferSizeDropDown->setSelectedId(device.getCurrentBufferSizeSamples(), juce::dontSendNotification);
    bufferSizeDropDown->onChange = [this] { updateConfig(false, false, false, true); };
}

// Applies one kind of change per call, and a device change takes precedence over the other flags.
// Every branch starts from the manager's current setup, so fields the user did not touch keep
// their values.
void AudioDeviceSettingsPanel::updateConfig(bool outputDeviceChanged, bool inputDeviceChanged, bool sampleRateChanged,
                                            bool bufferSizeChanged)
{
    auto config = setup.manager->getAudioDeviceSetup();
    juce::String error;

    if (outputDeviceChanged || inputDeviceChanged)
    {
        // An id below zero is the "none" item, stored as an empty name.
        if (outputDeviceDropDown != nullptr)
            config.outputDeviceName =
                outputDeviceDropDown->getSelectedId() < 0 ? juce::String() : outputDeviceDropDown->getText();
        if (inputDeviceDropDown != nullptr)
            config.inputDeviceName =
                inputDeviceDropDown->getSelectedId() < 0 ? juce::String() : inputDeviceDropDown->getText();
        // A combined device serves both directions, so the input name mirrors the output name.
        if (!type.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;

        // Only the side that changed falls back to its default channels; the other side keeps its
        // selection.
        if (inputDeviceChanged)
            config.useDefaultInputChannels = true;
        else
            config.useDefaultOutputChannels = true;

        error = setup.manager->setAudioDeviceSetup(config, true);

        showCorrectDeviceName(inputDeviceDropDown.get(), true);
        showCorrectDeviceName(outputDeviceDropDown.get(), false);
        updateControlPanelButton();
        resized();
    }
    else if (sampleRateChanged)
    {
        // An id of 0 means nothing is selected, e.g. after the user typed text, so nothing is
        // applied.
        if (sampleRateDropDown->getSelectedId() > 0)
        {
            config.sampleRate = sampleRateDropDown->getSelectedId();
            error = setup.manager->setAudioDeviceSetup(config, true);
        }
    }
    else if (bufferSizeChanged)
    {
        if (bufferSizeDropDown->getSelectedId() > 0)
        {
            config.bufferSize = bufferSizeDropDown->getSelectedId();
            error = setup.manager->setAudioDeviceSetup(config, true);
        }
    }

    // The warning is shown asynchronously so this onChange handler returns straight away.
    if (error.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                               TRANS("Error when trying to open audio device!"), error);
}

// While the device's own control panel is open, an opaque modal component on the desktop blocks
// input to the app. Leaving the inner scope destroys it. If the panel asks for a reopen, the
// device is closed and restarted, and the window is brought back to the front.
void AudioDeviceSettingsPanel::showDeviceUIPanel()
{
    auto* device = setup.manager->getCurrentAudioDevice();
    if (device == nullptr)
        return;

    bool reopen = false;
    {
        juce::Component modalWindow;
        modalWindow.setOpaque(true);
        modalWindow.addToDesktop(0);
        modalWindow.enterModalState();
        reopen = device->showControlPanel();
    }

    if (reopen)
    {
        setup.manager->closeAudioDevice();
        setup.manager->restartLastAudioDevice();
        getTopLevelComponent()->toFront(true);
    }
}

void AudioDeviceSettingsPanel::resetDevice()
{
    setup.manager->closeAudioDevice();
    setup.manager->restartLastAudioDevice();
}

// The button toggles its own state on click, so this only reads that state, updates the text and
// relays out.
void AudioDeviceSettingsPanel::toggleAdvancedSettings()
{
    showAdvancedSettingsButton->setButtonText((showAdvancedSettingsButton->getToggleState() ? "Hide " : "Show ") +
                                              TRANS("advanced settings..."));
    resized();
}

// Does nothing without an enclosing selector, since the row height comes from it. Example: width
// 500 gives a column from x 175 that is 300 wide; a row height of 24 gives 6-pixel spacing.
void AudioDeviceSettingsPanel::resized()
{
    auto* selector = findParentComponentOfClass<OrvaneAudioDeviceSelectorComponent>();
    if (selector == nullptr)
        return;

    const int width = getWidth();
    const int columnX = juce::roundToInt(kColumnXOfWidth * (float)width);
    const int h = selector->getItemHeight();
    const int space = h / 4;
    juce::Rectangle<int> column(columnX, 0, juce::roundToInt(kColumnWidthOfWidth * (float)width), kColumnHeight);

    if (outputDeviceDropDown != nullptr)
    {
        auto row = column.removeFromTop(h);
        if (testButton != nullptr)
        {
            testButton->changeWidthToFitText(h);
            testButton->setBounds(row.removeFromRight(testButton->getWidth()));
            row.removeFromRight(space);
        }
        outputDeviceDropDown->setBounds(row);
        column.removeFromTop(space);
    }

    if (inputDeviceDropDown != nullptr)
    {
        auto row = column.removeFromTop(h);
        // The meter matches the test button's width so both rows line up; without the button it
        // takes a sixth of the row.
        inputLevelMeter->setBounds(
            row.removeFromRight(testButton != nullptr ? testButton->getWidth() : row.getWidth() / kMeterWidthDivisor));
        row.removeFromRight(space);
        inputDeviceDropDown->setBounds(row);
        column.removeFromTop(space);
    }

    auto placeChannelList = [&](ChannelSelectorListBox* list, juce::Label* label)
    {
        if (list == nullptr)
            return;
        // Rows are capped at 22 pixels. The list is sized to its best height for at most four
        // rows, and its label sits left of the column, centred on the list.
        list->setRowHeight(juce::jmin(kMaxListRowHeight, h));
        list->setBounds(column.removeFromTop(list->getBestHeight(kChannelListMaxRows * list->getRowHeight())));
        label->setBounds(0, list->getBounds().getCentreY() - h / 2, columnX, h);
        column.removeFromTop(space);
    };
    placeChannelList(outputChanList.get(), outputChanLabel.get());
    placeChannelList(inputChanList.get(), inputChanLabel.get());

    column.removeFromTop(2 * space);

    // The toggle is placed only when both advanced boxes exist.
    if (showAdvancedSettingsButton != nullptr && sampleRateDropDown != nullptr && bufferSizeDropDown != nullptr)
    {
        showAdvancedSettingsButton->setBounds(column.removeFromTop(h));
        column.removeFromTop(space);
        showAdvancedSettingsButton->changeWidthToFitText();
    }

    // Without a toggle button the advanced controls are always shown.
    const bool advancedSettingsVisible =
        showAdvancedSettingsButton == nullptr || showAdvancedSettingsButton->getToggleState();

    for (auto* box : {sampleRateDropDown.get(), bufferSizeDropDown.get()})
    {
        if (box == nullptr)
            continue;
        box->setVisible(advancedSettingsVisible);
        if (advancedSettingsVisible)
        {
            box->setBounds(column.removeFromTop(h));
            column.removeFromTop(space);
        }
    }

    column.removeFromTop(space);

    if (showUIButton != nullptr || resetDeviceButton != nullptr)
    {
        auto row = column.removeFromTop(h);
        for (auto* button : {showUIButton.get(), resetDeviceButton.get()})
        {
            if (button == nullptr)
                continue;
            // The control panel and reset buttons are hidden together with the advanced boxes, but
            // their row is still reserved.
            button->setVisible(advancedSettingsVisible);
            button->changeWidthToFitText(h);
            button->setBounds(row.removeFromLeft(button->getWidth()));
            row.removeFromLeft(space);
        }
        column.removeFromTop(space);
    }

    // The panel's height becomes the y where the consumed column ends.
    setSize(width, column.getY());
}
} // namespace orvane
