// The window's set-up: the control panel below the top bar, laid out from tables of design positions.

#include "editor/KV41PluginWindow.h"

#include "BinaryData.h"
#include "processor/KV41Processor.h"

namespace
{
// Frame count of every knob and wheel film strip.
constexpr int kStripFrames = 129;
// Frame count of the three-position switch strips.
constexpr int kSwitchFrames = 3;
constexpr int kRotary = juce::Slider::RotaryHorizontalVerticalDrag;
constexpr int kVertical = juce::Slider::LinearVertical;
// Passed to every knob and wheel through setSizeFactor.
constexpr int kSizeFactor = 2;
constexpr float kBubbleScale = 0.95f;
constexpr int kPopupStyle = 2;

// One control of the main panel, in creation order; knobs and switches are numbered separately in their own arrays.
struct PanelControl
{
    // Parameter name, matched by findParameter; a name with no parameter binds the control to
    // nullptr.
    const char* parameter;
    const char* image;   // film strip of a knob, or a switch's off image
    // A null onImage makes the row a knob; a non-null one makes it a two-image switch.
    const char* onImage; // null for a knob
    // Film strip frames for knobs; 0 for switches, which do not use it.
    int frames;
    // Design position within the window.
    int x, y;
    // True makes a linear vertical slider; false makes a rotary drag knob.
    bool vertical;
};

// Holds 21 knob rows and 8 switch rows. initUI fills panelKnobs and panelSwitches in row order,
// which leaves the last two of panelKnobs' 23 for the wheel knobs. The two three-position switches
// are knob rows drawn by choice.
constexpr PanelControl kPanelControls[] = {
    {"Organ 8", "slider_png", nullptr, kStripFrames, 78, 127, true},
    {"Organ 4", "slider_png", nullptr, kStripFrames, 131, 127, true},
    {"Organ 2", "slider_png", nullptr, kStripFrames, 184, 127, true},
    {"Organ 1", "slider_png", nullptr, kStripFrames, 237, 127, true},
    {"Organ I", "yellow_off_png", "yellow_on_png", 0, 328, 165, false},
    {"Organ II", "yellow_off_png", "yellow_on_png", 0, 388, 165, false},
    {"Organ Ensemble", "beige_off_png", "beige_on_png", 0, 461, 165, false},
    {"Organ Volume", "slider_png", nullptr, kStripFrames, 552, 127, true},
    {"Organ Pan", "tiny_knob_2_png", nullptr, kStripFrames, 572, 67, false},
    {"Strings 8", "blue_off_png", "blue_on_png", 0, 661, 165, false},
    {"Strings 4", "blue_off_png", "blue_on_png", 0, 721, 165, false},
    {"Strings Ensemble", "beige_off_png", "beige_on_png", 0, 794, 165, false},
    {"Strings Attack", "slider_png", nullptr, kStripFrames, 887, 127, true},
    {"Strings Volume", "slider_png", nullptr, kStripFrames, 961, 127, true},
    {"Strings Pan", "tiny_knob_2_png", nullptr, kStripFrames, 981, 67, false},
    {"Velocity", "smaller_knob_png", nullptr, kStripFrames, 78, 367, false},
    {"Bias", "smaller_knob_png", nullptr, kStripFrames, 78, 456, false},
    {"Tone", "slider_png", nullptr, kStripFrames, 184, 352, true},
    {"Vibrato Delay Time", "slider_png", nullptr, kStripFrames, 306, 352, true},
    {"Vibrato Rate", "slider_png", nullptr, kStripFrames, 380, 352, true},
    {"Vibrato Depth", "slider_png", nullptr, kStripFrames, 433, 352, true},
    {"Vibrato Wave", "_3way_switch_1_png", nullptr, kSwitchFrames, 531, 394, false},
    {"Release", "slider_png", nullptr, kStripFrames, 637, 352, true},
    {"Envelope Mode", "_3way_switch_1_png", nullptr, kSwitchFrames, 732, 348, false},
    {"Poly Attack", "smaller_knob_png", nullptr, kStripFrames, 743, 456, false},
    {"Ensemble Mode", "_2way_off1_png", "_2way_on1_png", 0, 862, 360, false},
    {"Ensemble Rate", "smaller_knob_png", nullptr, kStripFrames, 858, 456, false},
    {"Volume", "volume_knob_png", nullptr, kStripFrames, 956, 342, false},
    {"Transpose", "_2way_off1_png", "_2way_on1_png", 0, 973, 446, false},
};

// The effect units' controls, in creation order; positions are in the unit's panel.
struct EffectControl
{
    // Index into routingWindow.modules; the control is added to that module.
    int unit; // RoutingWindow effect id
    const char* parameter;
    const char* image;
    const char* onImage;
    int x, y;
};

// Holds 12 knob rows and 5 switch rows, matching effectKnobs and effectSwitches, which are filled
// in row order.
constexpr EffectControl kEffectControls[] = {
    {1, "Drive Enable", "stomp_off_png", "stomp_on_png", 32, 24},
    {1, "Drive Amount", "overdrive_knob_png", nullptr, 27, 52},
    {1, "Drive Tone", "tone_knob_png", nullptr, 95, 53},
    {1, "Drive Mix", "overdrive_knob_png", nullptr, 156, 52},
    {0, "Echo Enable", "stomp_off_png", "stomp_on_png", 32, 24},
    {0, "Echo Rate", "echo_knob_png", nullptr, 28, 47},
    {0, "Echo Feedback", "echo_knob_png", nullptr, 91, 47},
    {0, "Echo Mix", "echo_knob_png", nullptr, 154, 47},
    {0, "Echo Sync", "sync_off_png", "sync_on_png", 19, 48},
    {3, "Spring Enable", "stomp_off_png", "stomp_on_png", 32, 24},
    {3, "Spring PreDelay", "spring_knob_png", nullptr, 38, 52},
    {3, "Spring Tone", "spring_knob_png", nullptr, 98, 52},
    {3, "Spring Mix", "spring_knob_png", nullptr, 158, 52},
    {2, "Phaser Enable", "stomp_off_png", "stomp_on_png", 32, 24},
    {2, "Phaser Rate", "phase_knob_png", nullptr, 28, 47},
    {2, "Phaser Feedback", "phase_knob_png", nullptr, 91, 47},
    {2, "Phaser Mix", "phase_knob_png", nullptr, 154, 47},
};

// Captions with fixed bounds. The list decides the styling (see styleCaptions).
enum CaptionList : int
{
    // The values index the lists array in initCaptions, so their order must match that array.
    titles,
    captions,
    small,
    fxMaster,
    driveList,
    echoList,
    springList,
    phaserList,
    viewTabs,
    wheels
};

struct Caption
{
    const char* text;
    CaptionList list;
    int x, y, w, h;
};

// Bounds are in window coordinates, except the drive, echo, spring and phaser rows, which
// styleCaptions places inside their modules. initCaptions takes the first three viewTabs rows as
// the KEYS, TUNE and FX captions and the first fxMaster row as the "ON" caption, so those rows
// must stay first.
constexpr Caption kCaptions[] = {
    {"ORGAN", titles, 290, 67, 110, 22},
    {"8'", captions, 68, 123, 83, 16},
    {"4'", captions, 121, 123, 83, 16},
    {"2'", captions, 174, 123, 83, 16},
    {"1'", captions, 227, 123, 83, 16},
    {"ORGAN", small, 328, 115, 119, 16},
    {"I", captions, 318, 149, 79, 16},
    {"II", captions, 378, 149, 79, 16},
    {"ENSEMBLE", captions, 451, 149, 79, 16},
    {"VOLUME", captions, 542, 123, 83, 16},
    {"PAN", small, 595, 69, 30, 16},
    {"STRINGS", titles, 794, 67, 110, 22},
    {"8'", captions, 652, 149, 79, 16},
    {"4'", captions, 712, 149, 79, 16},
    {"STRINGS", small, 661, 115, 119, 16},
    {"ENSEMBLE", captions, 784, 149, 79, 16},
    {"ATTACK", captions, 877, 123, 83, 16},
    {"VOLUME", captions, 951, 123, 83, 16},
    {"PAN", small, 1004, 69, 30, 16},
    {"EXTRA", titles, 68, 303, 62, 16},
    {"VELOCITY", captions, 68, 343, 62, 16},
    {"BIAS", captions, 68, 432, 62, 16},
    {"TONE", titles, 174, 303, 83, 16},
    {"VIBRATO", titles, 277, 303, 326, 16},
    {"DELAY\nTIME", captions, 296, 332, 83, 32},
    {"RATE", captions, 370, 348, 83, 16},
    {"DEPTH", captions, 423, 348, 83, 16},
    {"WAVE", captions, 521, 378, 49, 20},
    {"ENVELOPE", titles, 628, 303, 181, 16},
    {"RELEASE", captions, 627, 348, 83, 16},
    {"MODE", captions, 722, 336, 49, 20},
    {"ATTACK", captions, 713, 432, 102, 16},
    {"ENSEMBLE", titles, 824, 303, 110, 16},
    {"MODE", captions, 852, 344, 50, 20},
    {"RATE", captions, 848, 432, 62, 16},
    {"VOLUME", titles, 946, 303, 97, 16},
    {"0", small, 961, 404, 24, 24},
    {"5", small, 983, 325, 24, 24},
    {"10", small, 1007, 404, 24, 24},
    {"TRANSPOSE", captions, 950, 430, 90, 20},
    {"ON", fxMaster, 73, 573, 47, 20},
    {"FX", fxMaster, 53, 645, 87, 40},
    {"DRIVE", driveList, 17, 111, 80, 20},
    {"MIX", driveList, 146, 111, 80, 20},
    {"TONE", driveList, 85, 100, 73, 20},
    {"RATE", echoList, 18, 103, 79, 20},
    {"FEEDBACK", echoList, 81, 103, 79, 20},
    {"MIX", echoList, 144, 103, 79, 20},
    {"PREDELAY", springList, 28, 103, 65, 20},
    {"TONE", springList, 88, 103, 65, 20},
    {"MIX", springList, 148, 103, 65, 20},
    {"RATE", phaserList, 18, 103, 80, 20},
    {"FEEDBACK", phaserList, 81, 103, 80, 20},
    {"MIX", phaserList, 144, 103, 80, 20},
    {"KEYS", viewTabs, 19, 550, 80, 30},
    {"TUNE", viewTabs, 19, 606, 80, 30},
    {"FX", viewTabs, 19, 662, 80, 30},
    {"vibrato", wheels, 103, 686, 65, 16},
    {"tone", wheels, 67, 686, 65, 16},
};

// Slider scales: the slider's parameter and the sides (0 left, 1 right) that carry "0", "5", "10".
struct SliderScale
{
    const char* parameter;
    // Each true side gets its own column of three labels.
    bool left, right;
};

// Every parameter here must be a panel knob already created by initUI; initCaptions asserts that
// findKnob finds it.
constexpr SliderScale kSliderScales[] = {
    {"Organ 8", true, false},           {"Organ 1", false, true},        {"Organ Volume", true, true},
    {"Strings Attack", true, true},     {"Strings Volume", false, true}, {"Tone", true, true},
    {"Vibrato Delay Time", true, true}, {"Vibrato Depth", false, true},  {"Release", true, true},
};

// Clickable option labels: text, the switch they set, offset from the switch, size and the value a click sets.
struct OptionLabel
{
    const char* text;
    // Looked up first as a knob, then as a button; the offset is taken from that control's
    // position.
    const char* parameter;
    int dx, dy, w, h;
    // The normalised value a click writes. For a three-choice parameter, 1.0, 0.5 and 0.0 select
    // indexes 2, 1 and 0.
    float value;
};

// Row order fixes the optionLabels indexes that refreshCaptionHighlights lights (0 to 2 envelope,
// 3 and 4 ensemble, 5 and 6 transpose).
constexpr OptionLabel kOptionLabels[] = {
    {"STANDARD", "Envelope Mode", 27, 10, 60, 24, 1.0f}, {"KEEP", "Envelope Mode", 27, 32, 60, 24, 0.5f},
    {"KILL", "Envelope Mode", 27, 54, 60, 24, 0.0f},     {"I", "Ensemble Mode", 23, 8, 28, 24, 1.0f},
    {"II", "Ensemble Mode", 23, 30, 28, 24, 0.0f},       {"OFF", "Transpose", 27, 8, 28, 24, 1.0f},
    {"-12", "Transpose", 27, 30, 28, 24, 0.0f},
};

// Waveform icons of "Vibrato Wave": offset from the switch and the value a click sets (index x 0.5).
constexpr juce::Point<int> kWaveformIconOffsets[] = {{33, 61}, {33, 39}, {33, 17}};
constexpr int kWaveformIconWidth = 14, kWaveformIconHeight = 10;

// These are the two knob rows that are drawn as switches and show no value bubble.
bool isThreePositionSwitch(const juce::String& parameter)
{
    return parameter == "Vibrato Wave" || parameter == "Envelope Mode";
}
} // namespace

