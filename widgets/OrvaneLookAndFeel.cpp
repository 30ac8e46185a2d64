/*
 * Gives the plugin's widgets their common look. The constructor sets the colour scheme. Fonts
 * resolve to two embedded typefaces, which are loaded once and cached. Label text that contains a
 * character from the CJK ranges is drawn instead with a system family for its script, chosen by
 * scanning the text and trying candidate families in order. The other overrides draw buttons,
 * toggles, popup menus, combo boxes, tooltips and the corner resizer, mostly sizing each part from
 * the component's bounds, and a few hooks draw nothing at all. Popup menus open inside the
 * target's parent, or higher up the hierarchy for switches.
 */
#include "widgets/OrvaneLookAndFeel.h"

#include "BinaryData.h"

namespace orvane
{
namespace
{
constexpr const char* kProductName = "KAV-41";

const juce::Colour kDark(0xff202020);
const juce::Colour kLight(0xffd2d2d2);

constexpr float kTextHeight = 16.0f;
constexpr float kSmallTextHeight = 14.0f;
constexpr float kPluginNameHeight = 27.0f;
constexpr float kKerning = 0.01f;
constexpr float kButtonCornerSize = 6.0f;
constexpr float kTooltipCornerSize = 3.0f;
constexpr float kTooltipMaxWidth = 400.0f;
// Limit on caption lines for drawFittedText in drawToggleButton; longer text is squeezed or cut to
// fit.
constexpr int kMaxToggleTextLines = 10;

// The knob tags its value-label font with this name to have it resolved as an ordinary system font.
const juce::String kKnobFontTag("OrvaneKnob");

// Returns the embedded font resource as a typeface. If the resource is missing, can't be loaded or
// yields a face with no name, it returns the default sans-serif typeface of the given style
// instead.
juce::Typeface::Ptr loadEmbeddedTypeface(const char* resourceName, int fallbackStyle)
{
    int size = 0;

    if (const char* data = BinaryData::getNamedResource(resourceName, size))
        if (auto typeface = juce::Typeface::createSystemTypefaceFor(data, static_cast<size_t>(size)))
            if (typeface->getName().isNotEmpty())
                return typeface;

    return juce::Font::getDefaultTypefaceForFont(
        juce::Font(juce::Font::getDefaultSansSerifFontName(), kTextHeight, fallbackStyle));
}

// Every font built here uses the embedded regular typeface, at the given height.
juce::Font regularFont(float height)
{
    return juce::Font(OrvaneLookAndFeel::getRegularTypeface()).withHeight(height);
}

// first and last are inclusive bounds, since findCjkScript tests with >= and <=. script holds a
// CjkScript value.
struct CjkRange
{
    juce::juce_wchar first, last;
    int script;
};

// The values index the rows of kCjkFamilies, so the enum order and the row order must stay the
// same.
enum CjkScript
{
    kJapanese,
    kKorean,
    kChinese
};

// The ranges don't overlap, so each character maps to at most one script.
constexpr CjkRange kCjkRanges[] = {
    {0x3040, 0x30ff, kJapanese}, {0x31f0, 0x31ff, kJapanese}, {0x1100, 0x11ff, kKorean},
    {0x3130, 0x318f, kKorean},   {0xac00, 0xd7af, kKorean},   {0x3400, 0x4dbf, kChinese},
    {0x4e00, 0x9fff, kChinese},  {0xf900, 0xfaff, kChinese},  {0x20000, 0x323af, kChinese},
};

// The first family is the one asked for; the others are common CJK families of Linux desktops, tried in order when it
// is not installed.
const char* const kCjkFamilies[][5] = {
    {"Hiragino Sans", "Noto Sans CJK JP", "Noto Sans JP", "Droid Sans Fallback", "WenQuanYi Zen Hei"},
    {"Apple SD Gothic Neo", "Noto Sans CJK KR", "Noto Sans KR", "Droid Sans Fallback", "WenQuanYi Zen Hei"},
    {"PingFang SC", "Noto Sans CJK SC", "Noto Sans SC", "Droid Sans Fallback", "WenQuanYi Zen Hei"},
};

// The first character that falls in any range decides the script for the whole string. The result
// is -1 when no character does, including for an empty string.
int findCjkScript(const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;

        for (const auto& range : kCjkRanges)
            if (c >= range.first && c <= range.last)
                return range.script;
    }

