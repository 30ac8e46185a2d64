// The top bar: its geometry, icons and titles, the bypass switch, the links menu, and the preset actions (stepping,
// saving, deleting with its confirmation).

#include "EditorTestSupport.h"

#include "BinaryData.h"
#include "editor/UrlOpener.h"
#include "presets/PresetMetadata.h"
#include "widgets/Dialogs.h"
#include "widgets/PopupMenuLauncher.h"

#include <vector>

namespace kav41test
{
namespace
{
// Runs the message loop until the condition holds or five seconds have passed.
bool pumpUntil(const std::function<bool()>& condition)
{
    // The condition is checked before each 10 ms pump, so a condition that already holds returns
    // true with no pumping. The limit counts 500 pumps, adding 10 per pump, rather than reading a
    // clock.
    for (int waited = 0; !condition(); waited += 10)
    {
        if (waited >= 5000)
            return false;
        pumpMessages(10);
    }
    return true;
}

// Answers the dialogs the window opens, in the order the test chooses.
struct DialogAnswers
{
    // The presenter stores each request with its callback instead of showing a dialog, and the
    // unique_ptr takes ownership of the callback. The destructor removes the presenter so that
    // later tests see none.
    DialogAnswers()
    {
        orvane::Dialogs::setPresenter([this](const orvane::Dialogs::Request& request,
                                             juce::ModalComponentManager::Callback* callback)
                                      { boxes.push_back({request, Callback(callback)}); });
    }
    ~DialogAnswers() { orvane::Dialogs::setPresenter(nullptr); }

    void answer(size_t index, int result)
    {
        // The callback is moved out, so answering the same box again finds null and does nothing.
        // boxes.at throws on an index that was never presented.
        if (auto callback = std::move(boxes.at(index).second))
            callback->modalStateFinished(result);
    }

    using Callback = std::unique_ptr<juce::ModalComponentManager::Callback>;
    std::vector<std::pair<orvane::Dialogs::Request, Callback>> boxes;
};

class TopBar : public EditorTest
{
protected:
    // A preset file in the presets folder whose "Tone" holds the given value.
    juce::File writePreset(const juce::String& relativePath, float tone)
    {
        // A separate processor writes the file, so the fixture's processor keeps its own values.
        // An empty result from savePresetFile is taken as success.
        KV41Processor source;
        source.tone->setValueNotifyingHost(tone);
        auto file = presetsFolder().getChildFile(relativePath);
        EXPECT_TRUE(source.savePresetFile(file).isEmpty());
        return file;
    }

    juce::File presetsFolder() const { return orvane::GlobalSettings().getPresetsFolder(); }
    // The trash folder lies under the test's home folder. Tests that need it create it, and one
    // checks that it is missing.
    juce::File trashFolder() const { return home.homeFolder().getChildFile(".local/share/Trash/files"); }

    // Pointing the box at the folder again makes it read files written after the editor was built.
    void rebuildPresetBox() { window.presetBox.setPresetsFolder(presetsFolder().getFullPathName()); }

    KV41Processor processor;
    // Declared after processor, so the editor is built on an initialised processor; window refers
    // into the editor and so comes last.
    std::unique_ptr<KV41Editor> editor = std::make_unique<KV41Editor>(processor);
    KV41PluginWindow& window = editor->getWindow();
};

TEST_F(TopBar, EveryPieceStandsAtItsDesignPosition)
{
    struct Case
    {
        const char* what;
        juce::Component& component;
        juce::Rectangle<int> bounds;
    };

    const Case cases[] = {
        {"logo button", window.logoButton, {0, 0, 185, 46}},
        {"product name", window.productNameLabel, {39, 0, 150, 46}},
        {"preset group", window.presetGroupBox, {388, 8, 322, 29}},
        {"prev", window.prevPresetButton, {390, 9, 21, 12}},
        {"next", window.nextPresetButton, {390, 23, 21, 12}},
        {"preset box", window.presetBox, {411, 9, 202, 25}},
        {"save", window.savePresetButton, {614, 9, 31, 25}},
        {"delete", window.deletePresetButton, {646, 9, 31, 25}},
        {"randomizer", window.randomizerButton, {678, 9, 31, 25}},
        {"utility group", window.utilityGroupBox, {1000, 8, 92, 29}},
        {"notifications", window.notificationsButton, {1005, 12, 20, 20}},
        {"badge", window.unreadBadge, {1017, 9, 11, 16}},
        {"options", window.optionsButton, {1035, 12, 20, 20}},
        {"bypass", window.bypassButton, {1065, 12, 20, 20}},
    };

    // The same after an artwork rebuild runs the set-up again.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (const auto& c : cases)
        {
            EXPECT_EQ(c.component.getBounds(), c.bounds) << c.what << " (pass " << pass << ")";
            EXPECT_TRUE(c.component.isVisible()) << c.what;
            EXPECT_EQ(c.component.getParentComponent(), &window) << c.what;
        }
        // artworkReady runs the set-up again, so the second pass checks that a rebuild keeps the
        // same bounds, visibility and parent.
        window.artworkReady();
    }

