/*
 * Hosts the main window component and scales it with the editor, locked to the design aspect
 * ratio. resized turns the width into a clamped scale, stores it on the processor and applies it
 * as a transform, then arms a timer for a delayed save to the settings file. A double click on the
 * resize corner rearms the timer with a different interval. The callback recognises that interval
 * and resets to the design size before saving.
 */
#include "editor/KV41Editor.h"

#include "editor/KV41PluginWindow.h"
#include "editor/ProductSettings.h"
#include "processor/KV41Processor.h"

namespace
{
constexpr double kAspectRatio = static_cast<double>(KV41Editor::kDesignWidth) / KV41Editor::kDesignHeight;
constexpr const char* kWindowSizeKey = "WindowSize";
} // namespace

KV41Editor::KV41Editor(KV41Processor& p)
    : juce::AudioProcessorEditor(p)
    , processor(p)
    , savedWindowSize(p.windowSize)
{
    setLookAndFeel(processor.lookAndFeel.get());
    setResizable(true, true);
    setResizeLimits(kDesignWidth / 2, static_cast<int>(kDesignHeight * kMinScale), kDesignWidth * 2, kDesignHeight * 2);
    getConstrainer()->setFixedAspectRatio(kAspectRatio);

    const double scale = processor.windowSize;
    setSize(static_cast<int>(scale * kDesignWidth), static_cast<int>(kDesignHeight * scale));
    setOpaque(true);

    window = std::make_unique<KV41PluginWindow>(processor, *this);
    addAndMakeVisible(*window);
    // setSize ran before window existed, when resized returned early, so the layout is applied
    // here.
    resized();
    listenToMouse();
}

KV41Editor::~KV41Editor()
{
    setLookAndFeel(nullptr);
    stopTimer();
    window.reset();
}

double KV41Editor::scaleForWidth(int width)
{
    // Example: a width of 1.5 times kDesignWidth gives a scale of 1.5, within the clamp limits.
    return juce::jlimit(kMinScale, kMaxScale, width / static_cast<double>(kDesignWidth));
}

void KV41Editor::listenToMouse()
{
    if (resizableCorner != nullptr)
        resizableCorner->addMouseListener(this, true);

    window->addMouseListener(this, true);
}

void KV41Editor::resized()
{
    if (window == nullptr)
        return;

    const double scale = scaleForWidth(getWidth());
    processor.windowSize = scale;
    window->setTransform(juce::AffineTransform::scale(static_cast<float>(scale)));
    window->setTopLeftPosition(0, 0);

    // A running timer is left alone: a continuous drag saves 1500 ms after its first resize.
    if (!isTimerRunning())
        startTimer(kSaveDelayMs);
}

void KV41Editor::mouseDown(const juce::MouseEvent& e)
{
    // startTimer replaces any pending save interval with the reset interval.
    if (resizableCorner != nullptr && e.eventComponent == resizableCorner.get() && e.getNumberOfClicks() > 1)
        startTimer(kResetDelayMs);
}

void KV41Editor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kBackgroundColour));
}

void KV41Editor::timerCallback()
{
    // The interval is the only record of which use armed the timer.
    if (getTimerInterval() == kResetDelayMs)
    {
        processor.windowSize = 1.0;
        // setSize calls resized, which sees the timer still running and does not rearm it.
        setSize(kDesignWidth, kDesignHeight);
        repaint();
        window->repaint();
    }

    saveWindowSize();
    stopTimer();
}

void KV41Editor::saveWindowSizeNow()
{
    // Stopping first keeps a pending reset or save from firing afterwards.
    stopTimer();
    saveWindowSize();
}

void KV41Editor::saveWindowSize()
{
    // Only the key this editor changed is written, and only when it changed: the other settings keys and a newer size
    // saved by another instance are left as they are in the file.
    const double size = juce::jlimit(kMinScale, kMaxScale, processor.windowSize);
    if (size == savedWindowSize)
        return;

    ProductSettings::saveDouble(processor.settings, kWindowSizeKey, size);
    savedWindowSize = size;
}

void KV41Editor::rebuildWindow()
{
    auto replacement = std::make_unique<KV41PluginWindow>(processor, *this);
    addAndMakeVisible(*replacement);
    // Move-assigning destroys the old window after the replacement has been added.
    window = std::move(replacement);
    resized();
    // The corner keeps its earlier registration, so only the new window needs a listener.
    window->addMouseListener(this, true);
}