juce::Image KV41PluginWindow::artwork(const char* name) const
{
    // Gives an empty image when there is no shared artwork data.
    return processor->sharedData != nullptr ? processor->sharedData->getImage(name) : juce::Image();
}

void KV41PluginWindow::setPanelKnob(orvane::OrvaneKnob& knob, const juce::String& parameterName, const char* image,
                                    int frames, int x, int y, bool vertical, juce::Component& parent)
{
    // Registering in knobs is what makes the knob refreshed, found by findKnob and given the
    // common settings.
    knobs.add(&knob);
    parent.addAndMakeVisible(knob);
    knob.initWithParameter(findParameter(parameterName), artwork(image), frames, x, y, vertical ? kVertical : kRotary);
}

void KV41PluginWindow::setPanelSwitch(orvane::OrvaneButton& button, const juce::String& parameterName,
                                      const char* offImage, const char* onImage, int x, int y, juce::Component& parent)
{
    // Registering in buttons is what makes the button refreshed, found by findButton and given the
    // common settings.
    buttons.add(&button);
    parent.addAndMakeVisible(button);
    button.initWithParameter(findParameter(parameterName), artwork(offImage), artwork(onImage), x, y);
}

void KV41PluginWindow::initUI()
{
    // The separator grid covers the window and is added first, so it lies behind every control.
    addAndMakeVisible(separatorGrid);
    separatorGrid.setBounds(0, 0, kWidth, kHeight);

    // Knob rows and switch rows take the next free element of their own array.
    size_t nextKnob = 0, nextSwitch = 0;
    for (const auto& control : kPanelControls)
    {
        if (control.onImage == nullptr)
        {
            auto& knob = panelKnobs[nextKnob++];
            setPanelKnob(knob, control.parameter, control.image, control.frames, control.x, control.y, control.vertical,
                         *this);

            // The three-position switches draw the frame of their choice, not of the slider position.
            if (isThreePositionSwitch(control.parameter))
                knob.setDrawStyle(true, dynamic_cast<orvane::OrvaneParameterChoice*>(knob.parameter));
        }
        else
        {
            setPanelSwitch(panelSwitches[nextSwitch++], control.parameter, control.image, control.onImage, control.x,
                           control.y, *this);
        }
    }

    // View tabs.
    int tabY = 538;
    // The three tabs stack downward from y 538, each starting at the previous tab's height, which
    // is measured after showAtHalfSize.
    for (auto* tab : {&keysTab, &tuneTab, &fxTab})
    {
        // Maps each tab pointer to the page it selects.
        const int page = tab == &keysTab ? keysPage : (tab == &tuneTab ? tunePage : fxPage);
        addAndMakeVisible(*tab);
        tab->initWithImages(artwork("keys_off_png"), artwork("keys_on_png"), 43, tabY, this);
        tab->showAtHalfSize();
        tab->setClickingTogglesState(true);
        tab->onClick = [this, page] { selectPage(page); };
        // The initial toggle comes from the processor's stored page, with no notification.
        tab->setToggleState(processor->page.load() == page, juce::dontSendNotification);
        tabY += tab->getHeight();
    }

    initKeyboardPage();

    addAndMakeVisible(fxMasterButton);
    fxMasterButton.initWithImages(artwork("fx_off_png"), artwork("fx_on_png"), 83, 591, nullptr);
    fxMasterButton.showAtHalfSize();
    fxMasterButton.setClickingTogglesState(true);
    // Clicking toggles first, so switchAllEffects receives the new state.
    fxMasterButton.onClick = [this] { switchAllEffects(fxMasterButton.getToggleState()); };
    // The starting state is on when any of the four effects is enabled.
    const bool anyEffectOn = processor->driveEnable->getValue() >= 0.5f ||
                             processor->phaserEnable->getValue() >= 0.5f || processor->echoEnable->getValue() >= 0.5f ||
                             processor->springEnable->getValue() >= 0.5f;
    fxMasterButton.setToggleState(anyEffectOn, juce::dontSendNotification);

    // Effect controls go into the routing modules, whose bounds routingWindow sets below.
    initEffectControls();

    addChildComponent(fxPageBackground);
    fxPageBackground.setImage(artwork("indent_png"));
    fxPageBackground.setBounds(116, 533, 932, 178);
    addChildComponent(routingWindow);
    // The rack sits 6 px right of and 8 px below the indented background.
    routingWindow.setBounds(fxPageBackground.getX() + 6, fxPageBackground.getY() + 8, 919, 175);
    routingWindow.loadArtwork();
    routingWindow.addChangeListener(this);
    routingWindow.addActionListener(this);

    // Runs after every knob and button has been registered (panel, wheel knobs and effects),
    // because both helpers walk those arrays.
    applyCommonKnobSettings();
    applyCommonButtonSettings();
    // Captions are positioned relative to knobs and buttons, so they must come after the controls
    // exist.
    initCaptions();

    // Forced, so the captions are painted whatever the cached state says.
    refreshCaptionHighlights(true);
    // After 1000 ms the lock-pass timer calls applyLockedParameters.
    startTimer(kLockPassTimerId, kLockPassDelayMs);

    addChildComponent(keyboard);
    keyboard.setKeyWidth(42.0f);
    keyboard.setScrollButtonWidth(14);
    // The keyboard is 899 x 168 at y 537, and its leftmost visible key is note 36.
    keyboard.setBounds(160, kHeight - 178, kWidth - 201, 168);
    keyboard.setBlackNoteLengthProportion(0.6f);
    keyboard.setLowestVisibleKey(36);

    addChildComponent(tuningPanel);
    // The tuning panel is 856 x 164 at y 540.
    tuningPanel.setBounds(179, kHeight - 175, kWidth - 244, 164);

    // Runs last, so each page component exists before being shown or hidden.
    updatePanelVisibility();
}

