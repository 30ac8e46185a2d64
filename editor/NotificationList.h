#pragma once

#include <JuceHeader.h>

#include <memory>
#include <vector>

namespace orvane
{
// The rows of the notifications panel, 64 px each, stacked from the top and as wide as the list. Paints nothing
// itself.
class NotificationList : public juce::Component
{
public:
    static constexpr int kRowHeight = 64;
    // Words of a notice type (letter case ignored) that choose the row's icon: the download icon for an update, the
    // blank face for the row saying there is no notice (the bell gives that row this type); any other type shows a
    // newspaper.
    static constexpr const char* kUpdateType = "update";
    static constexpr const char* kEmptyNoticeType = "nonews";

    // One notice: an icon chosen by its type, a bold title, the body, and a link opened (through UrlOpener) on a
    // click.
    class NotificationEntry : public juce::Component
    {
    public:
        NotificationEntry();
        ~NotificationEntry() override;

        void setContent(const juce::String& title, const juce::String& text, const juce::String& link,
                        const juce::String& type);

        void paint(juce::Graphics&) override;
        void mouseEnter(const juce::MouseEvent&) override;
        void mouseExit(const juce::MouseEvent&) override;
        void mouseDown(const juce::MouseEvent&) override;

        bool hasLink() const { return link.isNotEmpty() && link != "#"; }
        const juce::String& getLink() const noexcept { return link; }
        const juce::AttributedString& getContent() const noexcept { return content; }
        const juce::Drawable* getIcon() const noexcept { return icon.get(); }
        // The embedded SVG a type shows.
        static const char* iconResourceFor(const juce::String& type);

        bool isLast = true;
        bool hover = false;

    private:
        juce::AttributedString content;
        std::unique_ptr<juce::Drawable> icon;
        juce::String link;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NotificationEntry)
    };

    NotificationList();
    ~NotificationList() override;

    void clear();
    void addEntry(const juce::String& title, const juce::String& text, const juce::String& link,
                  const juce::String& type);

    int getNumEntries() const { return static_cast<int>(entries.size()); }
    NotificationEntry* getEntry(int index) const;

private:
    std::vector<std::unique_ptr<NotificationEntry>> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NotificationList)
};
} // namespace orvane
