/*
 * Keeps four unit panels in slots, in step with the processor's effect order. order maps slot to
 * effect id. Each Module holds slot (where it is heading) and committedSlot (where the rack has
 * placed it). moduleMoved shifts the panels a dragged one passes. animateModules slides the
 * panels, rebuilds order from their slots and can write it back. layoutModules and
 * syncFromProcessor take the processor's order instead: the first snaps the panels into place and
 * the second slides them.
 */
#include "editor/RoutingWindow.h"

#include "processor/KV41Processor.h"
#include "widgets/SharedData.h"

namespace
{
// Panel artwork in effect-id order.
constexpr const char* kArtwork[RoutingWindow::kNumSlots] = {"echo_png", "overdrive_png", "phaser_png", "spring_png"};

// Slides through a snapshot proxy, as a proxy spares the panel's children repainting on every step. A proxy is drawn
// at its display's scale, so without any display (an offscreen test) the panel itself slides.
void slideTo(Module& module, juce::Rectangle<int> bounds, int durationMs)
{
    const bool useProxy = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    module.animator.animateComponent(&module, bounds, 1.0f, durationMs, useProxy, 1.0, 1.0);
}

void finishAnimation(Module& module)
{
    if (module.animator.isAnimating())
        module.animator.cancelAllAnimations(true);
}
} // namespace

RoutingWindow::RoutingWindow(KV41Processor& p)
    : processor(p)
{
    setLookAndFeel(processor.lookAndFeel.get());

    modules = {{&echoModule, &driveModule, &phaserModule, &springModule}};
    const std::array<juce::AudioProcessorParameter*, kNumSlots> enables{
        {processor.echoEnable, processor.driveEnable, processor.phaserEnable, processor.springEnable}};

    for (int id = 0; id < kNumSlots; ++id)
    {
        Module& module = *modules[(size_t)id];
        addAndMakeVisible(module);
        // Slots start equal to effect ids; layoutModules at the end replaces them with the
        // processor's order.
        module.slot = module.committedSlot = id;
        module.enableParameter = enables[(size_t)id];
    }
    loadArtwork();

    refreshEnabledStates();

    addChildComponent(indicator);
    indicator.setBounds(0, Module::kTop, Module::kWidth, Module::kHeight);
    indicator.setBufferedToImage(true);
    indicator.setInterceptsMouseClicks(false, false);
    indicator.setAlwaysOnTop(true);

    layoutModules();
}

RoutingWindow::~RoutingWindow()
{
    for (auto* module : modules)
        module->animator.cancelAllAnimations(false);
    fader.cancelAllAnimations(false);
    setLookAndFeel(nullptr);
}

void RoutingWindow::loadArtwork()
{
    if (processor.sharedData == nullptr)
        return;

    for (int id = 0; id < kNumSlots; ++id)
        modules[(size_t)id]->image.setImage(processor.sharedData->getImage(kArtwork[id]));
}

RoutingWindow::Order RoutingWindow::readProcessorOrder() const
{
    return processor.getEffectOrder();
}

void RoutingWindow::writeProcessorOrder(const Order& newOrder)
{
    processor.setEffectOrder(newOrder);
}

void RoutingWindow::takeSlotsFrom(const Order& source)
{
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        Module& module = *modules[(size_t)source[(size_t)slot]];
        module.slot = module.committedSlot = slot;
    }
}

void RoutingWindow::layoutModules()
{
    // For the order {2, 0, 1, 3}, phaser takes slot 0, echo 1, drive 2 and spring 3, and the loop
    // below rebuilds the same array.
    takeSlotsFrom(readProcessorOrder());

    for (int id = 0; id < kNumSlots; ++id)
    {
        Module& module = *modules[(size_t)id];
        // A running slide is snapped to its end first, so it cannot later override the bounds set
        // here.
        if (!module.dragging)
            module.animator.cancelAllAnimations(true);
        module.setBounds(Module::boundsForSlot(module.slot));
        order[(size_t)module.slot] = id;
    }
}

void RoutingWindow::refreshEnabledStates()
{
    for (auto* module : modules)
    {
        if (module->enableParameter == nullptr)
            continue;

        // A parameter value of exactly 0 means off. Only a change triggers a repaint.
        const bool on = module->enableParameter->getValue() != 0.0f;
        if (on != module->enabled)
        {
            module->enabled = on;
            module->repaint();
        }
    }
}

void RoutingWindow::moduleMoved(Module* moved, bool finished)
{
    // Slides still in flight end at their targets before any panel gets a new slot.
    for (auto* module : modules)
        finishAnimation(*module);

    if (moved != nullptr && moved->slot != moved->committedSlot)
    {
        // The loops look panels up in order, which still maps the committed slots; animateModules
        // rebuilds it afterwards.
        const int s = moved->slot, c = moved->committedSlot;

        if (s < c)
        {
            // Moved left: the panels from the reached boundary up to the old slot step one slot right.
            for (int i = s; i <= c - 1; ++i)
            {
                Module& shifted = *modules[(size_t)order[(size_t)i]];
                shifted.slot = shifted.committedSlot = i + 1;
            }
            moved->committedSlot = s;
        }
        else
        {
            // Moved right: the panel lands one slot left of the boundary it reached; the ones it passed step left.
            moved->slot = moved->committedSlot = s - 1;
            for (int i = s - 1; i >= c + 1; --i)
            {
                Module& shifted = *modules[(size_t)order[(size_t)i]];
                shifted.slot = shifted.committedSlot = i - 1;
            }
        }
    }

    animateModules(finished, kSlideMs);
}

void RoutingWindow::animateModules(bool writeToProcessor, int durationMs)
{
    for (auto* module : modules)
    {
        // The dragged panel follows the mouse, but its slot still counts in the rebuilt order.
        if (module->dragging)
            continue;

        finishAnimation(*module);
        slideTo(*module, Module::boundsForSlot(module->slot), durationMs);
    }

    for (int id = 0; id < kNumSlots; ++id)
        order[(size_t)modules[(size_t)id]->slot] = id;

    if (writeToProcessor)
        writeProcessorOrder(order);
}

void RoutingWindow::syncFromProcessor(int durationMs)
{
    for (auto* module : modules)
        if (module->dragging)
            return;

    const Order current = readProcessorOrder();
    if (current == order)
        return;

    takeSlotsFrom(current);
    animateModules(true, durationMs);
}

void RoutingWindow::show()
{
    // The panels snap to the processor's order as the fade starts.
    resized();
    fader.fadeIn(this, kFadeMs);
    layoutModules();
}

void RoutingWindow::hide()
{
    if (getAlpha() > 0.0f)
        fader.fadeOut(this, kFadeMs);
}

void RoutingWindow::deselectOthers(Module& keep)
{
    for (auto* module : modules)
        if (module != &keep)
            module->repaint();
}
