/*
 * Lays out and runs a centred credits panel. resized computes the panel origin and rebuilds the
 * logo, labels and bubble, and paint draws the rounded panel behind them. showAbout relayouts,
 * fades the panel in, resets the click counters and hides the bubble. mouseDown receives events
 * from both the panel and the bubble it listens to. Clicks in the logo band reveal and retext the
 * bubble, a click on the bubble hides it, and enough clicks elsewhere fade the panel out.
 */
#include "editor/AboutWindow.h"

#include "BinaryData.h"

namespace
{
constexpr juce::uint32 kPanelColour = 0xffd2d2d2;
constexpr float kPanelAlpha = 0.95f;
constexpr float kCornerSize = 9.0f;
constexpr int kLogoTop = 11, kLogoHeight = 48;
constexpr int kLogoBandTop = 10, kLogoBandBottom = 59;
// The fourth logo click fades the bubble in; later listed counts only change its text.
constexpr int kLogoClicksToShowBubble = 4;

struct CreditLine
{
    const char* heading;
    const char* value;
};

// The credits, in the panel's order: heading 1 / value 1 ... heading 4 / value 4.
constexpr CreditLine kCredits[] = {{"Design", "Vantreo"},
                                   {"Sound Engine", "Divide-down organ and\nBBD string ensemble"},
                                   {"Artwork", "Vantreo Studio"},
                                   {"Framework", "JUCE"}};
constexpr const char* kNotice = "Copyright Vantreo.\nMade for players.";
} // namespace

AboutWindow::AboutWindow()
{
    // The bubble starts transparent, so hideBubble returns early until the bubble has faded in.
    bubble.setVisible(false);
    bubble.setAlpha(0.0f);
    bubble.setAlwaysOnTop(true);
    setAlwaysOnTop(true);
}

AboutWindow::~AboutWindow()
{
    // This undoes the registration made in buildLabels, so the bubble stops forwarding mouse
    // events here.
    bubble.removeMouseListener(this);
}

juce::String AboutWindow::bubbleTextForClicks(int clicks)
{
    // Any unlisted count returns an empty string, which mouseDown treats as no change.
    switch (clicks)
    {
        case 4:
            return "You are uncommonly curious!";
        case 6:
            return "Still clicking?";
        case 8:
            return "The oscillators divide, you multiply.";
        case 10:
            return "Try playing a chord instead.";
        case 38:
            return "Thirty-eight clicks. Impressive.";
        case 42:
            return "The answer, of course.";
        default:
            return {};
    }
}

void AboutWindow::resized()
{
    // In a 400×500 window the panel's top-left lands at (80, 65).
    panelX = (getWidth() - kPanelWidth) / 2;
    panelY = (getHeight() - kPanelHeight) / 2;
    buildLabels();
}