    EXPECT_EQ(window.productNameLabel.getText(), "KAV-41");
    EXPECT_EQ(window.productNameLabel.getName(), "pluginName");
    bool clicks = true, childClicks = true;
    // getInterceptsMouseClicks writes both flags into its arguments. The label spans x 39..189
    // over the logo button's 0..185, so it must ignore clicks for a press on the name to reach the
    // button.
    window.productNameLabel.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks) << "clicks reach the logo button";
    // The badge lies above the bell.
    EXPECT_GT(window.getIndexOfChildComponent(&window.unreadBadge),
              window.getIndexOfChildComponent(&window.notificationsButton));
}

TEST_F(TopBar, IconsTitlesAndArtwork)
{
    struct Case
    {
        orvane::OrvaneButton& button;
        const char* title;
        size_t onIcon; // topBarIcons index of the "on" image; "off" follows
        int width, height;
    };

    const Case cases[] = {
        {window.prevPresetButton, "Prev Preset", 2, 42, 24},
        {window.nextPresetButton, "Next Preset", 4, 42, 24},
        {window.savePresetButton, "Save Preset", 6, 62, 50},
        {window.deletePresetButton, "Delete Preset", 8, 62, 50},
        {window.randomizerButton, "Randomizer", 10, 62, 50},
        {window.notificationsButton, "Notifications", 12, 40, 40},
        {window.optionsButton, "Options", 14, 40, 40},
        {window.bypassButton, "Bypass", 16, 40, 40},
    };

    for (const auto& c : cases)
    {
        // Icons come in pairs in topBarIcons, with on at onIcon and off at onIcon + 1. Each image
        // is twice the button's width; for example, the 62-px save artwork sits in a 31-px button.
        const auto& on = window.topBarIcons[c.onIcon];
        const auto& off = window.topBarIcons[c.onIcon + 1];
        ASSERT_TRUE(on.isValid() && off.isValid()) << c.title;
        EXPECT_EQ(on.getBounds(), juce::Rectangle<int>(c.width, c.height)) << c.title;
        EXPECT_EQ(off.getBounds(), juce::Rectangle<int>(c.width, c.height)) << c.title;
        EXPECT_EQ(c.button.getTitle(), c.title);
        EXPECT_EQ(c.button.getNormalImage(), off) << c.title << ": off is the normal image";
        EXPECT_EQ(c.button.getDownImage(), on) << c.title << ": on is the pressed and toggled image";
        EXPECT_EQ(c.button.getWidth(), c.width / 2) << c.title << " shows its artwork at half size";
    }

    EXPECT_EQ(window.presetBox.getTitle(), "Preset Box");
    EXPECT_TRUE(window.notificationsButton.getClickingTogglesState());
}

