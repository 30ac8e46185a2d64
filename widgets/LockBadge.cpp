/*
 * Loads the padlock badge from an embedded PNG, sets up a badge view that ignores the mouse, and
 * places it near a control's top-left corner.
 */
#include "widgets/LockBadge.h"

#include "BinaryData.h"

namespace orvane
{
juce::Image LockBadge::loadImage()
{
    int size = 0;
    const char* data = BinaryData::getNamedResource("lock_png", size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size)) : juce::Image();
}

void LockBadge::configure(juce::ImageComponent& badge, const juce::Image& image, bool alwaysOnTop)
{
    badge.setImage(image, juce::RectanglePlacement::stretchToFit);
    badge.setInterceptsMouseClicks(false, false);
    badge.setAlwaysOnTop(alwaysOnTop);
}

juce::Rectangle<int> LockBadge::boundsFor(const juce::Component& control)
{
    // A control at (100, 40) in its parent gets the badge at (102, 42), 13 pixels square.
    if (control.getParentComponent() != nullptr)
        return {control.getX() + kInset, control.getY() + kInset, kSize, kSize};

    return {kInset, kInset, kSize, kSize};
}
} // namespace orvane
