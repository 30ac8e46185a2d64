/*
 * Builds and runs the plug-in's main window. The constructor optionally attaches OpenGL, builds
 * the top bar and the control panel, starts the refresh timer and adds the overlay panels hidden
 * over everything. User changes move from the slider and button listener callbacks to the host as
 * parameter gestures, while the two wheels drive the voice engine directly. The refresh timer
 * works the other way, pulling parameter and engine state into the controls, and redraws captions
 * only when their cached "shown" value changes. The current page lives in the processor, and an
 * artwork re-render rebuilds the UI asynchronously behind the loading overlay.
 */
#include "editor/KV41PluginWindow.h"

#include "editor/KV41Editor.h"
#include "processor/KV41Processor.h"

namespace
{
// A parameter counts as on when its normalised value is at least 0.5, so 0.5 is on and 0.49 is
// off; a null parameter is off.
bool isOn(const juce::AudioProcessorParameter* parameter)
{
    return parameter != nullptr && parameter->getValue() >= 0.5f;
}

// A null label is skipped, so a caption pointer that was never assigned costs nothing.
void setLabelActive(juce::Label* label, bool active, juce::Colour highlight, juce::Colour idle)
{
    if (label != nullptr)
        label->setColour(juce::Label::textColourId, active ? highlight : idle);
}
} // namespace

KV41PluginWindow::KV41PluginWindow(KV41Processor& p, KV41Editor& owner)
    : routingWindow(p)
    , tuningPanel(p)
    , processor(&p)
    , editor(&owner)
    , keyboard(p.keyboardState, juce::KeyboardComponentBase::horizontalKeyboard)
{
    // Keeps the loading overlay in front of its siblings, including the overlays added after it in
    // the loop below.
    loadingOverlay.setAlwaysOnTop(true);

    // The renderer callbacks are empty, so OpenGL only takes over compositing. The context is
    // attached only when the "VT-AccelerateGUI" setting is true.
    openGLContext.setRenderer(this);
    openGLContext.setMultisamplingEnabled(true);
    if (settings.getMakerBool("VT-AccelerateGUI", false))
        openGLContext.attachTo(*getTopLevelComponent());

    // The window always keeps the design size; the editor scales it as a whole.
    setSize(kWidth, kHeight);
    setOpaque(true);

    // Icons must be loaded before initTopBar uses them. artworkReady repeats the first three calls
    // in the same order after a re-render.
    loadTopBarIcons();
    initTopBar();
    initUI();
    initMorePopupMenu();
    optionsMenu.setLookAndFeel(processor->lookAndFeel.get());

    // Refreshes run at the processor's guiRefreshInterval and are dispatched by timerCallback.
    startTimer(kRefreshTimerId, processor->guiRefreshInterval);

    // The overlays start hidden and cover the whole window. Because they are added after the panel
    // controls, they sit in front of them.
    for (auto* overlay : {static_cast<juce::Component*>(&aboutWindow), static_cast<juce::Component*>(&presetBrowser),
                          static_cast<juce::Component*>(&presetSaveWindow),
                          static_cast<juce::Component*>(&notificationWindow),
                          static_cast<juce::Component*>(&loadingOverlay)})
    {
        addChildComponent(*overlay);
        overlay->setBounds(getLocalBounds());
    }

    setLookAndFeel(processor->lookAndFeel.get());
}

// Look-and-feel pointers are cleared and open menus dismissed before the members go away, so no
// menu or component is left pointing at a deleted look-and-feel. The timers stop before the OpenGL
// context detaches.
KV41PluginWindow::~KV41PluginWindow()
{
    setLookAndFeel(nullptr);
    socialMenu.setLookAndFeel(nullptr);
    optionsMenu.setLookAndFeel(nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    stopTimer(kRefreshTimerId);
    stopTimer(kLockPassTimerId);
    loadingOverlay.stopTimer();
    openGLContext.detach();
}

void KV41PluginWindow::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kBackgroundColour));
}

// A click on the window background closes the value bubble of every registered knob.
void KV41PluginWindow::mouseDown(const juce::MouseEvent&)
{
    for (auto* knob : knobs)
        knob->dismissBubble();
}

// Linear search over names truncated to 50 characters; the first match wins and no match gives
// nullptr.
juce::AudioProcessorParameter* KV41PluginWindow::findParameter(const juce::String& name) const
{
    for (auto* parameter : processor->getParameters())
        if (parameter->getName(50) == name)
            return parameter;

    return nullptr;
}

