#include "support/RealWindow.h"

#include "support/MessagePump.h"

namespace kav41test
{
namespace
{
constexpr int kSettleMs = 300; // JUCE's peers repaint from a timer; the X server draws what they send
} // namespace

void showOnScreen(juce::Component& component, juce::Point<int> topLeft)
{
    component.setTopLeftPosition(topLeft);
    component.addToDesktop(0);
    component.setVisible(true);
    component.toFront(true);
    // The X server's focus, not only JUCE's: key events go where the server sends them.
    pumpUntil([&component]
              { return component.isShowing() && component.getPeer() != nullptr && component.getPeer()->isFocused(); });
    pumpMessages(kSettleMs);
}

juce::Image captureScreen(juce::Rectangle<int> area)
{
    pumpMessages(kSettleMs);
    std::vector<std::uint32_t> pixels;
    if (!readScreenPixels(area.getX(), area.getY(), area.getWidth(), area.getHeight(), pixels))
        return {};

    juce::Image image(juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            data.setPixelColour(x, y, juce::Colour(pixels[(size_t)(y * area.getWidth() + x)]));
    return image;
}

juce::Image captureOnScreen(juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return {};
    // The peer's bounds already carry JUCE's global scale; the platform's own scale (1 on Xvfb) is left.
    return captureScreen((peer->getBounds().toDouble() * peer->getPlatformScaleFactor()).toNearestInt());
}

double matchingPixelShare(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds() || a.getBounds().isEmpty())
        return 0.0;

    int matching = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            if (std::abs(p.getRed() - q.getRed()) <= 4 && std::abs(p.getGreen() - q.getGreen()) <= 4 &&
                std::abs(p.getBlue() - q.getBlue()) <= 4)
                ++matching;
        }
    return matching / static_cast<double>(a.getWidth() * a.getHeight());
}

juce::File writePng(const juce::Image& image, const juce::String& folder, const juce::String& name)
{
    auto directory = juce::File::getCurrentWorkingDirectory().getChildFile(folder);
    directory.createDirectory();
    auto file = directory.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream(file);
    if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, stream))
        return {};
    return file;
}
} // namespace kav41test