    return -1;
}

// A system typeface of the script's family at the font's height and style. A family that is not installed yields a
// typeface without a face (and without a name) on Linux; then the next family is tried, and with none installed the
// embedded Regular typeface stands in.
juce::Typeface::Ptr createCjkTypeface(int script, const juce::Font& font)
{
    // Each candidate is built at the caller's height and style flags, so the face returned matches
    // the requested font.
    for (const char* family : kCjkFamilies[script])
    {
        auto typeface =
            juce::Typeface::createSystemTypefaceFor(juce::Font(family, font.getHeight(), font.getStyleFlags()));

        if (typeface != nullptr && typeface->getName().isNotEmpty())
            return typeface;
    }

    return OrvaneLookAndFeel::getRegularTypeface();
}
} // namespace

//======================================================================================================================
OrvaneLookAndFeel::OrvaneLookAndFeel()
{
    // Alerts use the system's native windows instead of ones drawn by this look-and-feel.
    setUsingNativeAlertWindows(true);

    // drawPopupMenuBackground paints with highlightedBackgroundColourId, not with this colour, so
    // the highlight colour set below also tints whole menus.
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0x00000000));
    setColour(juce::PopupMenu::textColourId, kDark);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, kLight);
    setColour(juce::PopupMenu::highlightedTextColourId, kDark.darker(0.5f));
    setColour(juce::PopupMenu::headerTextColourId, kDark);
    setColour(juce::Label::textColourId, kDark);
    setColour(juce::Label::textWhenEditingColourId, kDark);
    setColour(juce::ComboBox::textColourId, kLight);
    setColour(juce::ComboBox::arrowColourId, kLight);
    setColour(juce::BubbleComponent::backgroundColourId, kLight.withAlpha(0.95f));
    setColour(juce::BubbleComponent::outlineColourId, kLight.darker(0.4f).withAlpha(0.45f));
    setColour(juce::TooltipWindow::backgroundColourId, kLight);
    setColour(juce::TooltipWindow::textColourId, kDark);
    setColour(juce::TextButton::buttonColourId, kLight.withAlpha(0.5f));
    setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff202020).brighter(0.14f));
    setColour(juce::TextButton::textColourOffId, juce::Colours::black);
    setColour(juce::TextButton::textColourOnId, kDark);
    setColour(juce::ToggleButton::textColourId, kDark);
    setColour(juce::ToggleButton::tickColourId, kDark);
    setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00000000));
    setColour(juce::TextEditor::textColourId, kDark);
    setColour(juce::TextEditor::outlineColourId, juce::Colour(0x00000000));
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0x00000000));
    setColour(juce::TextEditor::highlightColourId, kLight.darker(0.3f));
    setColour(juce::TextEditor::highlightedTextColourId, kDark.darker(0.3f));
    setColour(juce::CaretComponent::caretColourId, kDark.brighter(0.3f));
    setColour(juce::ScrollBar::thumbColourId, kLight.darker(0.3f));
    setColour(juce::ListBox::backgroundColourId, juce::Colour(0x00000000));
    setColour(juce::ListBox::textColourId, kDark);
    setColour(juce::Slider::thumbColourId, juce::Colour(0xff35495e).brighter(0.5f));
    setColour(juce::Slider::trackColourId, juce::Colour(0xff35495e));
    setColour(juce::Slider::backgroundColourId, juce::Colour(0xff18191a));
}

OrvaneLookAndFeel::~OrvaneLookAndFeel() = default;