TEST_F(TopBar, BypassShowsOnWhileRunningAndClicksAreGestures)
{
    struct Recorder : juce::AudioProcessorListener
    {
        // Events are stored in arrival order, so the joined string shows whether the value fell
        // between begin and end.
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float value) override
        {
            events.add("value " + juce::String(value, 1));
        }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { events.add("begin"); }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { events.add("end"); }
        juce::StringArray events;
    } host;

    // The value is inverted against the name: 1 means the instrument runs, and the switch then
    // shows its on image.
    ASSERT_FLOAT_EQ(processor.bypass->getValue(), 1.0f) << "1 = running";
    EXPECT_TRUE(window.bypassButton.getToggleState()) << "the on image shows while the instrument is not bypassed";

    static_cast<juce::AudioProcessor&>(processor).addListener(&host);
    window.bypassButton.setToggleState(false, juce::sendNotification); // what a click does
    static_cast<juce::AudioProcessor&>(processor).removeListener(&host);

    EXPECT_EQ(host.events.joinIntoString(","), "begin,value 0.0,end");
    EXPECT_FLOAT_EQ(processor.bypass->getValue(), 0.0f);

    // A change made on the processor side reaches the button only through the refresh timer tick.
    processor.bypass->setValueNotifyingHost(1.0f);
    window.timerCallback(KV41PluginWindow::kRefreshTimerId);
    EXPECT_TRUE(window.bypassButton.getToggleState()) << "the refresh keeps the switch in step";
}

TEST_F(TopBar, RebuildingTwiceKeepsOneBypassEntry)
{
    window.artworkReady();
    window.artworkReady();

    // After two rebuilds, Bypass must be listed once and first among the 14 buttons. It is locked
    // yet shows no lock badge.
    EXPECT_EQ(window.buttons.getFirst(), &window.bypassButton);
    int bypassEntries = 0;
    for (auto* button : window.buttons)
        bypassEntries += button == &window.bypassButton ? 1 : 0;
    EXPECT_EQ(bypassEntries, 1);
    EXPECT_EQ(window.buttons.size(), 14);
    EXPECT_TRUE(window.bypassButton.locked);
    EXPECT_FALSE(window.bypassButton.lockBadgeEnabled);
}

TEST_F(TopBar, LinksMenuOpensEachPageThroughTheBrowser)
{
    juce::StringArray opened;
    // The handler records each URL instead of opening it, and is cleared after the menu has been
    // checked.
    orvane::UrlOpener::setHandler([&opened](const juce::URL& url) { opened.add(url.toString(false)); });
    juce::PopupMenu shown;
    juce::Component* target = nullptr;
    int shownCount = 0;
    // The interceptor captures the menu and its target instead of showing it, so the items can be
    // inspected without a modal loop.
    orvane::PopupMenuLauncher::setInterceptor(
        [&](const juce::PopupMenu& menu, const juce::PopupMenu::Options& options, orvane::PopupMenuLauncher::Callback)
        {
            shown = menu;
            target = options.getTargetComponent();
            ++shownCount;
        });

    // Rebuilding before the click checks that the menu is refilled: the separator and the six link
    // items appear once.
    window.artworkReady(); // a rebuild refills the menu instead of adding to it
    window.logoButton.triggerClick();
    pumpMessages(20);
    orvane::PopupMenuLauncher::setInterceptor(nullptr);

    ASSERT_EQ(shownCount, 1);
    EXPECT_EQ(target, &window.logoButton);

    juce::StringArray lines;
    // A separator is written as "--". Every other item must carry an image and an action, and
    // running the action records its URL through the handler.
    for (juce::PopupMenu::MenuItemIterator it(shown); it.next();)
    {
        auto& item = it.getItem();
        if (item.isSeparator)
        {
            lines.add("--");
            continue;
        }
        EXPECT_NE(item.image, nullptr) << item.text;
        ASSERT_TRUE(item.action != nullptr) << item.text;
        item.action();
        lines.add(item.text);
    }
    orvane::UrlOpener::setHandler(nullptr);

    EXPECT_EQ(lines.joinIntoString("|"), "www.vantreo.com|--|Join our Discord server|Follow us on Instagram|"
                                         "Follow us on Bluesky|Follow us on Facebook|Watch us on Youtube");
    // Six items carry actions, and each must open a secure https address.
    ASSERT_EQ(opened.size(), 6);
    for (const auto& url : opened)
        EXPECT_TRUE(url.startsWith("https://")) << url;
    EXPECT_EQ(opened[0], "https://www.vantreo.com");
}