// Gives -1 for a null parameter, and also when the parameter is not in the processor's list,
// because indexOf returns -1.
int KV41PluginWindow::parameterIndexOf(const juce::AudioProcessorParameter* parameter) const
{
    return parameter != nullptr
               ? processor->getParameters().indexOf(const_cast<juce::AudioProcessorParameter*>(parameter))
               : -1;
}

// Searches only the knobs registered in knobs, so the wheels, which are not registered there, are
// never found.
orvane::OrvaneKnob* KV41PluginWindow::findKnob(const juce::String& parameterName) const
{
    for (auto* knob : knobs)
        if (knob->parameter != nullptr && knob->parameter->getName(50) == parameterName)
            return knob;

    return nullptr;
}

orvane::OrvaneButton* KV41PluginWindow::findButton(const juce::String& parameterName) const
{
    for (auto* button : buttons)
        if (button->getParameter() != nullptr && button->getParameter()->getName(50) == parameterName)
            return button;

    return nullptr;
}

// The processor's lock list is keyed by parameter name (at most 50 characters), not by index.
bool KV41PluginWindow::isLocked(const juce::AudioProcessorParameter* parameter) const
{
    return parameter != nullptr && processor->getLockedParameters().contains(parameter->getName(50));
}

//======================================================================================================================
// Pages and switch actions.

void KV41PluginWindow::updatePanelVisibility()
{
    // The page is read as unsigned, so any value outside the enum fails the page < 2 test. For
    // example, page 1 shows the wheels and the tuning panel and hides the keyboard and the effect
    // rack.
    const auto page = static_cast<unsigned int>(processor->page.load());

    for (auto* component : keyboardPageComponents)
        component->setVisible(page < 2);
    for (auto* label : wheelCaptions)
        label->setVisible(page < 2);

    keyboard.setVisible(page == keysPage);
    tuningPanel.setVisible(page == tunePage);
    routingWindow.setVisible(page == fxPage);
    fxPageBackground.setVisible(page == fxPage);
    fxMasterButton.setVisible(page == fxPage);
    for (auto* label : fxMasterCaptions)
        label->setVisible(page == fxPage);

    // The tabs are set without notification, so their onClick does not call selectPage again.
    keysTab.setToggleState(page == keysPage, juce::dontSendNotification);
    tuneTab.setToggleState(page == tunePage, juce::dontSendNotification);
    fxTab.setToggleState(page == fxPage, juce::dontSendNotification);
}

void KV41PluginWindow::selectPage(int page)
{
    // Because the page is stored in the processor, a rebuilt window starts on the same page when
    // initUI reads it back.
    processor->page.store(page);
    updatePanelVisibility();
}

void KV41PluginWindow::switchAllEffects(bool on)
{
    // The memory and the parameters are in the order drive, phaser, echo, spring.
    juce::AudioProcessorParameter* const units[] = {processor->driveEnable, processor->phaserEnable,
                                                    processor->echoEnable, processor->springEnable};
    // The loops index units by memory's positions, so memory follows the four units' order.
    auto& memory = processor->savedEffectEnables;

    if (on)
    {
        // Switching on restores the remembered states when any of them is on. With memory {false,
        // true, false, false}, only the phaser comes on. When none is remembered, all four come on
        // and memory takes their new states.
        const bool remembered = std::any_of(memory.begin(), memory.end(), [](bool b) { return b; });
        for (size_t i = 0; i < memory.size(); ++i)
            units[i]->setValueNotifyingHost(remembered ? (memory[i] ? 1.0f : 0.0f) : 1.0f);

        if (!remembered)
            for (size_t i = 0; i < memory.size(); ++i)
                memory[i] = isOn(units[i]);
    }
    else
    {
        // Switching off first records which units were on, so the next switch-on brings back
        // exactly those.
        for (size_t i = 0; i < memory.size(); ++i)
            memory[i] = isOn(units[i]);
        for (auto* unit : units)
            unit->setValueNotifyingHost(0.0f);
    }
}

//======================================================================================================================
// Control binding.

void KV41PluginWindow::sliderDragStarted(juce::Slider* slider)
{
    // Only knobs bound to a parameter open a host gesture; the wheels have no parameter and are
    // skipped.
    if (auto* knob = dynamic_cast<orvane::OrvaneKnob*>(slider); knob != nullptr && knob->parameter != nullptr)
        knob->parameter->beginChangeGesture();
}

