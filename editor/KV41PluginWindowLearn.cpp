// MIDI learn and parameter lock from the controls' menus. The controls send bare action messages; the window finds
// the sender by the state the control set just before sending.

#include "editor/KV41PluginWindow.h"

#include "processor/KV41Processor.h"
#include "widgets/ActionMessages.h"

#include <atomic>

namespace
{
constexpr int kNoController = -1;
} // namespace

void KV41PluginWindow::actionListenerCallback(const juce::String& message)
{
    namespace messages = orvane::ActionMessages;

    if (message == messages::lockParameterUpdate)
    {
        collectLockedParameterIds();
    }
    else if (message == messages::lockParameterAll || message == messages::unlockParameterAll)
    {
        setAllLocked(message == messages::lockParameterAll);
    }

    auto& map = processor->midiLearn;

    if (message == messages::midiLearning)
    {
        int pending = kNoController;
        for (auto* knob : knobs)
            if (knob->learnState == 1)
                pending = parameterIndexOf(knob->parameter);
        for (auto* button : buttons)
            if (button->learnState == 1)
                pending = parameterIndexOf(button->getParameter());

        map.pendingLearnParameter.store(pending);
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    else if (message == messages::midiLearnCancel)
    {
        map.pendingLearnParameter.store(kNoController);
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    else if (message == messages::removeMidiLearned)
    {
        const auto removeFor = [this, &map](juce::AudioProcessorParameter* parameter)
        {
            const int index = parameterIndexOf(parameter);
            if (index < 0 || index >= (int)map.ccOfParameter.size())
                return;

            const int old = map.ccOfParameter[(size_t)index];
            map.ccOfParameter[(size_t)index] = kNoController;
            if (old >= 0 && old < orvane::MidiLearnMap::kNumControllers)
            {
                map.parameterOfCc[(size_t)old].store(kNoController);
                std::atomic_thread_fence(std::memory_order_seq_cst);
            }
            map.changed = true;
            map.writeMidiLearnMap();
        };

        for (auto* knob : knobs)
            if (knob->removeLearnRequested)
            {
                removeFor(knob->parameter);
                knob->removeLearnRequested = false;
                knob->learnedController = kNoController;
            }
        for (auto* button : buttons)
            if (button->removeLearnRequested)
            {
                removeFor(button->getParameter());
                button->removeLearnRequested = false;
                button->learnedController = kNoController;
            }
    }
}

void KV41PluginWindow::setAllLocked(bool lock)
{
    // "Lock All" and "Unlock All" reach the same controls: a switch without a lock badge (the bypass) could be locked
    // but never shown or unlocked, so neither touches it.
    for (auto* knob : knobs)
        knob->setLocked(lock);
    for (auto* button : buttons)
        if (button->lockBadgeEnabled)
            button->setLocked(lock);
    collectLockedParameterIds();
}

void KV41PluginWindow::collectLockedParameterIds()
{
    juce::StringArray names;

    for (auto* knob : knobs)
        if (knob->parameter != nullptr && knob->lockBadgeEnabled && knob->locked)
            names.add(knob->parameter->getName(50));

    // The bypass is locked only to keep the randomiser off it; it is no part of the lock list.
    for (auto* button : buttons)
        if (button != &bypassButton && button->getParameter() != nullptr && button->locked)
            names.add(button->getParameter()->getName(50));

    processor->setLockedParameters(names);
}

void KV41PluginWindow::applyLockedParameters()
{
    for (auto* knob : knobs)
        if (isLocked(knob->parameter))
            knob->setLocked(true);

    for (auto* button : buttons)
        if (button != &bypassButton && isLocked(button->getParameter()))
            button->setLocked(true);

    routingWindow.layoutModules();
    updatePanelVisibility();
    stopTimer(kLockPassTimerId);
}

void KV41PluginWindow::takeOverLearnedController()
{
    auto& map = processor->midiLearn;

    // The audio thread publishes the controller before the parameter, so a taken parameter comes with its controller.
    const int parameter = map.learnedParameter.exchange(kNoController);
    if (parameter < 0)
        return;

    const int controller = map.learnedController.exchange(kNoController);

    // Any controller outside 0..127 (none included) leaves the parameter unlearned; the map writes its file.
    map.assignController(parameter, controller < 0 ? orvane::MidiLearnMap::kNumControllers : controller);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void KV41PluginWindow::refreshLearnBadges()
{
    auto& map = processor->midiLearn;
    const auto controllerOf = [this, &map](const juce::AudioProcessorParameter* parameter)
    {
        const int index = parameterIndexOf(parameter);
        return index >= 0 && index < (int)map.ccOfParameter.size() ? map.ccOfParameter[(size_t)index] : kNoController;
    };

    for (auto* knob : knobs)
        if (knob->parameter != nullptr)
            knob->setMidiLearnedController(controllerOf(knob->parameter));

    for (auto* button : buttons)
    {
        if (button->getParameter() == nullptr)
            continue;

        const int controller = controllerOf(button->getParameter());
        if (controller != button->learnedController)
        {
            button->learnedController = controller;
            button->learnState = controller >= 0 ? 2 : 0;
        }
        button->buildLearnAndLockMenu();
    }

    map.changed = false;
}
