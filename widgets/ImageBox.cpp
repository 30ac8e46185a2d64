/*
 * Shows the selected position's picture in a child view that lets clicks through, and opens both
 * its menus at the mouse.
 */
#include "widgets/ImageBox.h"

namespace orvane
{
ImageBox::ImageBox()
    : SelectorBox(0.01, false)
{
    addAndMakeVisible(imageView);
    imageView.setInterceptsMouseClicks(false, false);
}

void ImageBox::showSelection()
{
    if (fixedImage)
        return;

    // A position outside images, such as -1, clears the view instead of indexing out of range.
    imageView.setImage(juce::isPositiveAndBelow(selectedPosition, images.size()) ? images[selectedPosition]
                                                                                 : juce::Image());
}

juce::PopupMenu::Options ImageBox::valueMenuOptions()
{
    return juce::PopupMenu::Options().withTargetComponent(this).withMousePosition().withStandardItemHeight(
        kMenuItemHeight);
}

juce::PopupMenu::Options ImageBox::lockMenuOptions()
{
    return valueMenuOptions();
}
} // namespace orvane