void KV41PluginWindow::initKeyboardPage()
{
    // Cleared first, so a re-run after an artwork rebuild does not list the same components twice.
    keyboardPageComponents.clearQuick();
    keyboardPageComponents.add(&modLink);
    addAndMakeVisible(modLink);
    modLink.setBounds(77, 538, 80, 166);

    int wheelX = 85;
    // The wheels sit at x 85 and 121. They have no parameter, so their values reach only the voice
    // engine.
    for (auto* wheel : {&pitchWheel, &modWheel})
    {
        keyboardPageComponents.add(wheel);
        addChildComponent(*wheel);
        wheel->initWithParameter(nullptr, artwork("wheel_png"), kStripFrames, wheelX, 538, kRotary);
        wheel->setSizeFactor(kSizeFactor);
        wheel->addListeners(this, this);
        wheel->setValueDisplayMode(orvane::OrvaneKnob::noDisplay, this);
        wheel->setTooltip(wheel == &pitchWheel ? "Pitch Wheel" : "Mod Wheel");
        wheelX += 36;
    }

    // The last two panel knobs sit under the wheels.
    const std::pair<orvane::OrvaneKnob*, const char*> wheelKnobs[] = {
        {&panelKnobs[kNumPanelKnobs - 2], "ModWheel Tone"}, {&panelKnobs[kNumPanelKnobs - 1], "ModWheel Vibrato"}};
    // The two wheel knobs sit at x 87 and 123, y 660. They start hidden, and updatePanelVisibility
    // shows them on the keys and tune pages.
    int knobX = 87;
    for (const auto& [knob, name] : wheelKnobs)
    {
        keyboardPageComponents.add(knob);
        knobs.add(knob);
        addChildComponent(*knob);
        knob->initWithParameter(findParameter(name), artwork("tiny_knob_png"), kStripFrames, knobX, 660, kRotary);
        knobX += 36;
    }
}

