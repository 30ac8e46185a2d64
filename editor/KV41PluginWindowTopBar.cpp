// The top bar: logo and product name (the links menu), the preset group (previous, next, the preset box, save,
// delete, randomizer) and the utility group (notifications, options, bypass), with the preset actions behind them.

#include "editor/KV41PluginWindow.h"

#include "BinaryData.h"
#include "editor/UrlOpener.h"
#include "presets/PresetMetadata.h"
#include "processor/KV41Processor.h"
#include "widgets/Dialogs.h"
#include "widgets/PopupMenuLauncher.h"

namespace
{
// Colour of the product name, shared with the logo artwork, which is recoloured to match it.
constexpr juce::uint32 kTopBarTextColour = 0xffd2d2d2;
constexpr juce::uint32 kMenuIconColour = 0xff202020;
// Height of the bar; the product name label and the logo button span it in full.
constexpr int kTopBarHeight = 46;
constexpr int kNameWidth = 150;
constexpr int kLogoButtonExtraWidth = 35;
constexpr int kPresetGroupWidth = 322;
constexpr int kGroupY = 8;
constexpr int kGroupHeight = 29;
constexpr int kPresetBoxWidth = 202;
constexpr int kPresetBoxHeight = 25;
// The utility group box starts at x 1000 and is 92 wide; the notifications button sits at 1005,
// options at 1035 and bypass a further 30 along at 1065, all at y 12.
constexpr int kUtilityGroupX = 1000;
constexpr int kUtilityGroupWidth = 92;
constexpr int kUtilityButtonsY = 12;
constexpr int kNotificationsX = 1005;
constexpr int kOptionsX = 1035;
constexpr int kBypassSpacing = 30;
constexpr int kMenuItemHeight = 24;
constexpr int kSaveWindowSize = 320;
constexpr int kBrowserPanelWidth = 850;
constexpr int kBrowserPanelHeight = 500;
// Title of both the delete question and the message shown when the file cannot be moved to the
// trash.
constexpr const char* kDeleteTitle = "Delete Preset";

// The notifications panel's rows when there is nothing to show.
constexpr const char* kNoLink = "#";
constexpr const char* kNoNewsTitle = "You are up to date";
constexpr const char* kNoNewsText = "There are no new notifications for KAV-41.";
constexpr const char* kSwitchedOffTitle = "Notifications are switched off";
constexpr const char* kSwitchedOffText = "Switch them on in the options menu to hear about updates.";

// The group boxes' colours: fill, inner outline, outer outline.
const juce::Colour kGroupFill{0xff232323};
const juce::Colour kGroupInnerOutline{0xff0a0a0b};
const juce::Colour kGroupOuterOutline = juce::Colour(0xff333535).withAlpha(0.7f);

// The top-bar icons: entries 3 to 18, "on" then "off" artwork of each button.
struct TopBarIcon
{
    const char* data;
    int size;
};

// The order must follow IconIndex: each button's "on" artwork, then its "off" artwork, with the
// buttons in the same sequence as the enum.
const TopBarIcon kTopBarIcons[] = {
    {BinaryData::prev_on_2x_png, BinaryData::prev_on_2x_pngSize},
    {BinaryData::prev_off_2x_png, BinaryData::prev_off_2x_pngSize},
    {BinaryData::next_on_2x_png, BinaryData::next_on_2x_pngSize},
    {BinaryData::next_off_2x_png, BinaryData::next_off_2x_pngSize},
    {BinaryData::save_on_2x_png, BinaryData::save_on_2x_pngSize},
    {BinaryData::save_off_2x_png, BinaryData::save_off_2x_pngSize},
    {BinaryData::delete_on_2x_png, BinaryData::delete_on_2x_pngSize},
    {BinaryData::delete_off_2x_png, BinaryData::delete_off_2x_pngSize},
    {BinaryData::random_on_2x_png, BinaryData::random_on_2x_pngSize},
    {BinaryData::random_off_2x_png, BinaryData::random_off_2x_pngSize},
    {BinaryData::bell_on_2x_png, BinaryData::bell_on_2x_pngSize},
    {BinaryData::bell_off_2x_png, BinaryData::bell_off_2x_pngSize},
    {BinaryData::more_on_2x_png, BinaryData::more_on_2x_pngSize},
    {BinaryData::more_off_2x_png, BinaryData::more_off_2x_pngSize},
    {BinaryData::bypass_on_2x_png, BinaryData::bypass_on_2x_pngSize},
    {BinaryData::bypass_off_2x_png, BinaryData::bypass_off_2x_pngSize},
};

// Slot of topBarIcons that takes the first entry of kTopBarIcons; the slots below it are not
// filled by loadTopBarIcons.
constexpr size_t kFirstIconIndex = 2; // entry 3

// Indexes into topBarIcons of each button's "on" image; its "off" image follows.
enum IconIndex : size_t
{
    // Each button takes two slots, so prevIcons is 2, nextIcons 4, saveIcons 6 and so on up to
    // bypassIcons 16, whose "off" image is slot 17, the last slot loadTopBarIcons writes.
    prevIcons = kFirstIconIndex,
    nextIcons = prevIcons + 2,
    saveIcons = nextIcons + 2,
    deleteIcons = saveIcons + 2,
    randomIcons = deleteIcons + 2,
    bellIcons = randomIcons + 2,
    moreIcons = bellIcons + 2,
    bypassIcons = moreIcons + 2
};

// The links menu: the maker's site first, then the social pages.
struct WebLink
{
    const char* text;
    const char* icon;
    int iconSize;
    const char* address;
};

// Array order is menu order; buildSocialMenu puts a separator after the first entry only.
const WebLink kWebLinks[] = {
    {"www.vantreo.com", BinaryData::vantreologo_svg, BinaryData::vantreologo_svgSize, "https://www.vantreo.com"},
    {"Join our Discord server", BinaryData::discord_svg, BinaryData::discord_svgSize, "https://discord.gg/vantreo"},
    {"Follow us on Instagram", BinaryData::instagram_svg, BinaryData::instagram_svgSize,
     "https://www.instagram.com/vantreo"},
    {"Follow us on Bluesky", BinaryData::twitter_svg, BinaryData::twitter_svgSize,
     "https://bsky.app/profile/vantreo.bsky.social"},
    {"Follow us on Facebook", BinaryData::facebook_svg, BinaryData::facebook_svgSize,
     "https://www.facebook.com/vantreo"},
    {"Watch us on Youtube", BinaryData::youtube_svg, BinaryData::youtube_svgSize, "https://www.youtube.com/@vantreo"},
};

// The file name without extension of a preset path; empty for an empty path.
juce::String presetNameOf(const juce::String& path)
{
    // Takes what follows the last slash, then drops the last dot and all after it:
    // "/p/Soft.Pad.ext" gives "Soft.Pad"; a string with no slash and no dot comes back whole.
    return path.fromLastOccurrenceOf("/", false, false).upToLastOccurrenceOf(".", false, false);
}

juce::File presetFileOf(const juce::String& path)
{
    // A relative or empty path gives a default juce::File rather than a file resolved against the
    // working folder.
    return juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
}

// After a preset load every control shows its parameter's new value.
void updateControlsFromParameters(KV41PluginWindow& window)
{
    // Knobs and buttons are read back from their parameters, so every control in the two lists,
    // bypass included, is refreshed.
    for (auto* knob : window.knobs)
        knob->updateFromParameter();
    for (auto* button : window.buttons)
        button->updateFromParameter();
}

void styleGroupBox(orvane::OrvaneTopBox& box)
{
    // All three colours are set and the box is repainted, so restyling an already visible box
    // shows at once.
    box.fillColour = kGroupFill;
    box.outlineColour = kGroupInnerOutline;
    box.shadowColour = kGroupOuterOutline;
    box.repaint();
}
} // namespace