void KV41PluginWindow::sliderValueChanged(juce::Slider* slider)
{
    const auto value = static_cast<float>(slider->getValue());

    // The wheels play the engine directly (no parameter, no host automation); the engine takes the values over at its
    // next block, applying the modulation wheel's vibrato rule itself.
    if (slider == &pitchWheel)
        processor->voiceEngine.setPitchBendFromUi(value * 2.0f - 1.0f);
    else if (slider == &modWheel)
        processor->voiceEngine.setModWheelFromUi(value);
    else if (auto* knob = dynamic_cast<orvane::OrvaneKnob*>(slider); knob != nullptr && knob->parameter != nullptr)
        knob->parameter->setValueNotifyingHost(value);
}

void KV41PluginWindow::sliderDragEnded(juce::Slider* slider)
{
    // The pitch wheel springs back: releasing it sends a bend of 0. The mod wheel keeps its value.
    if (slider == &pitchWheel)
        processor->voiceEngine.setPitchBendFromUi(0.0f);
    else if (auto* knob = dynamic_cast<orvane::OrvaneKnob*>(slider); knob != nullptr && knob->parameter != nullptr)
        knob->parameter->endChangeGesture();
}

void KV41PluginWindow::buttonClicked(juce::Button* clicked)
{
    auto* button = dynamic_cast<orvane::OrvaneButton*>(clicked);
    // Buttons with no parameter, such as the view tabs and the FX master, act only through their
    // own onClick.
    if (button == nullptr || button->getParameter() == nullptr)
        return;

    auto* parameter = button->getParameter();
    // The whole change is one gesture: 1 for a toggled-on button, 0 otherwise.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(button->getToggleState() ? 1.0f : 0.0f);
    parameter->endChangeGesture();
}

//======================================================================================================================
// Refresh.

void KV41PluginWindow::timerCallback(int timerId)
{
    // Timer ids select the work: the periodic refresh, or the lock pass that initUI schedules.
    if (timerId == kRefreshTimerId)
        refreshControls();
    else if (timerId == kLockPassTimerId)
        applyLockedParameters();
}

void KV41PluginWindow::refreshControls()
{
    // Every registered control re-reads its parameter on every tick, so host automation shows
    // within one interval.
    for (auto* knob : knobs)
        knob->updateFromParameter();
    for (auto* button : buttons)
        button->updateFromParameter();

    // The FX master switch is brought up to date before the captions, so its "ON" follows in the same tick.
    notificationsButton.setToggleState(notificationWindow.isVisible(), juce::dontSendNotification);

    // The FX master follows the effects only while the FX page is shown; it is on when any of the
    // four enables is on.
    const int page = processor->page.load();
    if (page == fxPage)
        fxMasterButton.setToggleState(isOn(processor->driveEnable) || isOn(processor->phaserEnable) ||
                                          isOn(processor->echoEnable) || isOn(processor->springEnable),
                                      juce::dontSendNotification);

    // Not forced, so only the groups whose cached state changed are redrawn.
    refreshCaptionHighlights(false);

    if (page == keysPage || page == tunePage)
    {
        // The engine's bend of -1..1 is mapped back to 0..1 (-1 becomes 0, 0 becomes 0.5). No
        // notification is sent, so sliderValueChanged does not send the value back to the engine.
        pitchWheel.setValueAndRefreshText(juce::dontSendNotification,
                                          (1.0 + processor->voiceEngine.getPitchBendForDisplay()) * 0.5);
        modWheel.setValueAndRefreshText(juce::dontSendNotification, processor->voiceEngine.getModWheelForDisplay());

        // The tuning panel's knobs are refreshed only while that page is visible.
        if (page == tunePage)
            for (auto* knob : tuningPanel.knobs)
                knob->updateFromParameter();
    }
    else if (page == fxPage)
    {
        // On the FX page the echo rate knob's step follows the sync switch; applyEchoRateRange
        // does nothing unless sync changed.
        applyEchoRateRange();
    }

    routingWindow.refreshEnabledStates();
    routingWindow.syncFromProcessor(RoutingWindow::kSlideMs);
    // A module's disabled layer shows whenever its enable parameter is off or null.
    for (auto* module : routingWindow.modules)
        module->disabledLayer.setVisible(!isOn(module->enableParameter));

    takeOverLearnedController();
    // Learn badges are rebuilt only when the processor reports a MIDI-learn change.
    if (processor->midiLearn.changed)
        refreshLearnBadges();
}

