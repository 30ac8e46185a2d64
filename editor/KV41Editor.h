#pragma once

#include <JuceHeader.h>

#include <memory>

class KV41Processor;
class KV41PluginWindow;

// The plug-in editor of one instance: shows the main window, always laid out at 1100 x 715, scaled as a whole to the
// editor's width; remembers the scale as "WindowSize" 1500 ms after a resize, and goes back to 1100 x 715 on a
// double-click of the resize corner.
class KV41Editor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int kDesignWidth = 1100;
    static constexpr int kDesignHeight = 715;
    static constexpr double kMinScale = 0.5;
    static constexpr double kMaxScale = 2.0;
    static constexpr int kSaveDelayMs = 1500;
    static constexpr int kResetDelayMs = 100;
    static constexpr juce::uint32 kBackgroundColour = 0xff2c2c2d;

    explicit KV41Editor(KV41Processor& processor);
    ~KV41Editor() override;

    // clamp(width / 1100, 0.5, 2).
    static double scaleForWidth(int width);

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void resized() override;

    // Replaces the window by a new one for the same processor (the caller, the old window, is deleted by this call).
    void rebuildWindow();

    KV41PluginWindow& getWindow() noexcept { return *window; }
    KV41Processor& getProcessor() noexcept { return processor; }

    // Writes the window size now (a size chosen from the options menu), in place of a pending deferred save.
    void saveWindowSizeNow();

    // The deferred save or reset, as the timer runs it.
    void timerCallback() override;
    bool isSavePending() const { return isTimerRunning() && getTimerInterval() == kSaveDelayMs; }
    bool isResetPending() const { return isTimerRunning() && getTimerInterval() == kResetDelayMs; }

private:
    void listenToMouse();
    void saveWindowSize();

    std::unique_ptr<KV41PluginWindow> window;
    KV41Processor& processor;
    double savedWindowSize; // the "WindowSize" this editor last read or wrote

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KV41Editor)
};