void KV41PluginWindow::loadTopBarIcons()
{
    // Must run before initTopBar, whose icon buttons read these slots; entry i goes to slot i + 2.
    for (size_t i = 0; i < std::size(kTopBarIcons); ++i)
        topBarIcons[kFirstIconIndex + i] = juce::ImageCache::getFromMemory(kTopBarIcons[i].data, kTopBarIcons[i].size);
}

void KV41PluginWindow::initTopBar()
{
    // Left edge that centres the 322-wide preset group in the window; the box itself is drawn one
    // pixel further left.
    const int g = (kWidth - kPresetGroupWidth) / 2;

    // The lists start empty here, so a control added to them before this call would be left out of
    // the randomizer and the refresh after a preset load.
    knobs.clearQuick();
    buttons.clearQuick();

    // Added before the other children so it stays behind them; it ignores the mouse so clicks
    // reach the controls over it.
    addAndMakeVisible(backgroundImage);
    backgroundImage.setImage(artwork("background"));
    backgroundImage.setBounds(getLocalBounds());
    backgroundImage.setInterceptsMouseClicks(false, false);

    // Null when the SVG cannot be parsed; the bar is then built the same, only without a logo.
    logo = juce::Drawable::createFromImageData(BinaryData::vantreologo_svg, BinaryData::vantreologo_svgSize);
    if (logo != nullptr)
    {
        addAndMakeVisible(*logo);
        logo->setTransformToFit({7.0f, 5.0f, 35.0f, 35.0f}, juce::RectanglePlacement::centred);
        logo->replaceColour(juce::Colours::black, juce::Colour(kTopBarTextColour));
        logo->setInterceptsMouseClicks(false, false);
    }

    addAndMakeVisible(productNameLabel);
    productNameLabel.setName("pluginName");
    productNameLabel.setBounds(39, 0, kNameWidth, kTopBarHeight);
    productNameLabel.setJustificationType(juce::Justification::centredLeft);
    productNameLabel.setInterceptsMouseClicks(false, false);
    productNameLabel.setText(juce::String("KAV-41").toUpperCase(), juce::dontSendNotification);
    productNameLabel.setColour(juce::Label::textColourId, juce::Colour(kTopBarTextColour));

    // Added after the logo and the label and 185 px wide, it lies over both, which pass clicks
    // through, so a click on either opens the links menu.
    addAndMakeVisible(logoButton);
    logoButton.setBounds(0, 0, kNameWidth + kLogoButtonExtraWidth, kTopBarHeight);
    logoButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    logoButton.onClick = [this] { showSocialMenu(); };

    addAndMakeVisible(presetGroupBox);
    presetGroupBox.setBounds(g - 1, kGroupY, kPresetGroupWidth, kGroupHeight);
    styleGroupBox(presetGroupBox);

    // Shared setup of the plain icon buttons: the "off" slot (icons + 1) is passed first and the
    // "on" slot second, and each button is shown at half size.
    const auto initIconButton = [this](orvane::OrvaneButton& button, size_t icons, int x, int y, const char* title,
                                       std::function<void()> action)
    {
        addAndMakeVisible(button);
        button.initWithImages(topBarIcons[icons + 1], topBarIcons[icons], x, y, this);
        button.showAtHalfSize();
        button.setTitle(title);
        button.onClick = std::move(action);
    };

    // Previous and next share a column, one above the other at y 9 and y 23.
    initIconButton(prevPresetButton, prevIcons, g + 1, 9, "Prev Preset", [this] { presetBox.selectPreviousPreset(); });
    initIconButton(nextPresetButton, nextIcons, g + 1, 23, "Next Preset", [this] { presetBox.selectNextPreset(); });

    // The next button must be placed first: the preset box starts at its right edge.
    const int presetBoxX = nextPresetButton.getRight();
    addAndMakeVisible(presetBox);
    presetBox.setBounds(presetBoxX, 9, kPresetBoxWidth, kPresetBoxHeight);
    // A change from the box reaches changeListenerCallback, which loads the selected file.
    presetBox.addChangeListener(this);
    presetBox.setPresetsFolder(settings.getPresetsFolder().getFullPathName());
    presetBox.onClick = [this] { openPresetBrowser(); };

    presetBrowser.preferredPanelSize = {kBrowserPanelWidth, kBrowserPanelHeight};
    presetBrowser.resized();
    presetBrowser.setCurrentPresetFile(processor->getPresetName());

    // Box and browser both start on the processor's current preset name.
    presetBox.setCurrentPreset(processor->getPresetName(), false, false);
    presetBox.setTitle("Preset Box");
    presetBox.applyLookAndFeel(processor->lookAndFeel.get());

    // Save sits one pixel right of the box; delete and randomizer follow it at 32 px steps.
    const int saveX = presetBoxX + kPresetBoxWidth + 1;
    initIconButton(savePresetButton, saveIcons, saveX, 9, "Save Preset", [this] { openPresetSaveWindow(); });
    initIconButton(deletePresetButton, deleteIcons, saveX + 32, 9, "Delete Preset", [this] { confirmDeletePreset(); });
    initIconButton(randomizerButton, randomIcons, saveX + 64, 9, "Randomizer", [this] { randomizeControls(); });

    addAndMakeVisible(utilityGroupBox);
    utilityGroupBox.setBounds(kUtilityGroupX, kGroupY, kUtilityGroupWidth, kGroupHeight);
    styleGroupBox(utilityGroupBox);

    initIconButton(notificationsButton, bellIcons, kNotificationsX, kUtilityButtonsY, "Notifications",
                   [this] { showNotifications(); });
    // The bell toggles its state on each click as well as running showNotifications.
    notificationsButton.setClickingTogglesState(true);

    addAndMakeVisible(unreadBadge);
    // Placed near the bell's top right; setSize then makes it 11 by 16 while keeping that corner.
    unreadBadge.setBounds(notificationsButton.getX() + 12, notificationsButton.getY() - 3, 10, 20);
    unreadBadge.setSize(11, 16);
    unreadBadge.badgeColour = juce::Colour(0xffe74f47);
    unreadBadge.textColour = juce::Colours::white.darker(0.05f);
    // Shows one while the fetcher marks its list as new; showNotifications sets it back to zero.
    unreadBadge.amount = processor->notifications.isNew() ? 1 : 0;
    unreadBadge.repaint();

    notificationWindow.updatePosition(notificationsButton.getX() + 19, notificationsButton.getY() + 3);

    initIconButton(optionsButton, moreIcons, kOptionsX, kUtilityButtonsY, "Options", [this] { showOptionsMenu(); });

    // The bypass is a parameter switch (1 = running: the "on" image shows while the instrument is not bypassed). It is
    // locked without a badge so that the randomizer leaves it alone; it is no part of the user's lock list.
    buttons.add(&bypassButton);
    addAndMakeVisible(bypassButton);
    // The "off" slot goes first, as for the other icon buttons; x works out to 1035 + 30.
    bypassButton.initWithParameter(processor->bypass, topBarIcons[bypassIcons + 1], topBarIcons[bypassIcons],
                                   optionsButton.getX() + kBypassSpacing, kUtilityButtonsY);
    bypassButton.addListeners(this, nullptr);
    bypassButton.lockBadgeEnabled = false;
    bypassButton.lockBadge.setVisible(false);
    bypassButton.locked = true;
    bypassButton.showAtHalfSize();
    bypassButton.setTitle("Bypass");

    buildSocialMenu();
}