juce::Typeface::Ptr OrvaneLookAndFeel::getRegularTypeface()
{
    // Loaded on the first call and shared after that. C++ initialises a function-local static only
    // once, even when callers arrive at the same time.
    static const juce::Typeface::Ptr typeface = loadEmbeddedTypeface("OpenSansRegular_ttf", juce::Font::plain);
    return typeface;
}

juce::Typeface::Ptr OrvaneLookAndFeel::getBoldTypeface()
{
    static const juce::Typeface::Ptr typeface = loadEmbeddedTypeface("OpenSansBold_ttf", juce::Font::bold);
    return typeface;
}

juce::String OrvaneLookAndFeel::getCjkFontNameFor(const juce::String& text)
{
    const int script = findCjkScript(text);
    // Returns only the script's first family, without checking that it is installed. An empty
    // string means the text has no CJK character.
    return script < 0 ? juce::String() : juce::String(kCjkFamilies[script][0]);
}

//======================================================================================================================
int OrvaneLookAndFeel::getMinimumScrollbarThumbSize(juce::ScrollBar& scrollBar)
{
    // A thumb is at least twice the bar's thickness, for example 16 px on an 8 px wide vertical
    // bar.
    return 2 * juce::jmin(scrollBar.getWidth(), scrollBar.getHeight());
}

juce::Typeface::Ptr OrvaneLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    // Fonts tagged with kKnobFontTag skip the embedded typefaces and resolve as in LookAndFeel_V4.
    if (font.getTypefaceName() == kKnobFontTag)
        return juce::LookAndFeel_V4::getTypefaceForFont(font);

    // Only fonts whose style flags are exactly bold get the bold face. Bold italic (bold | italic)
    // is a different value, so it gets the regular face.
    return font.getStyleFlags() == juce::Font::bold ? getBoldTypeface() : getRegularTypeface();
}

juce::Font OrvaneLookAndFeel::getLabelFont(juce::Label& label)
{
    const juce::Font labelFont = label.getFont();
    // CJK detection comes first, so a label named pluginName or ignoreFont still switches to a CJK
    // family when its text contains such a character.
    const int script = findCjkScript(label.getText());

    if (script >= 0)
        return juce::Font(createCjkTypeface(script, labelFont))
            .withHeight(labelFont.getHeight())
            .withHorizontalScale(labelFont.getHorizontalScale())
            .withExtraKerningFactor(labelFont.getExtraKerningFactor());

    if (label.getName() == "pluginName")
        return juce::Font(getBoldTypeface()).withHeight(kPluginNameHeight).withExtraKerningFactor(kKerning);

    if (label.getName() == "ignoreFont")
        return labelFont;

    // Keeps the label's size in points and swaps in the embedded typeface that getTypefaceForFont
    // picks.
    return juce::Font(getTypefaceForFont(labelFont)).withPointHeight(labelFont.getHeightInPoints());
}

//======================================================================================================================
void OrvaneLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                             const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    // The fill uses 0.9 alpha on enabled buttons and 0.5 on disabled ones, and hovering darkens
    // it.
    auto base = backgroundColour.withMultipliedAlpha(button.isEnabled() ? 0.9f : 0.5f);
    auto outline = findColour(juce::TextButton::textColourOffId);

    if (highlighted)
        base = base.darker(0.15f);

    const int w = button.getWidth() - 1;
    const int h = button.getHeight() - 1;

    // A button that is 1 px or less in either direction draws nothing.
    if (w <= 0 || h <= 0)
        return;

    const bool left = button.isConnectedOnLeft();
    const bool right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop();
    const bool bottom = button.isConnectedOnBottom();

    juce::Path shape;
    // Only corners not joined to a neighbour are rounded, so a button connected on its left keeps
    // square left corners. The 0.5 offset lays the 1 px outline on pixel centres.
    shape.addRoundedRectangle(0.5f, 0.5f, static_cast<float>(w), static_cast<float>(h), kButtonCornerSize,
                              kButtonCornerSize, !(left || top), !(right || top), !(left || bottom),
                              !(right || bottom));

    g.setColour(base);
    g.fillPath(shape);

    if (down)
        outline = outline.darker(0.2f);

    g.setColour(outline);
    g.strokePath(shape, juce::PathStrokeType(1.0f));
}

