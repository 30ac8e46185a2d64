/*
 * Tests PresetSaveWindow on its own: how show() fills the name, bank, category and metadata from a
 * preset path; when Save is enabled; which input is refused without writing; the overwrite
 * question; and that a saved preset becomes current in a ComboboxSubmenu. The fixture hosts the
 * window in an 1100x715 parent, with its user root inside a temporary data home and its dialogs
 * captured. writingCallback counts the calls and keeps the last SaveDetails, so tests can check
 * both whether saving happened and what was passed.
 */
#include "presets/PresetSaveWindow.h"
#include "PresetWindowTestSupport.h"
#include "presets/ComboboxSubmenu.h"
#include "presets/PresetMetadata.h"
#include "support/TempDataHome.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

namespace
{
using orvane::PresetSaveWindow;
using presetwindowtest::type;

class PresetSaveWindowTest : public ::testing::Test
{
protected:
    PresetSaveWindowTest()
    {
        parent.setSize(1100, 715);
        parent.addChildComponent(window);
        window.userRoot = root();
    }
    ~PresetSaveWindowTest() override { parent.removeChildComponent(&window); }

    juce::File root() const { return home.dataFolder().getChildFile("Presets/KAV-41"); }
    // Adds metadata only when some field is set, so a plain call yields a file without any.
    juce::File write(const juce::String& relativePath, const PresetMetadataInfo& info = {})
    {
        auto file = root().getChildFile(relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText("<?xml version=\"1.0\"?>\n<KAV-41/>\n");
        if (info.rating != 0 || info.tags.isNotEmpty() || info.author.isNotEmpty())
            writePresetMetadata(file, info);
        return file;
    }
    // Lists each item as "text=id", so both the order and the ids can be compared as one string.
    static juce::StringArray items(const juce::ComboBox& box)
    {
        juce::StringArray out;
        for (int i = 0; i < box.getNumItems(); ++i)
            out.add(box.getItemText(i) + "=" + juce::String(box.getItemId(i)));
        return out;
    }
    // A save callback that writes the state and the metadata, as the editor's does.
    PresetSaveWindow::SaveCallback writingCallback()
    {
        return [this](const PresetSaveWindow::SaveDetails& details)
        {
            ++saves;
            saved = details;
            if (!details.file.replaceWithText("<?xml version=\"1.0\"?>\n<KAV-41 state=\"new\"/>\n"))
                return juce::Result::fail("Could not write preset");
            return writePresetMetadata(details.file, details.metadata);
        };
    }

    kav41test::TempDataHome home;
    presetwindowtest::DialogCapture dialogs;
    juce::Component parent;
    PresetSaveWindow window;
    int saves = 0;
    PresetSaveWindow::SaveDetails saved;
};

TEST_F(PresetSaveWindowTest, OpensOnTheCurrentPresetsPlaceAndMetadata)
{
    const auto soft = write("Pads/Warm/Soft.vtp", {4, "airy, slow", "Ann"});
    write("Bass/Deep.vtp");
    write("Pads/Cold/Ice.vtp");
    window.show(soft.getFullPathName(), {});

    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.nameEditor.getText(), "Soft");
    // Fixed entries come first (New Bank..., User, Factory), then the bank folders alphabetically,
    // with ids numbered from 1.
    EXPECT_EQ(items(window.bankBox).joinIntoString("|"), "New Bank...=1|User=2|Factory=3|Bass=4|Pads=5");
    EXPECT_EQ(window.bankBox.getText(), "Pads");
    EXPECT_EQ(items(window.categoryBox).joinIntoString("|"), "No Category=1|New Category...=2|Cold=3|Warm=4");
    EXPECT_EQ(window.categoryBox.getText(), "Warm");
    EXPECT_EQ(window.ratingSelector.rating, 4);
    EXPECT_EQ(window.tagsEditor.getText(), "airy, slow");
    EXPECT_EQ(window.authorEditor.getText(), "Ann");
    // The panel is centred in the parent: x = (1100 - 320) / 2 = 390 and y = (715 - 261) / 2 =
    // 227.
    EXPECT_EQ(window.panelBounds, juce::Rectangle<int>(390, 227, 320, 261));
}

// A preset longer than the head the metadata reader reads opens the window on the metadata written into it.
TEST_F(PresetSaveWindowTest, OpensOnTheMetadataOfALargePreset)
{
    const auto large = root().getChildFile("Pads/Large.vtp");
    large.getParentDirectory().createDirectory();
    // About 125 KiB of filler placed before the metadata, which is written after it.
    large.replaceWithText("<?xml version=\"1.0\"?>\n<KAV-41><Sketch>" + juce::String::repeatedString("x", 125 * 1024) +
                          "</Sketch></KAV-41>\n");
    ASSERT_TRUE(writePresetMetadata(large, {5, "warm pad", "Ann"}).wasOk());

    window.show(large.getFullPathName(), {});

    EXPECT_EQ(window.ratingSelector.rating, 5);
    EXPECT_EQ(window.tagsEditor.getText(), "warm pad");
    EXPECT_EQ(window.authorEditor.getText(), "Ann");
}

// A preset lying directly in the root maps to Factory, as does "(Init)". A file outside the root
// maps to User, as does an empty path, which also gets the default name "Custom Preset".
TEST_F(PresetSaveWindowTest, RootPresetsInitAndOutsidePresetsFindTheirBank)
{
    const auto outside = home.homeFolder().getChildFile("Elsewhere.vtp");
    outside.replaceWithText("<KAV-41/>");
    struct Case
    {
        juce::String preset, bank, category, name;
    } cases[] = {
        {write("Loose.vtp").getFullPathName(), "Factory", "No Category", "Loose"},
        {"(Init)", "Factory", "No Category", "(Init)"},
        {outside.getFullPathName(), "User", "No Category", "Elsewhere"},
        {"", "User", "No Category", "Custom Preset"},
    };
    for (const auto& c : cases)
    {
        window.show(c.preset, {});
        EXPECT_EQ(window.bankBox.getText(), c.bank) << c.preset;
        EXPECT_EQ(window.categoryBox.getText(), c.category) << c.preset;
        EXPECT_EQ(window.nameEditor.getText(), c.name) << c.preset;
    }
    window.show("(Init)", {});
    // "(Init)" resolves to a file in the root's Factory folder.
    EXPECT_EQ(window.currentPresetFile, root().getChildFile("Factory/(Init).vtp"));
}

TEST_F(PresetSaveWindowTest, SaveEnablesOnlyWithNameBankAndTypedNewCategory)
{
    window.show("", {});
    // Enabled from the start, because the default name and the User bank are already valid.
    EXPECT_TRUE(window.saveButton.isEnabled());

    type(window.nameEditor, "   ");
    EXPECT_FALSE(window.saveButton.isEnabled());
    type(window.nameEditor, "Lead");

    window.bankBox.setSelectedId(PresetSaveWindow::newBankId, juce::sendNotificationSync);
    EXPECT_TRUE(window.newBankEditor.isVisible());
    EXPECT_FALSE(window.saveButton.isEnabled());
    // Each visible "new" editor adds 28 to the panel height: 261, then 289 with the bank editor,
    // then 317 with both.
    EXPECT_EQ(window.panelBounds.getHeight(), 289);
    type(window.newBankEditor, "Mine");
    EXPECT_TRUE(window.saveButton.isEnabled());

    window.categoryBox.setSelectedId(PresetSaveWindow::newCategoryId, juce::sendNotificationSync);
    EXPECT_TRUE(window.newCategoryEditor.isVisible());
    EXPECT_EQ(window.panelBounds.getHeight(), 317);
    EXPECT_FALSE(window.saveButton.isEnabled());
    type(window.newCategoryEditor, "Keys");
    EXPECT_TRUE(window.saveButton.isEnabled());
}

TEST_F(PresetSaveWindowTest, RefusedInputWritesNothing)
{
    struct Case
    {
        juce::String name, newBank, error;
    } cases[] = {
        {"", "", "Problem saving preset: Enter a preset name"},
        {"Lead", " ", "Problem saving preset: Choose a bank"},
        {"..", "", ""},
        {"~home", "", ""},
        {"a/b", "", ""},
        {"Lead", "..", ""},
    };
    window.show("", writingCallback());
    const auto before = root().findChildFiles(juce::File::findFilesAndDirectories, true).size();
    for (const auto& c : cases)
    {
        dialogs.shown.clear();
        type(window.nameEditor, c.name);
        // Id 2 is the User bank in the list; the new-bank cases select newBankId instead, so that
        // their typed name is used.
        window.bankBox.setSelectedId(c.newBank.isEmpty() ? 2 : PresetSaveWindow::newBankId,
                                     juce::sendNotificationSync);
        type(window.newBankEditor, c.newBank);
        window.save();
        // Each refused input shows one plain error owned by the window, and the same message
        // appears in messageLabel.
        ASSERT_EQ(dialogs.shown.size(), 1u) << c.name << " / " << c.newBank;
        const auto& shown = dialogs.shown[0].request;
        EXPECT_FALSE(shown.isConfirmation);
        EXPECT_EQ(shown.component, &window);
        if (c.error.isNotEmpty())
        {
            EXPECT_EQ(shown.title + ": " + shown.message, c.error);
        }
        EXPECT_EQ(window.messageLabel.getText(), shown.message);
    }
    EXPECT_EQ(saves, 0);
    // No callback was called and the file count under the root is unchanged.
    EXPECT_EQ(root().findChildFiles(juce::File::findFilesAndDirectories, true).size(), before);
}

TEST_F(PresetSaveWindowTest, OverwriteAsksFirst)
{
    const auto existing = write("User/Lead.vtp");
    window.show(existing.getFullPathName(), writingCallback());
    // First the overwrite is declined (0), which must not save; then it is accepted (1), which
    // saves once.
    for (bool reply : {false, true})
    {
        window.save();
        ASSERT_FALSE(dialogs.shown.empty());
        EXPECT_TRUE(dialogs.shown.back().request.isConfirmation);
        EXPECT_EQ(saves, 0);
        dialogs.answerLast(reply ? 1 : 0);
        EXPECT_EQ(saves, reply ? 1 : 0);
    }
    EXPECT_EQ(dialogs.texts()[0], "Overwrite Preset|A preset named \"Lead\" already exists. Overwrite it?");
}

TEST_F(PresetSaveWindowTest, MissingCallbackIsReported)
{
    window.show("", {});
    window.save();
    // With an empty callback, save() reports the missing setup instead of writing anything.
    EXPECT_EQ(dialogs.texts(), juce::StringArray{"Problem saving preset|Preset saving is not configured"});
}

TEST_F(PresetSaveWindowTest, SavedPresetCarriesMetadataAndTheSelectorBarStepsToIt)
{
    write("Keys/A.vtp");
    write("Keys/C.vtp");
    orvane::ComboboxSubmenu box;
    box.setPresetsFolder(root().getFullPathName());

    // Wraps the writing callback so that only a successful save moves the selector box to the new
    // file.
    window.show(root().getChildFile("Keys/A.vtp").getFullPathName(), [&](const auto& details)
                {
                    auto result = writingCallback()(details);
                    if (result.wasOk())
                        box.setCurrentPreset(details.file.getFullPathName(), false, true);
                    return result;
                });
    type(window.nameEditor, "B");
    window.ratingSelector.rating = 3;
    // The surrounding spaces must be trimmed from the stored tags, which come back as "bright".
    window.tagsEditor.setText("  bright  ", false);
    window.authorEditor.setText("Bo", false);
    window.save();

    ASSERT_EQ(saves, 1);
    EXPECT_EQ(saved.file, root().getChildFile("Keys/B.vtp"));
    const auto info = readPresetMetadata(saved.file);
    EXPECT_EQ(info.rating, 3);
    EXPECT_EQ(info.tags, "bright");
    EXPECT_EQ(info.author, "Bo");

    // B sorts between A and C, so the box steps from B to C and back to B.
    EXPECT_EQ(box.label.getText(), "B");
    box.selectNextPreset();
    EXPECT_EQ(box.label.getText(), "C");
    box.selectPreviousPreset();
    EXPECT_EQ(box.getSelectedPresetPath(), saved.file.getFullPathName());
}

TEST_F(PresetSaveWindowTest, RatingSelectorPicksByDotAndPressOnTheSameValueClears)
{
    auto& selector = window.ratingSelector;
    EXPECT_EQ(PresetSaveWindow::RatingSelector::ratingAt(2.0f), 0);
    EXPECT_EQ(PresetSaveWindow::RatingSelector::ratingAt(10.0f), 1);
    EXPECT_EQ(PresetSaveWindow::RatingSelector::ratingAt(20.4f), 2);
    EXPECT_EQ(PresetSaveWindow::RatingSelector::ratingAt(40.6f), 5);
    selector.setBounds(0, 0, 60, 24);
    auto press = [&](float x) { selector.mouseDown(presetwindowtest::makeMouseEvent(selector, {x, 12.0f})); };
    // A press at x = 25 selects 3; a second press at the same value clears the rating to 0.
    press(25.0f);
    EXPECT_EQ(selector.rating, 3);
    press(25.0f);
    EXPECT_EQ(selector.rating, 0);
}

TEST_F(PresetSaveWindowTest, Screenshot)
{
    write("Pads/Warm/Soft.vtp", {4, "airy, slow", "Ann"});
    parent.setSize(500, 400);
    window.show(root().getChildFile("Pads/Warm/Soft.vtp").getFullPathName(), {});
    // Shows the new-category editor, so the screenshots include the tallest layout.
    window.categoryBox.setSelectedId(PresetSaveWindow::newCategoryId, juce::sendNotificationSync);
    window.setAlpha(1.0f);
    window.setVisible(true);
    for (float scale : {0.5f, 1.0f, 2.0f})
        EXPECT_TRUE(
            presetwindowtest::writeScreenshot(parent.createComponentSnapshot(parent.getLocalBounds(), true, scale),
                                              "presetwindows_save_" + juce::String(scale, 1) + "x")
                .existsAsFile());
}
} // namespace