void KV41PluginWindow::initEffectControls()
{
    size_t nextKnob = 0, nextSwitch = 0;
    for (const auto& control : kEffectControls)
    {
        // Positions in kEffectControls are relative to this module.
        Module& module = *routingWindow.modules[(size_t)control.unit];

        if (control.onImage == nullptr)
        {
            auto& knob = effectKnobs[nextKnob++];
            setPanelKnob(knob, control.parameter, control.image, kStripFrames, control.x, control.y, false, module);

            // The echo rate knob is remembered so its step can follow the sync switch, and it gets
            // its first range here.
            if (juce::String(control.parameter) == "Echo Rate")
            {
                echoRateKnob = &knob;
                applyEchoRateRange();
            }
        }
        else
        {
            setPanelSwitch(effectSwitches[nextSwitch++], control.parameter, control.image, control.onImage, control.x,
                           control.y, module);
        }
    }
}

void KV41PluginWindow::applyEchoRateRange()
{
    if (echoRateKnob == nullptr)
        return;

    // echoSyncShown starts at -1, so the first call always sets the range; later calls act only
    // when sync flips.
    const int synced = processor->echoSync->getValue() >= 0.5f ? 1 : 0;
    if (synced == echoSyncShown)
        return;

    echoSyncShown = synced;
    constexpr double kSyncedStep = 1.0 / 21.0; // the 21 note divisions
    // When synced the range has 21 steps of 1/21; otherwise it follows echoRate's own number of
    // steps.
    echoRateKnob->setRange(0.0, 1.0, synced != 0 ? kSyncedStep : 1.0 / processor->echoRate->getNumSteps());
}

