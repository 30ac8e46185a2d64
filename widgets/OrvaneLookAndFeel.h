#pragma once

#include <JuceHeader.h>

namespace orvane
{
/** The framework's look-and-feel: a light-grey and near-black colour scheme, two embedded typefaces (with system fonts
    for labels showing Japanese, Korean or Chinese text), and its own drawing of buttons, popup menus, combo-box text,
    tooltips and the resize corner. One instance serves every component of an editor. */
class OrvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    OrvaneLookAndFeel();
    ~OrvaneLookAndFeel() override;

    /** The two embedded typefaces, one object each per process. */
    static juce::Typeface::Ptr getRegularTypeface();
    static juce::Typeface::Ptr getBoldTypeface();

    /** The system font name chosen for a label text: decided by its first Japanese, Korean or Chinese code point, empty
        when the text has none. */
    static juce::String getCjkFontNameFor(const juce::String& text);

    //==================================================================================================================
    int getMinimumScrollbarThumbSize(juce::ScrollBar&) override;
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font&) override;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                              bool down) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool enabled,
                     bool highlighted, bool down) override;

    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColourToUse) override;
    void drawPopupMenuSectionHeader(juce::Graphics&, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow(juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    int getDefaultMenuBarHeight() override;
    juce::Component* getParentComponentForMenuOptions(const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSize() override;

    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu(juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont(juce::Label&) override;
    juce::Font getSliderPopupFont(juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawCornerResizer(juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame(juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;

private:
    juce::TextLayout layoutTooltipText(const juce::String& text, juce::Colour colour);

    float popupHighlightDarkness = 0.06f;
    float popupAlpha = 1.0f;
    float popupTickOffsetY = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneLookAndFeel)
};
} // namespace orvane