//======================================================================================================================
// Links menu.

void KV41PluginWindow::buildSocialMenu()
{
    socialMenu.setLookAndFeel(processor->lookAndFeel.get());
    // Cleared before filling, so a second call does not double the items.
    socialMenu.clear();

    bool first = true;
    for (const auto& link : kWebLinks)
    {
        juce::PopupMenu::Item item(link.text);
        // An icon that fails to parse leaves the item without an image; its link still works.
        if (auto icon = juce::Drawable::createFromImageData(link.icon, (size_t)link.iconSize))
        {
            icon->replaceColour(juce::Colours::black, juce::Colour(kMenuIconColour));
            item.setImage(std::move(icon));
        }
        const juce::URL url(link.address);
        // The URL is captured by value, so the action does not depend on this loop once the menu
        // is built.
        item.setAction([url] { orvane::UrlOpener::open(url); });
        socialMenu.addItem(std::move(item));

        // std::exchange returns true only on the first pass, so the separator goes after the first
        // link alone.
        if (std::exchange(first, false))
            socialMenu.addSeparator();
    }
}

void KV41PluginWindow::showSocialMenu()
{
    orvane::PopupMenuLauncher::show(
        socialMenu,
        juce::PopupMenu::Options().withTargetComponent(&logoButton).withStandardItemHeight(kMenuItemHeight), nullptr);
}

