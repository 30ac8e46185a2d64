/*
 * Lets a unit's panel be dragged sideways along the rack and reports each step to the owning
 * RoutingWindow, which moves the other panels. mouseDown starts the dragger and a 30 ms repaint
 * timer. mouseDrag keeps the panel in its row and moves the indicator with it. mouseUp turns the
 * final x into a slot and has the rack commit it. All three handlers ignore the mouse when
 * draggable is false or Ctrl is held.
 */
#include "editor/Module.h"

#include "editor/RoutingWindow.h"
#include "widgets/RealtimeModifiers.h"

#include <cmath>

namespace
{
constexpr juce::uint32 kDisabledColour = 0xff555555;
constexpr float kDisabledAlpha = 0.35f;
constexpr float kDisabledCorner = 10.0f;
constexpr int kDragOverhang = 115; // how far a dragged panel may leave the rack on either side
} // namespace

void Module::DisabledLayer::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(kDisabledColour).withAlpha(kDisabledAlpha));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), kDisabledCorner);
}

Module::Module(const juce::String& moduleName, RoutingWindow& rack)
    : name(moduleName)
    , owner(rack)
{
    addAndMakeVisible(image);
    // The artwork lets clicks through so that the panel itself receives the drag.
    image.setInterceptsMouseClicks(false, false);
    addChildComponent(disabledLayer);
    disabledLayer.setInterceptsMouseClicks(false, false);
    disabledLayer.setAlwaysOnTop(true);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

Module::~Module()
{
    stopTimer();
}

int Module::slotForPosition(int x)
{
    // For example, x = 344 gives 345 / 230 = 1.5, which lround takes to 2. The clamp keeps far
    // drags at 0 or 4.
    const float boundary = static_cast<float>(x + 1) / static_cast<float>(kWidth);
    return juce::jlimit(0, 4, static_cast<int>(std::lround(boundary)));
}

bool Module::acceptsMouse() const
{
    return draggable && !orvane::RealtimeModifiers::get().isCtrlDown();
}

void Module::mouseDown(const juce::MouseEvent& e)
{
    if (!acceptsMouse())
        return;

    dragger.startDraggingComponent(this, e);
    owner.indicator.toFront(false);
    toFront(true);
    dragging = true;
    repaint();
    owner.deselectOthers(*this);
    startTimer(kDragTickMs);
}

void Module::mouseDrag(const juce::MouseEvent& e)
{
    if (!acceptsMouse())
        return;

    dragger.dragComponent(this, e, nullptr);
    const int rackWidth = owner.getWidth();
    // Only x follows the pointer, and half the panel width (115 px) may overhang either rack edge.
    // y snaps back to the row.
    setTopLeftPosition(juce::jlimit(-kDragOverhang, rackWidth - kDragOverhang, getX()), y);
    owner.indicator.setBounds(getX(), getY(), kWidth, kHeight);
    owner.indicator.setVisible(true);
    owner.moduleMoved(this, false);
}

void Module::mouseUp(const juce::MouseEvent&)
{
    if (!acceptsMouse())
        return;

    stopTimer();
    dragging = false;
    slot = slotForPosition(getX());
    owner.moduleMoved(this, true);
    owner.indicator.setVisible(false);
}

void Module::timerCallback()
{
    repaint();
    // mouseDrag never sets slot, so the rack reorders from the value set here, up to one tick
    // behind the pointer.
    slot = slotForPosition(getX());
}

void Module::resized()
{
    image.setBounds(0, 0, 240, 145);
    disabledLayer.setBounds(14, 15, 214, 124);
}