TEST_F(TopBar, NextAndPrevLoadThePresetsWithWrapAround)
{
    const auto a = writePreset("Pads/A.vtp", 0.1f);
    const auto b = writePreset("Pads/B.vtp", 0.5f);
    const auto c = writePreset("Pads/C.vtp", 0.9f);
    rebuildPresetBox();

    // From A, next loads B and tone 0.5. Then prev twice goes B to A and, wrapping, from A to C
    // and tone 0.9. The box shows the file name without its extension.
    window.presetBox.setCurrentPreset(a.getFullPathName(), false, false);
    window.nextPresetButton.triggerClick();
    pumpMessages(20);
    EXPECT_EQ(processor.getPresetName(), b.getFullPathName());
    EXPECT_NEAR(processor.tone->getValue(), 0.5f, 1e-3);
    EXPECT_NEAR(window.findKnob("Tone")->getValue(), 0.5, 1e-3) << "the knobs follow the loaded preset";

    window.prevPresetButton.triggerClick();
    window.prevPresetButton.triggerClick();
    pumpMessages(20);
    EXPECT_EQ(processor.getPresetName(), c.getFullPathName()) << "prev from the first preset wraps to the last";
    EXPECT_NEAR(processor.tone->getValue(), 0.9f, 1e-3);
    EXPECT_EQ(window.presetBox.label.getText(), "C");
}

TEST_F(TopBar, APressOnThePresetBoxOpensTheBrowserNotTheFolderMenu)
{
    const auto a = writePreset("Pads/A.vtp", 0.1f);
    const auto b = writePreset("Pads/B.vtp", 0.6f);
    rebuildPresetBox();
    processor.loadPresetFile(a);
    ASSERT_FALSE(window.presetBrowser.isVisible());

    // The press is in the box's own coordinates. No modal component afterwards means no folder
    // menu was opened.
    window.presetBox.mouseDown(mouseEventAt(window.presetBox, {20.0f, 10.0f}, {20.0f, 10.0f}));
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "no folder menu";
    EXPECT_TRUE(window.presetBrowser.isVisible());
    EXPECT_EQ(window.presetBrowser.getBounds(), window.getLocalBounds());
    // The 850×500 panel is centred in the 1100×715 window: (1100 - 850) / 2 = 125 and (715 - 500)
    // / 2 = 107.5, which becomes 107.
    EXPECT_EQ(window.presetBrowser.panelBounds, juce::Rectangle<int>(125, 107, 850, 500));
    EXPECT_EQ(window.presetBrowser.getCurrentPresetPath(), a.getFullPathName());
    ASSERT_EQ(window.presetBrowser.roots.size(), 1);
    EXPECT_EQ(window.presetBrowser.roots[0].folder, presetsFolder());
    // The scan completes only as the message loop runs, so the test pumps until hasCompletedScan
    // is set or the wait runs out.
    ASSERT_TRUE(pumpUntil([this] { return window.presetBrowser.hasCompletedScan; }));
    EXPECT_EQ(window.presetBrowser.presets.size(), 2);

    // A second opening keeps the roots and the finished scan.
    window.presetBrowser.setVisible(false);
    window.openPresetBrowser();
    EXPECT_EQ(window.presetBrowser.roots.size(), 1);
    EXPECT_TRUE(window.presetBrowser.hasCompletedScan);
    EXPECT_TRUE(window.presetBrowser.isVisible());

    // Choosing B in the browser loads it and shows it in the preset box.
    window.presetBrowser.setCurrentPresetFile(b);
    // B is made current in the browser and the choice callback is then called directly; it must
    // load B into the processor, the knobs and the box.
    ASSERT_TRUE(window.presetBrowser.onPresetChosen != nullptr);
    window.presetBrowser.onPresetChosen();
    EXPECT_EQ(processor.getPresetName(), b.getFullPathName());
    EXPECT_NEAR(processor.tone->getValue(), 0.6f, 1e-3);
    EXPECT_NEAR(window.findKnob("Tone")->getValue(), 0.6, 1e-3);
    EXPECT_EQ(window.presetBox.label.getText(), "B");
    EXPECT_EQ(window.presetBox.getSelectedPresetPath(), b.getFullPathName());

    // Stepping from the box tells the browser which preset is current.
    window.nextPresetButton.triggerClick();
    // With two presets, next from B wraps to A, and the browser's current path must follow.
    pumpMessages(20);
    EXPECT_EQ(window.presetBrowser.getCurrentPresetPath(), a.getFullPathName());
}

