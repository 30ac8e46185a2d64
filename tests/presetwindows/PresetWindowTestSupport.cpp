#include "PresetWindowTestSupport.h"

#include "presets/PresetMetadata.h"

#include <gtest/gtest.h>

namespace juce
{
// JUCE's own dispatch step on Linux (used by its plug-in message thread).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace presetwindowtest
{
bool pumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMilliseconds;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

void pumpMessages(int milliseconds)
{
    pumpUntil([] { return false; }, milliseconds);
}

DialogCapture::DialogCapture()
{
    orvane::Dialogs::setPresenter([this](const orvane::Dialogs::Request& request,
                                         juce::ModalComponentManager::Callback* callback)
                                  { shown.push_back({request, std::unique_ptr<juce::ModalComponentManager::Callback>(callback)}); });
}

DialogCapture::~DialogCapture()
{
    orvane::Dialogs::setPresenter(nullptr);
}

juce::StringArray DialogCapture::texts() const
{
    juce::StringArray out;
    for (const auto& item : shown)
        out.add(item.request.title + "|" + item.request.message);
    return out;
}

void DialogCapture::answer(size_t index, int result)
{
    if (auto callback = std::move(shown.at(index).callback))
        callback->modalStateFinished(result);
}

MenuCapture::MenuCapture()
{
    orvane::PopupMenuLauncher::setInterceptor(
        [this](const juce::PopupMenu& shownMenu, const juce::PopupMenu::Options& shownOptions,
               orvane::PopupMenuLauncher::Callback shownCallback)
        {
            menu = shownMenu;
            options = shownOptions;
            callback = std::move(shownCallback);
        });
}

MenuCapture::~MenuCapture()
{
    orvane::PopupMenuLauncher::setInterceptor(nullptr);
}

void MenuCapture::answer(int result)
{
    if (auto shownCallback = std::move(callback))
        shownCallback->modalStateFinished(result);
}

juce::StringArray describeMenu(const juce::PopupMenu& menu, const juce::String& indent)
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.add(indent + "--");
        else if (item.isSectionHeader)
            lines.add(indent + "#" + item.text);
        else
            lines.add(indent + item.text + "|" + juce::String(item.itemID));

        if (item.subMenu != nullptr)
            lines.addArray(describeMenu(*item.subMenu, indent + ">"));
    }
    return lines;
}

juce::MouseEvent makeMouseEvent(juce::Component& component, juce::Point<float> position, int numberOfClicks)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                            juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f,
                            0.0f, 0.0f, 0.0f, &component, &component, now, position, now, numberOfClicks, false);
}

juce::File buildFolder()
{
    if (auto* dir = std::getenv("KAV41_BUILD_DIR"))
        return juce::File(dir);
    return juce::File::getCurrentWorkingDirectory();
}

void writePng(const juce::Image& image, const juce::String& name)
{
    const auto file = buildFolder().getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
}

juce::File writePreset(const juce::File& file, int rating, const juce::String& tags, const juce::String& author)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KAV-41 Volume=\"0.5\"/>\n");
    if (rating != 0 || tags.isNotEmpty() || author.isNotEmpty())
        writePresetMetadata(file, {rating, tags, author});
    return file;
}
} // namespace presetwindowtest