void KV41PluginWindow::applyCommonKnobSettings()
{
    for (auto* knob : knobs)
    {
        const juce::String name = knob->parameter != nullptr ? knob->parameter->getName(50) : juce::String();
        // Effect knobs have a module as parent. Panel and wheel knobs are direct children of the
        // window.
        const bool isEffectKnob = knob->getParentComponent() != this;

        if (isThreePositionSwitch(name))
            knob->setValueDisplayMode(orvane::OrvaneKnob::noDisplay, this);
        else if (isEffectKnob)
        {
            knob->setValueDisplayMode(orvane::OrvaneKnob::bubbleDisplay, knob->getParentComponent());
            // Effect knobs show their bubble inside their module and open their menu one level
            // higher than the module.
            knob->setMenuOnGrandparent(1);
        }
        else
            knob->setValueDisplayMode(orvane::OrvaneKnob::bubbleDisplay, this);

        knob->addListeners(this, this);
        knob->setPopupStyle(kPopupStyle);
        knob->setBubbleScale(kBubbleScale);
        knob->setSizeFactor(kSizeFactor);
        const bool isPan = name == "Organ Pan" || name == "Strings Pan";
        // The bubble is placed above the knob, so its offset depends on knob height: a knob 50 px
        // high gets -73, or -90 for the two pan knobs.
        knob->setBubbleOffset(1, (isPan ? -40 : -23) - knob->getHeight());
        knob->setLeftHanded(processor->leftHandedMouse);
        knob->midiLearnEnabled = true;

        // Locks come from the processor's stored lock list, by parameter name.
        if (isLocked(knob->parameter))
            knob->setLocked(true);
    }
}

