// The options menu behind the top bar's Options button: per-product settings (MIDI channel, BBD noise, artwork
// brightness and contrast, window size), maker-wide settings (notifications, left-handed mouse, GUI acceleration),
// copy and paste of the state, and the about panel. The menu is rebuilt before every showing, so its ticks show the
// state of that moment; each item carries its own action.

#include "editor/KV41PluginWindow.h"

#include "editor/KV41Editor.h"
#include "editor/ProductSettings.h"
#include "processor/KV41Processor.h"
#include "standalone/StandaloneOptionsItems.h"
#include "widgets/PopupMenuLauncher.h"

#include <array>

namespace
{
struct ArtworkStep
{
    const char* caption;
    float value;
};

// One table for both the brightness and the contrast submenu.
constexpr std::array<ArtworkStep, 13> kArtworkSteps{{{"-30%", -0.3f},
                                                     {"-25%", -0.25f},
                                                     {"-20%", -0.2f},
                                                     {"-15%", -0.15f},
                                                     {"-10%", -0.1f},
                                                     {"-5%", -0.05f},
                                                     {"0%", 0.0f},
                                                     {"+5%", 0.05f},
                                                     {"+10%", 0.1f},
                                                     {"+15%", 0.15f},
                                                     {"+20%", 0.2f},
                                                     {"+25%", 0.25f},
                                                     {"+30%", 0.3f}}};

struct WindowSizeItem
{
    const char* caption;
    double scale;
};

constexpr std::array<WindowSizeItem, 3> kWindowSizes{{{"75%", 0.75}, {"100%", 1.0}, {"125%", 1.25}}};

// The window sizes that tick each item: [0.5, 0.99) the 75 % item, [0.99, 1.01] the 100 % item, (1.01, 2] the 125 %
// item; a size outside 0.5 to 2 ticks none.
bool ticksWindowSize(double itemScale, double windowSize)
{
    if (itemScale < 1.0)
        return windowSize >= 0.5 && windowSize < 0.99;
    if (itemScale > 1.0)
        return windowSize > 1.01 && windowSize <= 2.0;
    return windowSize >= 0.99 && windowSize <= 1.01;
}

constexpr const char* kNotificationsKey = "VT-pn1";
constexpr const char* kLeftHandedMouseKey = "VT-LHMouse";
constexpr const char* kAccelerateGuiKey = "VT-AccelerateGUI";

// A menu item's action runs asynchronously after the menu closes, when the editor may already be gone: it holds the
// window weakly and does nothing without it.
std::function<void()> windowAction(KV41PluginWindow& window, std::function<void(KV41PluginWindow&)> action)
{
    return [safeWindow = juce::Component::SafePointer<KV41PluginWindow>(&window), action = std::move(action)]
    {
        if (auto* target = safeWindow.getComponent())
            action(*target);
    };
}

// Reloads the maker-wide file, so keys the maker's other products wrote meanwhile are kept, sets one flag and saves.
void saveMakerFlag(orvane::GlobalSettings& settings, const char* key, bool on)
{
    settings.loadMakerXml(true);
    settings.setMakerInt(key, on ? 1 : 0, false);
    settings.saveMakerXml();
}

void setMidiChannel(KV41PluginWindow& window, int channel)
{
    auto& processor = *window.processor;
    processor.midiChannel = channel;
    ProductSettings::saveInt(processor.settings, "MIDIchannel", channel);
}

void toggleBbdNoise(KV41PluginWindow& window)
{
    auto& processor = *window.processor;
    processor.bbdNoise = !processor.bbdNoise;
    processor.ensemble.setNoiseLevel(processor.bbdNoise ? KV41Processor::kBbdNoiseLevel : 0.0f);
    ProductSettings::saveInt(processor.settings, "BBDNoise", processor.bbdNoise ? 1 : 0);
}

void toggleLeftHandedMouse(KV41PluginWindow& window)
{
    auto& processor = *window.processor;
    processor.leftHandedMouse = !processor.leftHandedMouse;
    const bool leftHanded = processor.leftHandedMouse;
    saveMakerFlag(window.settings, kLeftHandedMouseKey, leftHanded);

    // The tuning panel's knobs take the flag at their next layout.
    for (auto* knob : window.knobs)
        knob->setLeftHanded(leftHanded);
    for (auto* button : window.buttons)
        button->leftHanded = leftHanded;
    for (auto* tab : {&window.keysTab, &window.tuneTab, &window.fxTab, &window.fxMasterButton})
        tab->leftHanded = leftHanded;
}

void toggleGuiAcceleration(KV41PluginWindow& window)
{
    auto& processor = *window.processor;
    processor.accelerateGui = !processor.accelerateGui;
    saveMakerFlag(window.settings, kAccelerateGuiKey, processor.accelerateGui);

    if (processor.accelerateGui)
        window.openGLContext.attachTo(*window.getTopLevelComponent());
    else
        window.openGLContext.detach();
}

enum class ArtworkValue
{
    brightness,
    contrast
};

// Stores a brightness or contrast value and writes its key; the caller then re-renders the artwork.
void setArtworkValue(KV41PluginWindow& window, ArtworkValue which, float value)
{
    auto& processor = *window.processor;
    const bool isBrightness = which == ArtworkValue::brightness;
    (isBrightness ? processor.brightness : processor.contrast) = value;
    // Written from the float's double: read back and narrowed it is the same float, and ticks the same step.
    ProductSettings::saveDouble(processor.settings, isBrightness ? "Brightness" : "Contrast", value);
}

void setWindowSize(KV41PluginWindow& window, double scale)
{
    window.processor->windowSize = scale;
    // Truncated to whole pixels: 715 x 0.75 gives 536, 715 x 1.25 gives 893.
    window.editor->setSize(static_cast<int>(KV41PluginWindow::kWidth * scale),
                           static_cast<int>(KV41PluginWindow::kHeight * scale));
    window.editor->saveWindowSizeNow();
}

juce::PopupMenu makeArtworkStepMenu(KV41PluginWindow& window, ArtworkValue which, float current)
{
    juce::PopupMenu steps;
    for (const auto& step : kArtworkSteps)
        steps.addItem(step.caption, true, step.value == current,
                      windowAction(window,
                                   [which, value = step.value](KV41PluginWindow& target)
                                   {
                                       setArtworkValue(target, which, value);
                                       target.updateGraphics();
                                   }));
    return steps;
}
} // namespace