void AboutWindow::buildLabels()
{
    const int x = panelX, y = panelY, w = panelWidth;

    // The logo is recreated on every layout; assigning the unique_ptr destroys the previous
    // drawable, which removes itself from this component.
    logo = juce::Drawable::createFromImageData(BinaryData::vantreologo_svg, BinaryData::vantreologo_svgSize);
    if (logo != nullptr)
    {
        addAndMakeVisible(*logo);
        logo->setTransformToFit(juce::Rectangle<int>(x, y + kLogoTop, w, kLogoHeight).toFloat(),
                                juce::RectanglePlacement::centred);
        // Black parts of the image take the label text colour so the logo matches the labels.
        logo->replaceColour(juce::Colours::black, findColour(juce::Label::textColourId));
        // The logo and labels ignore clicks so that clicks reach this component's mouseDown in
        // panel coordinates.
        logo->setInterceptsMouseClicks(false, false);
    }

    // Each call reconfigures the same array element, so repeated layouts reuse the labels rather
    // than add new ones.
    const auto place = [this, x, w](int index, int top, int height, const juce::Font& font, const juce::String& text)
    {
        auto& label = labels[(size_t)index];
        addAndMakeVisible(label);
        label.setJustificationType(juce::Justification::centred);
        label.setBounds(x, top, w, height);
        label.setFont(font);
        label.setText(text, juce::dontSendNotification);
        label.setInterceptsMouseClicks(false, false);
    };

    const juce::Font bold14(14.0f, juce::Font::bold), plain14(14.0f, juce::Font::plain);
    place(productLabel, y + 73, 20, juce::Font(16.0f, juce::Font::bold), "KAV-41");
    place(versionLabel, y + 93, 20, juce::Font(12.0f, juce::Font::plain),
          juce::String("Version ") + JucePlugin_VersionString + " (" + juce::SystemStats::getOperatingSystemName() +
              ")");

    // Each value sits 16 below its heading. Heading 3 follows 55 below heading 2 rather than 45,
    // so it clears the taller 32-pixel box of value 2.
    const int h1 = y + 125, v1 = y + 141;
    const int h2 = h1 + 45, v2 = v1 + 45;
    const int h3 = h2 + 55, v3 = v2 + 55;
    const int h4 = h3 + 45, v4 = v3 + 45;
    place(heading1, h1, 22, bold14, kCredits[0].heading);
    place(value1, v1, 22, plain14, kCredits[0].value);
    place(heading2, h2, 22, bold14, kCredits[1].heading);
    place(value2, v2, 32, plain14, kCredits[1].value);
    place(heading3, h3, 22, bold14, kCredits[2].heading);
    place(value3, v3, 22, plain14, kCredits[2].value);
    place(heading4, h4, 22, bold14, kCredits[3].heading);
    place(value4, v4, 22, plain14, kCredits[3].value);
    // The notice starts at y + 318 and its 42-pixel box ends at y + 360.
    place(noticeLabel, v4 + 32, 42, plain14, kNotice);

    addChildComponent(bubble);
    bubble.setBounds(x + 15, y + 78, w - 30, 38);
    // The text for the reveal click is preloaded here, because mouseDown fades the bubble in
    // without setting text at that count.
    bubble.text = bubbleTextForClicks(kLogoClicksToShowBubble);
    bubble.repaint();
    if (bubble.font != plain14)
        bubble.font = plain14;
    bubble.addMouseListener(this, true); // registered once however often the layout runs
}

void AboutWindow::showAbout(int closeAfterClicks)
{
    resized();
    animator.fadeIn(this, kFadeMs);
    clicksToClose = closeAfterClicks;
    outsideClicks = 0;
    logoClicks = 0;
    hideBubble();
}

void AboutWindow::hideBubble()
{
    // An already transparent bubble skips both the fade and the change message.
    if (bubble.getAlpha() <= 0.0f)
        return;

    bubble.animator.fadeOut(&bubble, kBubbleFadeMs);
    bubble.sendChangeMessage();
}

bool AboutWindow::isInLogoBand(juce::Point<int> p) const
{
    // The band covers the full panel width between y + 10 (exclusive) and y + 59.
    return p.x >= panelX && p.x <= panelX + kPanelWidth && p.y > panelY + kLogoBandTop &&
           p.y <= panelY + kLogoBandBottom;
}

void AboutWindow::mouseDown(const juce::MouseEvent& e)
{
    // e is in the coordinates of the component clicked: this panel, or the bubble (a mouse listener of it).
    if (isInLogoBand(e.getPosition()))
    {
        // Logo-band clicks return below, so they never count toward closing.
        ++logoClicks;

        // Only the exact fourth click fades the bubble in; the counter keeps rising, so later
        // clicks can only retext it.
        if (logoClicks == kLogoClicksToShowBubble)
        {
            bubble.animator.fadeIn(&bubble, kBubbleFadeMs);
            bubble.sendChangeMessage();
        }
        else if (const auto text = bubbleTextForClicks(logoClicks); text.isNotEmpty())
        {
            bubble.text = text;
            bubble.repaint();
        }
        return;
    }

    // A click on the bubble outside the band hides the bubble instead of counting toward closing.
    if (e.eventComponent == &bubble)
    {
        hideBubble();
        return;
    }

    ++outsideClicks;
    // The alpha test avoids restarting a fade on a panel that is already hidden. With
    // clicksToClose at 0 or 1, the first outside click closes the panel.
    if (outsideClicks >= clicksToClose && getAlpha() > 0.0f)
        animator.fadeOut(this, kFadeMs);
}

void AboutWindow::paint(juce::Graphics& g)
{
    const juce::Rectangle<float> panel(static_cast<float>(panelX), static_cast<float>(panelY), 238.0f, 368.0f);
    const juce::Colour colour(kPanelColour);

    g.setColour(colour.withAlpha(kPanelAlpha));
    g.fillRoundedRectangle(panel, kCornerSize);
    g.setColour(colour.darker(0.4f).withAlpha(0.45f));
    g.drawRoundedRectangle(panel, kCornerSize, 1.0f);
}