//======================================================================================================================
// Preset actions.

void KV41PluginWindow::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    // Only the preset box is handled; broadcasts from any other source are ignored.
    if (source != &presetBox)
        return;

    // The selected path is loaded as a file; a relative or empty path becomes an empty juce::File.
    processor->loadPresetFile(presetFileOf(presetBox.getSelectedPresetPath()));
    // The browser follows the name the processor holds after loading, not the box's raw path.
    presetBrowser.setCurrentPresetFile(processor->getPresetName());

    updateControlsFromParameters(*this);
}

void KV41PluginWindow::openPresetBrowser()
{
    presetBrowser.setCurrentPresetFile(processor->getPresetName());
    // The callback is set again on every opening; presetChosen reads the browser's current path.
    presetBrowser.onPresetChosen = [this] { presetChosen(); };
    // The first opening adds the presets folder as the one root; later openings keep the roots and the scan cache.
    presetBrowser.addDefaultRootIfEmpty();

    // The browser covers the whole window; its panel is placed and the list rescanned before
    // layout and the fade in.
    presetBrowser.setBounds(getLocalBounds());
    presetBrowser.placePanel();
    presetBrowser.rescanPresets();
    presetBrowser.resized();
    presetBrowser.toFront(true);
    presetBrowser.animator.fadeIn(&presetBrowser, orvane::PresetBrowser::kFadeMs);
}