juce::Font OrvaneLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return regularFont(kTextHeight);
}

void OrvaneLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const juce::Font font = getTextButtonFont(button, button.getHeight());
    g.setFont(font);
    // The text takes textColourOnId whatever the toggle state, at half alpha when the button is
    // disabled.
    g.setColour(
        button.findColour(juce::TextButton::textColourOnId).withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));

    // Example: a 100×30 button with a 16 px font gets yIndent = min(4, 15) = 4 and indent =
    // min(16, 30 / 8 + 2) = 5.
    const int yIndent = juce::jmin(4, button.proportionOfHeight(0.5f));
    const int indent =
        juce::jmin(juce::roundToInt(font.getHeight()), juce::jmin(button.getWidth(), button.getHeight()) / 8 + 2);

    g.drawText(button.getButtonText(), indent, yIndent, button.getWidth() - 2 * indent,
               button.getHeight() - 2 * yIndent, juce::Justification::centred, true);
}

void OrvaneLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    if (button.hasKeyboardFocus(true))
    {
        g.setColour(button.findColour(juce::TextEditor::focusedOutlineColourId));
        g.drawRect(0, 0, button.getWidth(), button.getHeight(), 1);
    }

    // The font size only sizes the tick box; the text height is fixed.
    const float fontSize = juce::jmin(14.0f, static_cast<float>(button.getHeight()) * 0.75f);
    // Example: a 20 px high toggle gives fontSize = min(14, 15) = 14 and a 15.4 px box at y = 2.3.
    // Its caption then starts at 15 + 5 = 20 px.
    const float tickWidth = fontSize * 1.1f;

    drawTickBox(g, button, 4.0f, (static_cast<float>(button.getHeight()) - tickWidth) * 0.5f, tickWidth, tickWidth,
                button.getToggleState(), button.isEnabled(), highlighted, down);

    g.setColour(button.findColour(juce::ToggleButton::textColourId));

    juce::Font font = regularFont(kTextHeight);
    const juce::String productName(kProductName);

    if (productName == "Pelkit" || productName == "Drosen")
        font.setHeight(kSmallTextHeight);

    g.setFont(font);

    // A disabled toggle draws its caption at half opacity.
    if (!button.isEnabled())
        g.setOpacity(0.5f);

    const int tick = static_cast<int>(tickWidth);
    g.drawFittedText(button.getButtonText(), tick + 5, 0, button.getWidth() - tick - 7, button.getHeight(),
                     juce::Justification::centredLeft, kMaxToggleTextLines);
}

void OrvaneLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                    bool ticked, bool, bool, bool)
{
    g.setColour(findColour(juce::ToggleButton::textColourId));

    // The box is a circle 70% of the given width across, moved 2 px left. With w = 15.4 the ring
    // is 10.78 px and the dot is 10.78 - 6 = 4.78 px. A 3 px offset on each side, (10.78 - 4.78) /
    // 2, puts the dot in the centre.
    const float diameter = 0.7f * w;
    const float boxX = x - 2.0f;
    const float boxY = y - 0.5f + (h - diameter) * 0.5f + 1.0f;

    g.drawEllipse(boxX, boxY, diameter, diameter, 1.0f);

    if (ticked)
    {
        g.setColour(findColour(juce::ToggleButton::tickColourId));
        // A box 6 px or smaller gets a dot of zero size instead of a negative one.
        const float dot = juce::jmax(diameter - 6.0f, 0.0f);
        g.fillEllipse(boxX + 3.0f, boxY + 3.0f, dot, dot);
    }
}

//======================================================================================================================
void OrvaneLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    const auto area = juce::Rectangle<int>(width, height).toFloat();

    // The whole menu is filled with the highlight colour at popupAlpha and framed by a faint
    // rounded outline.
    g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId).withAlpha(popupAlpha));
    g.fillRoundedRectangle(area, 2.0f);

    g.setColour(kLight.darker(0.4f).withAlpha(0.45f));
    g.drawRoundedRectangle(area, 2.0f, 1.0f);
}