void KV41PluginWindow::applyCommonButtonSettings()
{
    for (auto* button : buttons)
    {
        // The bypass button, if registered, keeps its own settings.
        if (button == &bypassButton)
            continue;

        button->addListeners(this, this);
        button->showAtHalfSize();
        button->leftHanded = processor->leftHandedMouse;

        if (isLocked(button->getParameter()))
            button->setLocked(true);

        const juce::String name = button->getParameter() != nullptr ? button->getParameter()->getName(50) : "";
        // Only the four stomp "Enable" switches open their menu at the grandparent level.
        if (name.endsWith("Enable"))
            button->menuOnGrandparent = 1;

        button->midiLearnEnabled = true;
        button->buildLearnAndLockMenu();
    }

    // The tabs and the FX master button get the left-handed setting here.
    for (auto* button : {&keysTab, &tuneTab, &fxTab, &fxMasterButton})
        button->leftHanded = processor->leftHandedMouse;
}

void KV41PluginWindow::addSliderScale(const juce::Component& slider, int side)
{
    // Scale labels sit 19 px left of the slider or 56 px right of it.
    const int dx = side == 0 ? -19 : (side == 1 ? 56 : 0);

    for (int i = 0; i < scaleTexts.size(); ++i)
    {
        auto* label = smallLabels.add(new OrvaneLabel({}, scaleTexts[i]));
        const int x = slider.getX() + dx - (side == 1 && i == 2 ? 1 : 0);
        // Labels rise from the bottom in 57 px steps. For a slider bottom of 300, "0" is at y 262,
        // "5" at 206 and "10" at 149; on the right side "10" is moved 1 px left.
        const int y = slider.getBottom() - 37 - 57 * i - (i == 0 ? 1 : 0);
        label->setBounds(x, y, 24, 24);
    }
}

