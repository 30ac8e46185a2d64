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

bool pumpUntilWithXEvents(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
    for (;;)
    {
        if (pumpUntil(condition, 100))
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* peer = desktop.getComponent(i)->getPeer())
            {
                sendWakeEvent(reinterpret_cast<std::uintptr_t>(peer->getNativeHandle()));
                break;
            }
    }
}

bool clickOnScreen(const juce::Component& target, juce::Point<int> localPoint)
{
    juce::Point<int> at;
    const auto pointerOnTarget = [&target, &localPoint, &at]
    {
        auto* peer = target.getPeer();
        std::uintptr_t window = 0;
        int left = 0, top = 0;
        if (peer == nullptr || target.localPointToGlobal(localPoint) != at ||
            !topLevelWindowUnderPointer(window, left, top))
            return false;
        // The peer's bounds carry JUCE's global scale; the platform's own scale (1 on Xvfb) is left.
        const auto origin = (peer->getBounds().getPosition().toDouble() * peer->getPlatformScaleFactor()).roundToInt();
        return window == reinterpret_cast<std::uintptr_t>(peer->getNativeHandle()) && origin == juce::Point<int>(left, top);
    };
    // A popup that closes on a release it saw by asking the server takes the release event's window with it: JUCE
    // learns that the button is up from the next motion, which a hand makes.
    const auto awaitWaking = [&at](const std::function<bool()>& condition)
    {
        for (int wait = 0; wait < 3; ++wait)
        {
            if (pumpUntilWithXEvents(condition, 500))
                return true;
            runXdotool({"mousemove", std::to_string(at.x + 1), std::to_string(at.y), "mousemove",
                        std::to_string(at.x), std::to_string(at.y)});
        }
        return false;
    };
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();

    for (int attempt = 0; attempt < 5; ++attempt)
    {
        // A window that is still being placed moves the point: it is looked up again on each attempt.
        at = target.localPointToGlobal(localPoint);
        // No --sync: it waits for a motion event, which never comes when the pointer is already there.
        if (!runXdotool({"mousemove", std::to_string(at.x), std::to_string(at.y)}))
            return false;
        if (!pumpUntil(pointerOnTarget, 2000))
            continue;

        if (!runXdotool({"mousedown", "1"}))
            return false;
        // Held a while after it is seen, as under a hand: a popup menu counts a press only when it sees the button
        // down, and polls for it 20 times a second.
        const bool pressed = awaitWaking([&mouse] { return mouse.isDragging(); });
        pumpMessages(100);
        if (!runXdotool({"mouseup", "1"}))
            return false;
        const bool released = awaitWaking([&mouse] { return !mouse.isDragging(); });
        if (pressed)
            return released;
    }
    return false;
}

bool clickOnScreen(const juce::Component& target)
{
    return clickOnScreen(target, target.getLocalBounds().getCentre());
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
