#pragma once

#include "editor/AboutWindow.h"
#include "editor/LinkDrawings.h"
#include "editor/RoutingWindow.h"
#include "editor/SeparatorGrid.h"
#include "editor/WaveformIcon.h"

#include <JuceHeader.h>

#include <array>

class KV41Editor;
class KV41Processor;

// The whole user interface of one editor, laid out at 1100 x 715 (the editor scales it): the control panel, the three
// pages below it (keyboard, tuning panel, effect rack) and the panels laid over everything.
class KV41PluginWindow : public juce::Component, public juce::MultiTimer, private juce::OpenGLRenderer
{
public:
    static constexpr int kWidth = 1100;
    static constexpr int kHeight = 715;
    static constexpr int kRefreshTimerId = 0;
    static constexpr int kLockPassTimerId = 1;
    static constexpr int kLockPassDelayMs = 1000;
    static constexpr juce::uint32 kBackgroundColour = 0xff2c2c2d;

    enum Page : int
    {
        keysPage = 0,
        tunePage = 1,
        fxPage = 2
    };

    KV41PluginWindow(KV41Processor& processor, KV41Editor& editor);
    ~KV41PluginWindow() override;

    void paint(juce::Graphics&) override;
    void timerCallback(int timerId) override;

    // Shows the components of the processor's current page.
    void updatePanelVisibility();
    // Makes page the processor's page and shows it.
    void selectPage(int page);

    // Re-renders the artwork with new brightness and contrast; the controls fetch their images again when it is ready.
    void requestArtworkUpdate(float brightness, float contrast);
    // Called on the message thread once the re-rendered artwork is in the cache.
    void artworkReady();
    int getArtworkRebuildCount() const noexcept { return artworkRebuilds; }

    void initTopBar();
    void initUI();
    void refreshControls();
    void applyLockedParameters();
    void rebuildPluginWindow();

    AboutWindow aboutWindow;
    juce::ImageComponent backgroundImage;
    juce::Array<juce::Component*> keyboardPageComponents;
    juce::ImageComponent fxPageBackground;
    RoutingWindow routingWindow;
    SeparatorGrid separatorGrid;
    ModLink modLink;
    KV41Processor* processor;
    KV41Editor* editor;
    juce::OpenGLContext openGLContext;

private:
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override {}
    void openGLContextClosing() override {}

    int artworkRebuilds = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KV41PluginWindow)
};