void KV41PluginWindow::initCaptions()
{
    // The lists own their labels, so clearing deletes the labels of an earlier run before new ones
    // are made.
    for (auto* list : {&sectionTitles, &controlCaptions, &smallLabels, &fxMasterCaptions, &driveCaptions, &echoCaptions,
                       &springCaptions, &phaserCaptions, &viewTabCaptions, &wheelCaptions})
        list->clear();

    // The order must match CaptionList, because a caption's list value indexes this array.
    const std::array<juce::OwnedArray<OrvaneLabel>*, 10> lists{
        &sectionTitles, &controlCaptions, &smallLabels,    &fxMasterCaptions, &driveCaptions,
        &echoCaptions,  &springCaptions,  &phaserCaptions, &viewTabCaptions,  &wheelCaptions};

    for (const auto& caption : kCaptions)
    {
        auto* label = lists[(size_t)caption.list]->add(new OrvaneLabel({}, caption.text));
        label->setBounds(caption.x, caption.y, caption.w, caption.h);
    }

    for (const auto& scale : kSliderScales)
    {
        const auto* slider = findKnob(scale.parameter);
        jassert(slider != nullptr);
        if (scale.left)
            addSliderScale(*slider, 0);
        if (scale.right)
            addSliderScale(*slider, 1);
    }

    for (size_t i = 0; i < optionLabels.size(); ++i)
    {
        const auto& option = kOptionLabels[i];
        // The three-position options anchor to a knob and the two-way options to a button; both
        // must exist.
        juce::Component* anchor = findKnob(option.parameter);
        if (anchor == nullptr)
            anchor = findButton(option.parameter);
        jassert(anchor != nullptr);

        auto* label = smallLabels.add(new OrvaneLabel({}, option.text));
        label->setBounds(anchor->getX() + option.dx, anchor->getY() + option.dy, option.w, option.h);
        auto* parameter = findParameter(option.parameter);
        const float value = option.value;
        // A click writes the value directly, with no begin or end gesture.
        label->onClick = [parameter, value] { parameter->setValueNotifyingHost(value); };
        optionLabels[i] = label;
    }

    // Each icon is positioned from the "Vibrato Wave" knob. Icon i writes i x 0.5 (0, 0.5, 1.0),
    // and since its y offsets are 61, 39 and 17, icon 0 is the lowest.
    const auto* waveSwitch = findKnob("Vibrato Wave");
    for (size_t i = 0; i < waveformIcons.size(); ++i)
    {
        auto& icon = waveformIcons[i];
        addAndMakeVisible(icon);
        icon.shape = static_cast<int>(i);
        icon.setBounds(waveSwitch->getX() + kWaveformIconOffsets[i].x, waveSwitch->getY() + kWaveformIconOffsets[i].y,
                       kWaveformIconWidth, kWaveformIconHeight);
        auto* parameter = processor->vibratoWave;
        const float value = static_cast<float>(i) * 0.5f;
        icon.onClick = [parameter, value] { parameter->setValueNotifyingHost(value); };
    }

    // These pointers depend on kCaptions' row order within the viewTabs and fxMaster lists.
    keysTabCaption = viewTabCaptions[0];
    tuneTabCaption = viewTabCaptions[1];
    fxTabCaption = viewTabCaptions[2];
    fxOnCaption = fxMasterCaptions[0];

    for (auto* label : viewTabCaptions)
    {
        const auto centre = label->getBounds().toFloat().getCentre();
        // Each tab caption is turned a quarter turn anticlockwise about its own centre, so it
        // reads upward beside its tab.
        label->setTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, centre.x, centre.y));
    }

    // The labels become visible only here, when styleCaptions adds them to their parents.
    styleCaptions();
}