TEST_F(TopBar, SavedPresetBecomesCurrentAndReachableAtOnce)
{
    writePreset("Pads/A.vtp", 0.1f);
    rebuildPresetBox();
    // Tone is changed on the processor before saving, so the new file holds 0.7 while A holds 0.1.
    processor.tone->setValueNotifyingHost(0.7f);

    window.savePresetButton.triggerClick();
    pumpMessages(20);
    ASSERT_TRUE(window.presetSaveWindow.isVisible());

    orvane::PresetSaveWindow::SaveDetails details;
    details.file = presetsFolder().getChildFile("Pads/Bright.vtp");
    details.folder = details.file.getParentDirectory();
    details.name = "Bright";
    details.bank = "Pads";
    details.metadata = {4, "warm", "Me"};
    // Only rating and author are read back below.
    ASSERT_TRUE(window.savePreset(details).wasOk());

    ASSERT_TRUE(details.file.existsAsFile());
    const auto metadata = readPresetMetadata(details.file);
    EXPECT_EQ(metadata.rating, 4);
    EXPECT_EQ(metadata.author, "Me");
    EXPECT_EQ(processor.getPresetName(), details.file.getFullPathName());
    EXPECT_EQ(window.presetBox.label.getText(), "Bright");
    EXPECT_EQ(window.presetBox.getSelectedPresetPath(), details.file.getFullPathName());
    EXPECT_EQ(window.presetBrowser.getCurrentPresetPath(), details.file.getFullPathName());

    // Next from the new preset reaches A (wrap-around), and back again.
    window.nextPresetButton.triggerClick();
    // The list is A, Bright. Next from Bright wraps to A, and prev from A wraps back to Bright,
    // reloading 0.7 from the saved file.
    window.prevPresetButton.triggerClick();
    pumpMessages(20);
    EXPECT_EQ(processor.getPresetName(), details.file.getFullPathName());
    EXPECT_NEAR(processor.tone->getValue(), 0.7f, 1e-3);
}

TEST_F(TopBar, AFailedSaveLeavesTheCurrentPresetAlone)
{
    const auto a = writePreset("Pads/A.vtp", 0.1f);
    rebuildPresetBox();
    window.presetBox.setCurrentPreset(a.getFullPathName(), false, false);
    processor.setPresetName(a.getFullPathName());

    // A folder with content stands where the preset file would go: the processor cannot write it.
    orvane::PresetSaveWindow::SaveDetails details;
    details.file = presetsFolder().getChildFile("Pads/Blocked.vtp");
    // Creating keep.txt inside Blocked.vtp makes that path a non-empty folder, so the save has to
    // fail.
    ASSERT_TRUE(details.file.getChildFile("keep.txt").create().wasOk());
    EXPECT_TRUE(window.savePreset(details).failed());

    // After the failure, both the processor's preset name and the box label still point at A.
    EXPECT_EQ(processor.getPresetName(), a.getFullPathName());
    EXPECT_EQ(window.presetBox.label.getText(), "A");
}

class PresetDelete : public TopBar
{
protected:
    // Two presets with A current. The dialogs member answers the delete questions for the whole
    // fixture's lifetime.
    void SetUp() override
    {
        a = writePreset("Pads/A.vtp", 0.1f);
        b = writePreset("Pads/B.vtp", 0.5f);
        rebuildPresetBox();
        window.presetBox.setCurrentPreset(a.getFullPathName(), false, false);
    }

    juce::File a, b;
    DialogAnswers dialogs;
};

TEST_F(PresetDelete, TheNamedPresetGoesToTheTrashEvenWhenTheSelectionMoved)
{
    // The trash folder exists before the delete, so the move can succeed.
    ASSERT_TRUE(trashFolder().createDirectory());

    window.deletePresetButton.triggerClick();
    pumpMessages(20);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(dialogs.boxes[0].first.isConfirmation);
    EXPECT_EQ(dialogs.boxes[0].first.title, "Delete Preset");
    EXPECT_EQ(dialogs.boxes[0].first.message, "Are you sure you want to delete A?");

    // The user steps to B while the question is open, then confirms: A, the preset named, is deleted.
    window.presetBox.selectNextPreset();
    // The selection moves to B while the question is open, and 1 confirms. A, the preset named in
    // the message, is what must be moved.
    ASSERT_EQ(window.presetBox.getSelectedPresetPath(), b.getFullPathName());
    dialogs.answer(0, 1);

    EXPECT_FALSE(a.exists());
    EXPECT_TRUE(b.existsAsFile());
    EXPECT_TRUE(trashFolder().getChildFile("A.vtp").existsAsFile());
    EXPECT_EQ(dialogs.boxes.size(), 1u) << "no failure shown";
    EXPECT_EQ(window.presetBox.getSelectedPresetPath(), "") << "the list is rebuilt later, its selection cleared now";
}