// Each group compares its state with a cached shown value that starts at -1, so the first call
// always paints. A forced call repaints every group.
void KV41PluginWindow::refreshCaptionHighlights(bool force)
{
    const int page = processor->page.load();
    if (page != shownPage || force)
    {
        shownPage = page;
        setLabelActive(keysTabCaption, page == keysPage, highlightColour, captionColour);
        setLabelActive(tuneTabCaption, page == tunePage, highlightColour, captionColour);
        setLabelActive(fxTabCaption, page == fxPage, highlightColour, captionColour);
    }

    const int fxMaster = fxMasterButton.getToggleState() ? 1 : 0;
    // The FX "ON" caption changes only on the FX page unless forced, matching the FX master
    // switch, which refreshControls updates only there.
    if (force || (page == fxPage && fxMaster != shownFxMaster))
    {
        shownFxMaster = fxMaster;
        setLabelActive(fxOnCaption, fxMaster != 0, highlightColour, captionColour);
    }

    const int wave = processor->vibratoWave->getIndex();
    if (wave != shownVibratoWave || force)
    {
        shownVibratoWave = wave;
        for (int i = 0; i < kNumWaveformIcons; ++i)
        {
            // Icon i is selected when the wave index equals i, so an index with no icon leaves all
            // icons unselected.
            waveformIcons[(size_t)i].selected = i == wave;
            waveformIcons[(size_t)i].repaint();
        }
    }

    const int mode = processor->envelopeMode->getIndex();
    if (mode != shownEnvelopeMode || force)
    {
        shownEnvelopeMode = mode;
        for (int j = 0; j < 3; ++j)
            setLabelActive(optionLabels[(size_t)j], mode == 2 - j, highlightColour, captionColour);
    }

    const int ensemble = isOn(processor->ensembleMode) ? 1 : 0;
    if (ensemble != shownEnsembleMode || force)
    {
        shownEnsembleMode = ensemble;
        // Labels 3 and 4 ("I" and "II") light for the ensemble parameter on and off respectively.
        setLabelActive(optionLabels[3], ensemble != 0, highlightColour, captionColour);
        setLabelActive(optionLabels[4], ensemble == 0, highlightColour, captionColour);
    }

    const int transposed = isOn(processor->transpose) ? 1 : 0;
    if (transposed != shownTranspose || force)
    {
        shownTranspose = transposed;
        // Label 5 ("OFF") lights when the transpose parameter is on, and label 6 ("-12") when it
        // is off.
        setLabelActive(optionLabels[5], transposed != 0, highlightColour, captionColour);
        setLabelActive(optionLabels[6], transposed == 0, highlightColour, captionColour);
    }
}

//======================================================================================================================
// Artwork.

void KV41PluginWindow::requestArtworkUpdate(float newBrightness, float newContrast)
{
    // Without shared artwork data nothing is re-rendered and the overlay is not shown.
    if (processor->sharedData == nullptr)
        return;

    // The overlay stays up and animates until artworkReady hides it.
    loadingOverlay.setVisible(true);
    loadingOverlay.startTimer(orvane::LoadingOverlay::kTickMs);

    // The cache calls back on its own thread, possibly after this window is gone: the callback holds only a weak
    // reference and hands the rebuild to the message thread, so it never waits for that thread (which may itself be
    // waiting for the cache to stop) and never touches a deleted window.
    juce::Component::SafePointer<KV41PluginWindow> safeWindow(this);
    processor->sharedData->requestUpdate(newBrightness, newContrast,
                                         [safeWindow]
                                         {
                                             juce::MessageManager::callAsync(
                                                 [safeWindow]
                                                 {
                                                     if (auto* window = safeWindow.getComponent())
                                                         window->artworkReady();
                                                 });
                                         });
}

void KV41PluginWindow::artworkReady()
{
    // Counts the rebuilds that completed; the count is read through getArtworkRebuildCount.
    ++artworkRebuilds;
    // Rebuilds from the new images in the constructor's order, before the overlay is hidden.
    loadTopBarIcons();
    initTopBar();
    initUI();
    loadingOverlay.stopTimer();
    loadingOverlay.setVisible(false);
}

void KV41PluginWindow::rebuildPluginWindow()
{
    // The editor deletes this window during this call, so nothing may touch its members
    // afterwards.
    editor->rebuildWindow();
}