void KV41PluginWindow::presetChosen()
{
    const auto path = presetBrowser.getCurrentPresetPath();
    presetBox.setCurrentPreset(path, false, false);
    processor->loadPresetFile(presetFileOf(path));

    updateControlsFromParameters(*this);
}

void KV41PluginWindow::openPresetSaveWindow()
{
    // The save window gets the user presets folder and an empty factory root each time it opens.
    presetSaveWindow.userRoot = settings.getPresetsFolder();
    presetSaveWindow.factoryRoot = juce::File();
    presetSaveWindow.preferredPanelSize = {kSaveWindowSize, kSaveWindowSize};
    presetSaveWindow.setBounds(getLocalBounds());
    presetSaveWindow.resized();
    // The outcome of savePreset goes back to the window as a juce::Result.
    presetSaveWindow.show(processor->getPresetName(),
                          [this](const orvane::PresetSaveWindow::SaveDetails& details) { return savePreset(details); });
}

juce::Result KV41PluginWindow::savePreset(const orvane::PresetSaveWindow::SaveDetails& details)
{
    // An empty string from savePresetFile means success; any text becomes the failure message.
    if (const auto error = processor->savePresetFile(details.file); error.isNotEmpty())
        return juce::Result::fail(error);

    // Metadata is written only after the preset file; if it fails, the file stays on disk but the
    // name, box and browser keep the old preset.
    if (const auto written = writePresetMetadata(details.file, details.metadata); written.failed())
        return written;

    const auto path = details.file.getFullPathName();
    // The processor, box and browser all take the full saved path as the current preset.
    processor->setPresetName(path);
    presetBox.setCurrentPreset(path, false, true);
    presetBrowser.setCurrentPresetFile(path);
    return juce::Result::ok();
}

void KV41PluginWindow::confirmDeletePreset()
{
    // The preset named in the question is the one deleted, whatever the box shows by the time the user answers.
    const auto path = presetBox.getSelectedPresetPath();
    // The question shows only the file name without its extension.
    orvane::Dialogs::confirm(*this, kDeleteTitle, "Are you sure you want to delete " + presetNameOf(path) + "?",
                             [this, path] { deletePreset(path); });
}

juce::Result KV41PluginWindow::deletePreset(const juce::String& path)
{
    auto result = juce::Result::ok();

    // moveToTrash answers true for a file that is already gone, false when the desktop has no trash folder.
    if (const auto file = presetFileOf(path); file.existsAsFile() && !file.moveToTrash())
    {
        // The error is both shown to the user and returned.
        result = juce::Result::fail("Could not move the preset " + presetNameOf(path).quoted() +
                                    " to the trash. The file was not deleted.");
        orvane::Dialogs::message(*this, kDeleteTitle, result.getErrorMessage(), {});
    }

    // The menu is rebuilt whether the file was trashed, already missing or left in place.
    presetBox.rebuildMenu(true);
    return result;
}

//======================================================================================================================
// Notifications.

void KV41PluginWindow::showNotifications()
{
    using orvane::NotificationList;

    // Old entries are removed first, so each click lists only the current state.
    notificationWindow.clear();

    // The switch is read from the file at every click: another instance or product may have changed it.
    settings.loadMakerXml(true);
    // A missing key counts as switched on.
    if (!settings.getMakerBool(orvane::PluginNotifications::kSwitchKey, true))
    {
        notificationWindow.addEntry(kSwitchedOffTitle, kSwitchedOffText, kNoLink, NotificationList::kEmptyNoticeType);
        notificationWindow.toggle(1);
        return;
    }

    auto& fetcher = processor->notifications;
    // With no notifications, a single up-to-date row is shown instead.
    if (fetcher.getNumNotifications() > 0)
    {
        // A published list is never changed while the fetcher lives.
        for (const auto& item : fetcher.getCurrentList())
            notificationWindow.addEntry(item.title, item.text, item.link, item.type);
    }
    else
    {
        notificationWindow.addEntry(kNoNewsTitle, kNoNewsText, kNoLink, NotificationList::kEmptyNoticeType);
    }
    notificationWindow.toggle(1);

    // Opening the list marks everything read: the badge goes to zero and the fetcher's new flag is
    // cleared, so a later initTopBar also starts the badge at zero.
    unreadBadge.setSize(11, 16);
    unreadBadge.amount = 0;
    unreadBadge.repaint();
    fetcher.clearNew();
}