TEST_F(PresetDelete, CancelDeletesNothing)
{
    ASSERT_TRUE(trashFolder().createDirectory());
    window.confirmDeletePreset();
    // Answer 0 cancels, and A stays where it was.
    dialogs.answer(0, 0);
    EXPECT_TRUE(a.existsAsFile());
}

TEST_F(PresetDelete, WithoutATrashFolderTheFileStaysAndTheFailureIsShown)
{
    ASSERT_FALSE(trashFolder().exists());

    window.confirmDeletePreset();
    // With no trash folder the move fails. A second, non-confirmation box reports it, quoting the
    // preset's name, and a direct deletePreset call fails too.
    dialogs.answer(0, 1);

    EXPECT_TRUE(a.existsAsFile()) << "the file stays where it was";
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_FALSE(dialogs.boxes[1].first.isConfirmation);
    EXPECT_EQ(dialogs.boxes[1].first.title, "Delete Preset");
    EXPECT_TRUE(dialogs.boxes[1].first.message.contains("\"A\"")) << dialogs.boxes[1].first.message;
    EXPECT_TRUE(window.deletePreset(a.getFullPathName()).failed());
}

TEST_F(PresetDelete, WithNothingSelectedNothingIsMoved)
{
    ASSERT_TRUE(trashFolder().createDirectory());
    // rebuildMenu(true) leaves nothing selected, so the question names no preset, and confirming
    // it must move no file.
    window.presetBox.rebuildMenu(true); // as right after a delete

    window.confirmDeletePreset();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].first.message, "Are you sure you want to delete ?");
    dialogs.answer(0, 1);

    EXPECT_TRUE(a.existsAsFile());
    EXPECT_TRUE(b.existsAsFile());
    EXPECT_EQ(trashFolder().getNumberOfChildFiles(juce::File::findFiles), 0);
}
// The top strip of the editor at scales 1 and 2, written to editor-screenshots/ for a person to look at, with a
// preset current and one unread notice.
TEST_F(TopBar, ScreenshotsAtScalesOneAndTwo)
{
    const auto preset = writePreset("Pads/Warm Strings.vtp", 0.4f);
    rebuildPresetBox();
    window.presetBox.setCurrentPreset(preset.getFullPathName(), false, false);
    // One unread notice makes the badge appear in the picture.
    window.unreadBadge.amount = 1;

    for (const int scale : {1, 2})
    {
        editor->setSize(1100 * scale, 715 * scale);
        // Only the top 46 design pixels, scaled, are kept, which is the bar itself.
        const auto image = paintComponent(*editor).getClippedImage({0, 0, 1100 * scale, 46 * scale});
        const auto file = writeScreenshot(image, "topbar-" + juce::String(scale));
        ASSERT_TRUE(file.existsAsFile());

        // The name and the preset box's text are drawn light on the dark bar.
        const auto brightest = [&image, scale](juce::Rectangle<int> area)
        {
            // Bounds are in design units and are multiplied by the scale; for example, the name's
            // 39..189 is scanned as x 78..378 at scale 2. Brightness above 0.6 means light text
            // was drawn.
            float best = 0.0f;
            for (int y = area.getY() * scale; y < area.getBottom() * scale; ++y)
                for (int x = area.getX() * scale; x < area.getRight() * scale; ++x)
                    best = juce::jmax(best, image.getPixelAt(x, y).getBrightness());
            return best;
        };
        EXPECT_GT(brightest(window.productNameLabel.getBounds()), 0.6f);
        EXPECT_GT(brightest(window.presetBox.getBounds()), 0.6f);
    }
}

} // namespace
} // namespace kav41test
