#pragma once

#include "editor/AboutWindow.h"
#include "editor/KV41Tuning.h"
#include "editor/LinkDrawings.h"
#include "editor/NotificationWindow.h"
#include "editor/RoutingWindow.h"
#include "editor/SeparatorGrid.h"
#include "editor/WaveformIcon.h"
#include "presets/ComboboxSubmenu.h"
#include "presets/PresetBrowser.h"
#include "presets/PresetSaveWindow.h"
#include "processor/GlobalSettings.h"
#include "widgets/LoadingOverlay.h"
#include "widgets/OrvaneButton.h"
#include "widgets/OrvaneKnob.h"
#include "widgets/OrvaneLabel.h"
#include "widgets/OrvaneMidiKeyboardComponent.h"
#include "widgets/OrvaneTopBox.h"
#include "widgets/OrvaneTopNotificationAmount.h"

#include <JuceHeader.h>

#include <array>
#include <memory>

class KV41Editor;
class KV41Processor;

// The whole user interface of one editor, laid out at 1100 x 715 (the editor scales it): the control panel with a
// control for every parameter, the three pages below it (keyboard, tuning panel, effect rack) and the panels laid over
// everything. Listens to every control: user changes reach the host as gestures, and a 55 ms timer brings every
// control up to date from the parameters.
class KV41PluginWindow : public juce::Component,
                         public juce::MultiTimer,
                         public juce::Slider::Listener,
                         public juce::Button::Listener,
                         public juce::ChangeListener,
                         public juce::ActionListener,
                         private juce::OpenGLRenderer
{
public:
    static constexpr int kWidth = 1100;
    static constexpr int kHeight = 715;
    static constexpr int kRefreshTimerId = 0;
    static constexpr int kLockPassTimerId = 1;
    static constexpr int kLockPassDelayMs = 1000;
    static constexpr juce::uint32 kBackgroundColour = 0xff2c2c2d;
    static constexpr int kNumPanelKnobs = 23; // the section knobs and sliders, wheels apart
    static constexpr int kNumPanelSwitches = 8;
    static constexpr int kNumEffectKnobs = 12;
    static constexpr int kNumEffectSwitches = 5;
    static constexpr int kNumOptionLabels = 7;
    static constexpr int kNumWaveformIcons = 3;

    enum Page : int
    {
        keysPage = 0,
        tunePage = 1,
        fxPage = 2
    };

    KV41PluginWindow(KV41Processor& processor, KV41Editor& editor);
    ~KV41PluginWindow() override;

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void timerCallback(int timerId) override;
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;
    void buttonClicked(juce::Button*) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void actionListenerCallback(const juce::String& message) override;

    // Set-up; both may run again on a built window (after an artwork re-render).
    void loadTopBarIcons();
    void initTopBar();
    void initUI();

    // Top bar actions.
    void openPresetBrowser();
    // The browser's choice: loads it and shows it in the preset box.
    void presetChosen();
    void openPresetSaveWindow();
    // The save window's callback: writes the preset and its metadata, then makes it the current preset.
    juce::Result savePreset(const orvane::PresetSaveWindow::SaveDetails& details);
    // Asks before deleting the selected preset; the preset named in the question is the one deleted.
    void confirmDeletePreset();
    // Moves the preset file to the desktop trash and rebuilds the preset list; a failure is shown and returned.
    juce::Result deletePreset(const juce::String& path);
    void buildSocialMenu();
    void showSocialMenu();
    void showNotifications();
    // The Options button's click: rebuilds the options menu and shows it asynchronously at the button.
    void showOptionsMenu();
    // Every unlocked knob and switch of the panel and the effects gets a random value, each change a host gesture.
    void randomizeControls();

    // Shows the components of the processor's current page.
    void updatePanelVisibility();
    // The view tabs' action: makes page the processor's page and shows it.
    void selectPage(int page);
    // The FX master button's action, with the button's new toggle state.
    void switchAllEffects(bool on);

    // The 55 ms refresh: every control, caption and effect indicator from the parameters; MIDI-learn take-over.
    void refreshControls();
    void refreshCaptionHighlights(bool force);
    // The one-shot pass after a set-up: the stored lock list reaches the controls.
    void applyLockedParameters();
    void collectLockedParameterIds();
    // "Lock All" (true) and "Unlock All" (false): every knob and every switch that shows a lock badge.
    void setAllLocked(bool lock);
    void takeOverLearnedController();
    void refreshLearnBadges();

    // Re-renders the artwork with new brightness and contrast; the controls fetch their images again when it is ready.
    void requestArtworkUpdate(float brightness, float contrast);
    // Called on the message thread once the re-rendered artwork is in the cache.
    void artworkReady();
    int getArtworkRebuildCount() const noexcept { return artworkRebuilds; }

    void rebuildPluginWindow();

    // The options menu (KV41PluginWindowOptions.cpp). initMorePopupMenu clears optionsMenu and fills it again, ticks
    // taken from the state of this moment; every item carries its own action.
    void initMorePopupMenu();
    // Re-renders the artwork with the processor's brightness and contrast, behind the loading overlay.
    void updateGraphics();

    // The control bound to a parameter (by its name), or nullptr.
    orvane::OrvaneKnob* findKnob(const juce::String& parameterName) const;
    orvane::OrvaneButton* findButton(const juce::String& parameterName) const;
    // The parameter with this name, or nullptr.
    juce::AudioProcessorParameter* findParameter(const juce::String& name) const;
    // Index in the processor's parameter list, or -1.
    int parameterIndexOf(const juce::AudioProcessorParameter* parameter) const;

    //==================================================================================================================
    orvane::LoadingOverlay loadingOverlay;
    AboutWindow aboutWindow;
    orvane::NotificationWindow notificationWindow{300};
    juce::ImageComponent backgroundImage;
    juce::PopupMenu socialMenu;
    std::array<juce::Image, 18> topBarIcons; // entries 3 to 18 of the top bar at indexes 2 to 17
    juce::Label productNameLabel;
    std::unique_ptr<juce::Drawable> logo;
    orvane::OrvaneTopBox presetGroupBox, utilityGroupBox;
    orvane::OrvaneTopNotificationAmount unreadBadge;
    orvane::ComboboxSubmenu presetBox;
    orvane::OrvaneButton logoButton, prevPresetButton, nextPresetButton, savePresetButton, deletePresetButton,
        randomizerButton, notificationsButton, optionsButton, bypassButton;
    juce::Array<orvane::OrvaneKnob*> knobs;
    std::array<orvane::OrvaneKnob, kNumPanelKnobs> panelKnobs;
    orvane::OrvaneKnob pitchWheel, modWheel;
    juce::Array<orvane::OrvaneButton*> buttons;
    std::array<orvane::OrvaneButton, kNumPanelSwitches> panelSwitches;
    juce::Array<juce::Component*> keyboardPageComponents;
    juce::ImageComponent fxPageBackground;
    RoutingWindow routingWindow;
    juce::OwnedArray<OrvaneLabel> viewTabCaptions, wheelCaptions, fxMasterCaptions;
    juce::OwnedArray<OrvaneLabel> echoCaptions, driveCaptions, phaserCaptions, springCaptions;
    std::array<orvane::OrvaneKnob, kNumEffectKnobs> effectKnobs;
    std::array<orvane::OrvaneButton, kNumEffectSwitches> effectSwitches;
    orvane::OrvaneButton keysTab, fxTab, tuneTab, fxMasterButton;
    OrvaneLabel* keysTabCaption = nullptr;
    OrvaneLabel* tuneTabCaption = nullptr;
    OrvaneLabel* fxTabCaption = nullptr;
    int shownPage = -1;
    OrvaneLabel* fxOnCaption = nullptr;
    int shownFxMaster = -1;
    int echoSyncShown = -1;
    orvane::OrvaneKnob* echoRateKnob = nullptr;
    SeparatorGrid separatorGrid;
    juce::OwnedArray<OrvaneLabel> smallLabels, controlCaptions, sectionTitles;
    std::array<OrvaneLabel*, kNumOptionLabels> optionLabels{};
    std::array<WaveformIcon, kNumWaveformIcons> waveformIcons;
    int shownVibratoWave = -1, shownEnvelopeMode = -1, shownEnsembleMode = -1, shownTranspose = -1;
    const juce::Colour highlightColour{0xffffac5c};
    const juce::Colour captionColour{0xffc1c1c1};
    const juce::StringArray scaleTexts{"0", "5", "10"};
    const juce::StringArray envelopeModeTexts{"STANDARD", "KEEP", "KILL"};
    const juce::StringArray ensembleModeTexts{"I", "II"};
    const juce::StringArray waveformTexts{"SINE", "RAMP DOWN", "RAMP UP", "SQUARE"};
    const juce::StringArray transposeTexts{"OFF", "-12"};
    ModLink modLink;
    KV41Tuning tuningPanel;
    orvane::GlobalSettings settings;
    orvane::PresetBrowser presetBrowser;
    orvane::PresetSaveWindow presetSaveWindow;
    // The randomizer's generator, seeded from the system; tests seed it.
    juce::Random random;
    KV41Processor* processor;
    KV41Editor* editor;
    juce::OpenGLContext openGLContext;
    orvane::OrvaneMidiKeyboardComponent keyboard;
    juce::PopupMenu optionsMenu;

private:
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override {}
    void openGLContextClosing() override {}

    void initKeyboardPage();
    void initEffectControls();
    void initCaptions();
    void styleCaptions();
    void applyCommonKnobSettings();
    void applyCommonButtonSettings();
    void applyEchoRateRange();
    void addSliderScale(const juce::Component& slider, int side);
    void setPanelKnob(orvane::OrvaneKnob& knob, const juce::String& parameterName, const char* image, int frames, int x,
                      int y, bool vertical, juce::Component& parent);
    void setPanelSwitch(orvane::OrvaneButton& button, const juce::String& parameterName, const char* offImage,
                        const char* onImage, int x, int y, juce::Component& parent);
    juce::Image artwork(const char* name) const;
    bool isLocked(const juce::AudioProcessorParameter* parameter) const;

    int artworkRebuilds = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KV41PluginWindow)
};