juce::Font OrvaneLookAndFeel::getPopupMenuFont()
{
    return regularFont(kTextHeight).withExtraKerningFactor(kKerning);
}

void OrvaneLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                          bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                          const juce::String& text, const juce::String& shortcutKeyText,
                                          const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    const juce::Font font = getPopupMenuFont();
    g.setFont(font);

    if (isSeparator)
    {
        // A separator is a 1 px line at about half the item's height, inset 5 px at each side, in
        // the text colour at 30%.
        auto r = area.reduced(5, 0);
        r.removeFromTop(juce::jlimit(0, r.getHeight(), juce::roundToInt(r.getHeight() * 0.5f - 0.5f)));
        g.setColour(findColour(juce::PopupMenu::textColourId).withAlpha(0.3f));
        g.fillRect(r.removeFromTop(1));
        return;
    }

    const int x0 = area.getX();
    const int y0 = area.getY();
    // One pixel of padding on each side; the jmax calls keep W and H from going negative on tiny
    // items.
    const int W = juce::jmax(area.getWidth() - 2, 0);
    const int H = juce::jmax(area.getHeight() - 2, 0);
    const int x1 = x0 + 1;
    const int y1 = y0 + 1;

    // A colour passed for the item replaces the menu's text colour, but a highlighted item always
    // uses highlightedTextColourId.
    const juce::Colour colour =
        textColourToUse != nullptr ? *textColourToUse : findColour(juce::PopupMenu::textColourId);

    if (isHighlighted)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId)
                        .darker(popupHighlightDarkness)
                        .withAlpha(popupAlpha));
        // The highlight is a rounded rectangle set 5 px in from the item's left and 3 px down from
        // its top, with its size reduced to match.
        g.fillRoundedRectangle(static_cast<float>(x0 + 5), static_cast<float>(y0 + 3),
                               static_cast<float>(juce::jmax(W - 8, 0)), static_cast<float>(juce::jmax(H - 4, 0)),
                               3.0f);
        g.setColour(findColour(juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour(colour);
    }

    // Inactive items: tick, arrow and texts at 30 %; the highlight above stays at full strength.
    if (!isActive)
        g.setOpacity(0.3f);

    // m is the side of a square column on the left that holds the icon or the tick; the text
    // starts after it.
    const int m = juce::jmin(W, H);

    if (icon != nullptr)
    {
        const juce::Rectangle<float> iconArea(static_cast<float>(x1 + 8), static_cast<float>(y1 + 4),
                                              static_cast<float>(juce::jmax(juce::jmax(m - 2, 0) - 6, 0)),
                                              static_cast<float>(juce::jmax(juce::jmax(H - 2, 0) - 6, 0)));
        icon->drawWithin(g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
    }
    else if (isTicked)
    {
        // The tick is a 6 px dot placed by the square column's size, moved down by
        // popupTickOffsetY.
        g.fillEllipse(static_cast<float>(x0) + 0.5f * static_cast<float>(juce::jmax(m - 2, 0)) + 4.0f,
                      static_cast<float>(y0) + 0.5f * static_cast<float>(juce::jmax(H - 2, 0)) - 2.0f +
                          popupTickOffsetY,
                      6.0f, 6.0f);
    }

    // Example: a 200×24 item at x = 0 gives W = 198, H = 22 and m = 22. The text starts at x = 30
    // and is 176 px wide, or 167 px after the 9 px right margin when there is no submenu.
    const int left = x1 + m + 7;
    int textWidth = W - m;

    if (hasSubMenu)
    {
        const float arrowSize = 0.65f * font.getAscent();
        // The arrow can't take more width than the text has left.
        const int arrowWidth = juce::jmin(textWidth, static_cast<int>(arrowSize));
        const float ax = static_cast<float>(x1 + W - arrowWidth - 5);
        const float cy = static_cast<float>(y1) + 0.5f * static_cast<float>(H);

        juce::Path arrow;
        arrow.addTriangle(ax, cy - arrowSize * 0.5f, ax, cy + arrowSize * 0.5f, ax + 0.6f * arrowSize, cy);
        g.fillPath(arrow);
        textWidth -= arrowWidth;
    }

    textWidth -= juce::jmin(textWidth, 9);

    g.drawFittedText(text, left, y1 - 1, textWidth, H, juce::Justification::centredLeft, 1);

    // The shortcut is drawn right-aligned in the same box as the item text, at three quarters of
    // the text height.
    if (shortcutKeyText.isNotEmpty())
    {
        juce::Font shortcutFont = font;
        shortcutFont.setHeight(font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale(popupAlpha);
        g.setFont(shortcutFont);
        g.drawText(shortcutKeyText,
                   juce::Rectangle<float>(static_cast<float>(left), static_cast<float>(y1 - 1),
                                          static_cast<float>(textWidth), static_cast<float>(H)),
                   juce::Justification::centredRight, true);
    }
}

void OrvaneLookAndFeel::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                   const juce::String& sectionName)
{
    // Headers use the bold face, indented 12 px, and sit at the bottom of the top 80% of the area.
    g.setFont(juce::Font(getBoldTypeface()).withHeight(kTextHeight));
    g.setColour(findColour(juce::PopupMenu::headerTextColourId));
    g.drawFittedText(sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                     static_cast<int>(static_cast<float>(area.getHeight()) * 0.8f), juce::Justification::bottomLeft, 1);
}

// Draws nothing, so menus that scroll show no up or down arrows.
void OrvaneLookAndFeel::drawPopupMenuUpDownArrow(juce::Graphics&, int, int, bool) {}

int OrvaneLookAndFeel::getDefaultMenuBarHeight()
{
    return 24;
}

// Menus open inside the target's parent component. When there is no target, or the target has no
// parent, the options' own parent is used.
juce::Component* OrvaneLookAndFeel::getParentComponentForMenuOptions(const juce::PopupMenu::Options& options)
{
    auto* target = options.getTargetComponent();

    if (target == nullptr)
        return options.getParentComponent();

    if (target->getName() == "MaterialSwitch")
    {
        // A switch with no parent falls back to the options' own parent, and one with only a
        // parent uses that parent.
        auto* parent = target->getParentComponent();

        if (parent == nullptr)
            return options.getParentComponent();

        auto* grandparent = parent->getParentComponent();

        if (grandparent == nullptr)
            return parent;

        // Attach to the fourth ancestor; with only three, the grandparent is the closest sound choice.
        auto* greatGrandparent = grandparent->getParentComponent();
        return greatGrandparent != nullptr ? greatGrandparent->getParentComponent() : grandparent;
    }

    if (auto* parent = target->getParentComponent())
        return parent;

    return options.getParentComponent();
}

int OrvaneLookAndFeel::getPopupMenuBorderSize()
{
    return 2;
}

//======================================================================================================================
void OrvaneLookAndFeel::drawComboBox(juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) {}

juce::Font OrvaneLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    const juce::String& name = box.getName();
    // Boxes with these names get 16 px text; all others get 14 px.
    const bool large = name == "SpringType" || name == "NoiseType" || name == "Type" || name == "MaterialSwitch";
    return regularFont(large ? kTextHeight : kSmallTextHeight).withExtraKerningFactor(kKerning);
}

void OrvaneLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The label fills the box, 1 px in from the top and left and 2 px shorter. drawComboBox paints
    // nothing, so the label's text is all the box shows.
    label.setBounds(1, 1, box.getWidth(), box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
    label.repaint();
}

juce::PopupMenu::Options OrvaneLookAndFeel::getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label)
{
    // The list is at least as wide as the box, its rows match the label's height, and NoiseType
    // boxes spread their items over two columns.
    return juce::PopupMenu::Options()
        .withTargetComponent(&box)
        .withMinimumWidth(box.getWidth())
        .withMaximumNumColumns(box.getName() == "NoiseType" ? 2 : 1)
        .withStandardItemHeight(label.getHeight());
}

juce::Font OrvaneLookAndFeel::getSliderPopupFont(juce::Slider&)
{
    // The font keeps the default typeface name, so when this is the default look-and-feel,
    // getTypefaceForFont resolves it to the embedded regular face.
    return juce::Font(kSmallTextHeight).withExtraKerningFactor(kKerning);
}

//======================================================================================================================
juce::TextLayout OrvaneLookAndFeel::layoutTooltipText(const juce::String& text, juce::Colour colour)
{
    // Both getTooltipBounds and drawTooltip use this layout, so the measured size matches the
    // drawn text. Lines wrap to balanced lengths within 400 px.
    juce::AttributedString attributed;
    attributed.setJustification(juce::Justification::centred);
    attributed.append(text, getPopupMenuFont(), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(attributed, kTooltipMaxWidth);
    return layout;
}

juce::Rectangle<int> OrvaneLookAndFeel::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    // Only the size of the layout is used here, so the colour has no effect.
    const juce::TextLayout layout = layoutTooltipText(tipText, juce::Colours::black);

    // Adds 18 px and 9 px of padding around the text.
    const int w = static_cast<int>(layout.getWidth() + 18.0f);
    const int h = static_cast<int>(layout.getHeight() + 9.0f);

    // The tip goes on the side of the cursor away from the centre of the parent area. With the
    // centre at x = 500, a cursor at 700 puts the tip's right edge 12 px left of the cursor, and a
    // cursor at 300 starts the tip at x = 324.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6;

    // Finally the box is kept within the parent area, even if that moves it over the cursor.
    return juce::Rectangle<int>(x, y, w, h).constrainedWithin(parentArea);
}

void OrvaneLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour(findColour(juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), kTooltipCornerSize);

    g.setColour(findColour(juce::TooltipWindow::outlineColourId));
    // The half-pixel offset and the 1 px smaller size keep the 1 px outline inside the window.
    g.drawRoundedRectangle(0.5f, 0.5f, static_cast<float>(juce::jmax(width - 1, 0)),
                           static_cast<float>(juce::jmax(height - 1, 0)), kTooltipCornerSize, 1.0f);

    layoutTooltipText(text, findColour(juce::TooltipWindow::textColourId))
        .draw(g, juce::Rectangle<float>(static_cast<float>(width), static_cast<float>(height)));
}

//======================================================================================================================
void OrvaneLookAndFeel::drawCornerResizer(juce::Graphics& g, int w, int h, bool isMouseOver, bool)
{
    int size = 0;
    // The grip is loaded from the embedded SVG on every paint. A missing or unreadable resource
    // draws nothing.
    const char* data = BinaryData::getNamedResource("corner_svg", size);

    if (data == nullptr)
        return;

    auto corner = juce::Drawable::createFromImageData(data, static_cast<size_t>(size));

    if (corner == nullptr)
        return;

    // The drawing is stretched to fill the corner area, inset 2 px on each side.
    corner->setTransformToFit(juce::Rectangle<float>(2.0f, 2.0f, static_cast<float>(w - 4), static_cast<float>(h - 4)),
                              juce::RectanglePlacement::stretchToFit);

    juce::Colour tint(juce::String(kProductName) == "Tarvo" ? 0xff555555 : 0xffd3d3d3);

    // When the mouse is not over the corner, the grip is drawn at 30% alpha.
    if (!isMouseOver)
        tint = tint.withAlpha(0.3f);

    // Only black parts of the drawing take the tint; any other colours stay as drawn.
    corner->replaceColour(juce::Colours::black, tint);
    corner->draw(g, 1.0f);
}

// Draws nothing, so resizable windows get no frame.
void OrvaneLookAndFeel::drawResizableFrame(juce::Graphics&, int, int, const juce::BorderSize<int>&) {}
} // namespace orvane
