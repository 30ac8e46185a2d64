#pragma once

#include <JuceHeader.h>

#include <vector>

namespace orvane
{
// The common design of ValueBox and ImageBox: a selector among a fixed list of values that shows the current choice,
// opens a menu of all values on a click, steps with the wheel and sends a change message after every change. The
// choice is also held in a hidden slider whose value runs from 1 at the first position to 0 at the last. A right click
// opens the parameter-lock menu; the owner maps the choice to a parameter itself.
//
// Terms: N values (value index k = 0..N-1); a position p is an item's place in the value menu. order[p] is the value
// index shown at p, or -1 for "the same as p".
class SelectorBox : public juce::Component,
                    public juce::Timer,
                    public juce::ChangeBroadcaster,
                    public juce::ActionBroadcaster
{
public:
    static constexpr int kMenuItemHeight = 24;
    static constexpr int kGuardHz = 20; // no wheel selection for 50 ms after a menu result

    ~SelectorBox() override;

    // The position showing value index k, or -1.
    int positionOfValue(int valueIndex) const;

    void rebuildValueMenu();
    static void valueMenuCallback(int result, SelectorBox* box);
    void handleValueMenuResult(int result);

    void buildLockMenu();
    void setLockBadgeStyle(int style);
    static void lockMenuCallback(int result, SelectorBox* box);
    void handleMenuResult(int result);

    void mouseDown(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void timerCallback() override { stopTimer(); }

    juce::Slider valueModel;
    juce::StringArray texts;
    std::vector<int> values; // only its length is used
    std::vector<int> order;
    int selectedPosition = -1;
    juce::PopupMenu valueMenu;
    bool lockBadgeEnabled = false;
    bool locked = false;
    juce::ImageComponent lockBadge;
    juce::Image lockImage;
    juce::PopupMenu lockMenu;
    bool leftHanded = false;

protected:
    SelectorBox(double sliderInterval, bool badgeEnabled);

    // Shows the selected position (text or picture).
    virtual void showSelection() = 0;
    // Value box only: what a menu result shows when there are no values.
    virtual bool showNoValues() { return false; }
    virtual void addValueMenuSeparators(juce::PopupMenu&, int /*position*/, size_t& /*nextSeparator*/) {}
    virtual juce::PopupMenu::Options valueMenuOptions() = 0;
    virtual juce::PopupMenu::Options lockMenuOptions() = 0;
    // Whether the wheel limits k to N - 1 before comparing it with the selection.
    virtual bool limitsWheelIndexEarly() const = 0;

    void selectValue(int valueIndex);
    void resizeChild(juce::Component& child) { child.setBounds(getLocalBounds()); }

private:
    int numValues() const { return static_cast<int>(values.size()); }

    JUCE_DECLARE_NON_COPYABLE(SelectorBox)
};
} // namespace orvane
