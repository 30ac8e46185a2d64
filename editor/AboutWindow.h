#pragma once

#include "widgets/OrvaneBubble.h"

#include <JuceHeader.h>

#include <array>
#include <memory>

// The about panel: a light rounded panel in the middle of the window with the maker's logo, the product name, the
// version and the credits. A click outside the logo band closes it; repeated clicks on the logo reveal a bubble.
class AboutWindow : public juce::Component
{
public:
    static constexpr int kPanelWidth = 240;
    static constexpr int kPanelHeight = 370;
    static constexpr int kFadeMs = 35;
    static constexpr int kBubbleFadeMs = 300;
    static constexpr int kNumLabels = 11;

    enum LabelIndex : int
    {
        productLabel = 0,
        versionLabel,
        heading1,
        heading2,
        heading3,
        heading4,
        value1,
        value2,
        value3,
        value4,
        noticeLabel
    };

    AboutWindow();
    ~AboutWindow() override;

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void resized() override;

    void buildLabels();
    void showAbout(int clicksToClose);

    juce::Point<int> getPanelPosition() const noexcept { return {panelX, panelY}; }
    const juce::Label& getLabel(int index) const { return labels[(size_t)index]; }
    int getLogoClicks() const noexcept { return logoClicks; }
    orvane::OrvaneBubble& getBubble() noexcept { return bubble; }
    const orvane::OrvaneBubble& getBubble() const noexcept { return bubble; }

    // The bubble's text after the given number of logo clicks, or empty when that count changes nothing.
    static juce::String bubbleTextForClicks(int clicks);

private:
    bool isInLogoBand(juce::Point<int> position) const;
    void hideBubble();

    std::unique_ptr<juce::Drawable> logo;
    std::array<juce::Label, kNumLabels> labels;
    orvane::OrvaneBubble bubble;
    juce::ComponentAnimator animator;
    int panelWidth = kPanelWidth, panelHeight = kPanelHeight;
    int panelX = 1, panelY = 1;
    int outsideClicks = 0;
    int clicksToClose = 1;
    int logoClicks = 0;

    JUCE_DECLARE_NON_COPYABLE(AboutWindow)
};
