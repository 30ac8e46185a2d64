#pragma once

#include "widgets/SelectorBox.h"

namespace orvane
{
// A selector that shows the chosen value's picture (or a fixed picture).
class ImageBox : public SelectorBox
{
public:
    ImageBox();

    void resized() override { resizeChild(imageView); }

    bool fixedImage = false;
    juce::Array<juce::Image> images; // one picture per position
    juce::ImageComponent imageView;

protected:
    void showSelection() override;
    juce::PopupMenu::Options valueMenuOptions() override;
    juce::PopupMenu::Options lockMenuOptions() override;
    bool limitsWheelIndexEarly() const override { return true; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ImageBox)
};
} // namespace orvane