void KV41PluginWindow::initMorePopupMenu()
{
    optionsMenu.clear();

    orvane::addStandaloneOptionsItems(optionsMenu, processor->midiChannel,
                                      [safeWindow = juce::Component::SafePointer<KV41PluginWindow>(this)](int channel)
                                      {
                                          if (auto* window = safeWindow.getComponent())
                                              setMidiChannel(*window, channel);
                                      });

    optionsMenu.addItem("BBD Noise", true, processor->bbdNoise, windowAction(*this, toggleBbdNoise));
    optionsMenu.addSeparator();

    juce::PopupMenu state;
    state.addItem("Copy State", windowAction(*this, [](KV41PluginWindow& w) { w.processor->copyStateToClipboard(); }));
    // The refresh timer brings the controls up to date with the pasted state.
    state.addItem("Paste State",
                  windowAction(*this, [](KV41PluginWindow& w) { w.processor->pasteStateFromClipboard(); }));
    optionsMenu.addSubMenu("State", state);
    optionsMenu.addSeparator();

    settings.loadMakerXml(true);
    const bool notificationsOn = settings.getMakerBool(kNotificationsKey, true);
    // Decides only whether instances built from now on check for notifications.
    optionsMenu.addItem("Notifications", true, notificationsOn,
                        windowAction(*this, [notificationsOn](KV41PluginWindow& w)
                                     { saveMakerFlag(w.settings, kNotificationsKey, !notificationsOn); }));
    optionsMenu.addItem("Left-Handed Mouse", true, processor->leftHandedMouse,
                        windowAction(*this, toggleLeftHandedMouse));
    optionsMenu.addSeparator();

    // Another instance may have changed the setting: the tick follows the file, the context stays as it is.
    processor->accelerateGui = settings.getMakerBool(kAccelerateGuiKey, false);
    optionsMenu.addItem("GUI Acceleration", true, processor->accelerateGui, windowAction(*this, toggleGuiAcceleration));

    juce::PopupMenu display;
    display.addSubMenu("Brightness", makeArtworkStepMenu(*this, ArtworkValue::brightness, processor->brightness));
    display.addSubMenu("Contrast", makeArtworkStepMenu(*this, ArtworkValue::contrast, processor->contrast));
    display.addSeparator();
    display.addItem("Reset", windowAction(*this,
                                          [](KV41PluginWindow& w)
                                          {
                                              setArtworkValue(w, ArtworkValue::brightness, 0.0f);
                                              setArtworkValue(w, ArtworkValue::contrast, 0.0f);
                                              w.updateGraphics();
                                          }));
    optionsMenu.addSubMenu("Display", display);

    juce::PopupMenu sizes;
    for (const auto& size : kWindowSizes)
        sizes.addItem(size.caption, true, ticksWindowSize(size.scale, processor->windowSize),
                      windowAction(*this, [scale = size.scale](KV41PluginWindow& w) { setWindowSize(w, scale); }));
    optionsMenu.addSubMenu("Window Size", sizes);
    optionsMenu.addSeparator();

    optionsMenu.addItem("About", windowAction(*this, [](KV41PluginWindow& w) { w.aboutWindow.showAbout(1); }));
}

void KV41PluginWindow::showOptionsMenu()
{
    initMorePopupMenu();
    orvane::PopupMenuLauncher::show(optionsMenu, juce::PopupMenu::Options().withTargetComponent(&optionsButton),
                                    nullptr);
}

void KV41PluginWindow::updateGraphics()
{
    requestArtworkUpdate(processor->brightness, processor->contrast);
}