void KV41PluginWindow::styleCaptions()
{
    struct Style
    {
        juce::OwnedArray<OrvaneLabel>* list;
        juce::Component* parent;
        float height;
        bool bold;
        float horizontalScale;
        juce::uint32 colour;
        // Only small labels (scale numbers and option labels) take clicks. All other captions pass
        // clicks through to the controls beneath.
        bool clickable;
    };

    const Style styles[] = {
        {&smallLabels, this, 11.5f, false, 1.0f, 0xffc1c1c1, true},
        {&controlCaptions, this, 13.5f, true, 0.95f, 0xffc1c1c1, false},
        {&sectionTitles, this, 15.0f, true, 1.1f, 0xffc1c1c1, false},
        {&viewTabCaptions, this, 14.0f, false, 1.0f, 0xffd2d2d2, false},
        {&wheelCaptions, this, 12.5f, false, 1.0f, 0xffc1c1c1, false},
        {&fxMasterCaptions, this, 12.5f, false, 1.0f, 0xffa9afb2, false},
        {&driveCaptions, &routingWindow.driveModule, 12.5f, true, 1.0f, 0xff373636, false},
        {&echoCaptions, &routingWindow.echoModule, 12.5f, true, 1.0f, 0xff9c9ea4, false},
        {&springCaptions, &routingWindow.springModule, 12.5f, true, 1.0f, 0xff373636, false},
        {&phaserCaptions, &routingWindow.phaserModule, 12.5f, true, 1.0f, 0xff9da9b8, false},
    };

    for (const auto& style : styles)
    {
        for (auto* label : *style.list)
        {
            // The parent decides placement: effect captions go into their routing module, and all
            // other captions go into the window.
            style.parent->addAndMakeVisible(label);
            const juce::String text = label->getText();
            juce::Font font(style.height, style.bold ? juce::Font::bold : juce::Font::plain);
            juce::uint32 colour = style.colour;

            // The "FX" caption under the master switch is drawn larger (14, bold) than the rest of
            // its list.
            if (style.list == &fxMasterCaptions && text == "FX")
                font = juce::Font(14.0f, juce::Font::bold);
            // The "ORGAN" and "STRINGS" section titles get their own colour, 0xffff7b2c.
            if (style.list == &sectionTitles && (text == "ORGAN" || text == "STRINGS"))
                colour = 0xffff7b2c;

            label->setFont(style.horizontalScale != 1.0f ? font.withHorizontalScale(style.horizontalScale) : font);
            // Of the small labels that exist, only STANDARD, KEEP and KILL match; the scale
            // numbers and the other option labels stay centred.
            const bool leftJustified = style.list == &smallLabels &&
                                       (envelopeModeTexts.contains(text) || waveformTexts.contains(text)) &&
                                       text != "SQUARE";
            label->setJustificationType(leftJustified ? juce::Justification::left : juce::Justification::centred);
            label->setColour(juce::Label::textColourId, juce::Colour(colour));
            if (!style.clickable)
                label->setInterceptsMouseClicks(false, false);
        }
    }
}
