#include "editor/KV41PluginWindow.h"

#include "editor/KV41Editor.h"
#include "processor/KV41Processor.h"

KV41PluginWindow::KV41PluginWindow(KV41Processor& p, KV41Editor& owner)
    : routingWindow(p)
    , processor(&p)
    , editor(&owner)
{
    openGLContext.setRenderer(this);
    openGLContext.setMultisamplingEnabled(true);
    if (processor->accelerateGui)
        openGLContext.attachTo(*getTopLevelComponent());

    setSize(kWidth, kHeight);
    setOpaque(true);

    initTopBar();
    initUI();

    startTimer(kRefreshTimerId, processor->guiRefreshInterval);

    addChildComponent(aboutWindow);
    aboutWindow.setBounds(getLocalBounds());

    setLookAndFeel(processor->lookAndFeel.get());
}

KV41PluginWindow::~KV41PluginWindow()
{
    setLookAndFeel(nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    stopTimer(kRefreshTimerId);
    stopTimer(kLockPassTimerId);
    openGLContext.detach();
}

void KV41PluginWindow::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kBackgroundColour));
}

void KV41PluginWindow::initTopBar()
{
    addAndMakeVisible(backgroundImage);
    if (processor->sharedData != nullptr)
        backgroundImage.setImage(processor->sharedData->getImage("background"));
    backgroundImage.setBounds(getLocalBounds());
    backgroundImage.setInterceptsMouseClicks(false, false);
}

void KV41PluginWindow::initUI()
{
    addAndMakeVisible(separatorGrid);
    separatorGrid.setBounds(0, 0, kWidth, kHeight);

    keyboardPageComponents.clearQuick();
    keyboardPageComponents.add(&modLink);
    addAndMakeVisible(modLink);
    modLink.setBounds(77, 538, 80, 166);

    addChildComponent(fxPageBackground);
    if (processor->sharedData != nullptr)
        fxPageBackground.setImage(processor->sharedData->getImage("indent_png"));
    fxPageBackground.setBounds(116, 533, 932, 178);
    addChildComponent(routingWindow);
    routingWindow.setBounds(fxPageBackground.getX() + 6, fxPageBackground.getY() + 8, 919, 175);
    routingWindow.loadArtwork();

    startTimer(kLockPassTimerId, kLockPassDelayMs);
    updatePanelVisibility();
}

void KV41PluginWindow::updatePanelVisibility()
{
    const auto page = static_cast<unsigned int>(processor->page.load());

    for (auto* component : keyboardPageComponents)
        component->setVisible(page < 2);

    routingWindow.setVisible(page == fxPage);
    fxPageBackground.setVisible(page == fxPage);
}

void KV41PluginWindow::selectPage(int page)
{
    processor->page.store(page);
    updatePanelVisibility();
}

void KV41PluginWindow::timerCallback(int timerId)
{
    if (timerId == kRefreshTimerId)
        refreshControls();
    else if (timerId == kLockPassTimerId)
        applyLockedParameters();
}

void KV41PluginWindow::refreshControls()
{
    routingWindow.refreshEnabledStates();
    routingWindow.syncFromProcessor(RoutingWindow::kSlideMs);

    for (auto* module : routingWindow.modules)
        module->disabledLayer.setVisible(module->enableParameter != nullptr &&
                                         module->enableParameter->getValue() < 0.5f);
}

void KV41PluginWindow::applyLockedParameters()
{
    routingWindow.layoutModules();
    updatePanelVisibility();
    stopTimer(kLockPassTimerId);
}

void KV41PluginWindow::requestArtworkUpdate(float newBrightness, float newContrast)
{
    if (processor->sharedData == nullptr)
        return;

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
    ++artworkRebuilds;
    initTopBar();
    initUI();
}

void KV41PluginWindow::rebuildPluginWindow()
{
    editor->rebuildWindow();
}
