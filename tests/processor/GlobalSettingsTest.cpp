/*
 * Tests GlobalSettings: how the data folder is chosen from XDG_DATA_HOME, HOME and the account's
 * home; where its files sit, also behind a symbolic link; lazy creation of the settings files; how
 * a loaded file is normalised; which values survive a reload; recovery from an unreadable file;
 * and the cleanup of CustomSamplesPath. Each test holds a TempDataHome and sets its environment
 * variables through it, so the settings files are written under the temporary folders.
 */
#include "processor/GlobalSettings.h"
#include "support/TempDataHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

using kav41test::TempDataHome;

TEST(GlobalSettings, DataFolderFollowsTheEnvironment)
{
    TempDataHome env;
    const auto xdg = env.xdgFolder().getFullPathName();
    const auto home = env.homeFolder().getFullPathName();

    struct Case
    {
        const char* what;
        juce::String xdgValue, homeValue, expected;
    };

    // A trailing slash is dropped. An empty, all-space or relative XDG value falls back to HOME's
    // .local/share.
    const Case cases[] = {
        {"xdg set", xdg, home, xdg + "/Vantreo"},
        {"xdg with trailing slash", xdg + "/", home, xdg + "/Vantreo"},
        {"xdg empty", "", home, home + "/.local/share/Vantreo"},
        {"xdg only spaces", "   ", home, home + "/.local/share/Vantreo"},
        {"xdg relative is ignored", "relative/data", home, home + "/.local/share/Vantreo"},
    };

    for (const auto& c : cases)
    {
        TempDataHome::set("XDG_DATA_HOME", c.xdgValue);
        TempDataHome::set("HOME", c.homeValue);
        const auto folder = orvane::GlobalSettings().getDataFolder();
        EXPECT_EQ(folder, juce::File(c.expected)) << c.what;
        // The chosen folder is also created.
        EXPECT_TRUE(folder.isDirectory()) << c.what;
    }
}

TEST(GlobalSettings, LocationsAndSymbolicLinkedDataFolder)
{
    TempDataHome env;
    const auto target = env.homeFolder().getChildFile("elsewhere");
    target.createDirectory();
    // Replaces the data folder with a link to "elsewhere"; getDataFolder must return the link's
    // target.
    ASSERT_TRUE(target.createSymbolicLink(env.dataFolder(), true));

    orvane::GlobalSettings settings;
    EXPECT_EQ(settings.getDataFolder(), target);
    EXPECT_TRUE(settings.getMidiLearnFile().endsWith("/Settings/KAV-41.vml"));
    EXPECT_TRUE(settings.getNotificationsCacheFile().endsWith("/Temp/News/KAV-41.vtn"));
    // Asking for the notifications cache file creates its folder.
    EXPECT_TRUE(target.getChildFile("Temp/News").isDirectory());
    EXPECT_TRUE(settings.getPresetsFolder().isAChildOf(target));
    EXPECT_TRUE(env.dataFolder().isSymbolicLink());

    // With Settings deleted, a saving setter must create it again.
    target.getChildFile("Settings").deleteRecursively();
    settings.setProductInt("MIDIchannel", 3, true);
    EXPECT_TRUE(target.getChildFile("Settings/KAV-41.vts").existsAsFile());
}

TEST(GlobalSettings, FirstGetterCreatesAnEmptyFileAndReturnsDefaults)
{
    TempDataHome env;
    orvane::GlobalSettings settings;

    // Getters return the given defaults; the first one also creates an empty product file and the
    // maker's settings file.
    EXPECT_EQ(settings.getProductDouble("WindowSize", 1.0), 1.0);
    EXPECT_TRUE(settings.getMakerBool("VT-pn1", true));

    const auto productFile = env.dataFolder().getChildFile("Settings/KAV-41.vts");
    EXPECT_TRUE(productFile.existsAsFile());
    EXPECT_EQ(productFile.getSize(), 0);
    EXPECT_TRUE(env.dataFolder().getChildFile("Settings/Vantreo.vts").existsAsFile());

    ASSERT_TRUE(settings.saveProductXml());
    EXPECT_TRUE(productFile.loadFileAsString().contains("<KAV-41_GLOBAL_SETTINGS"));
}

TEST(GlobalSettings, LoadSortsAttributesDropsChildrenAndKeepsForeignRoot)
{
    TempDataHome env;
    orvane::GlobalSettings settings;
    const juce::File file(settings.getProductSettingsFile());
    // The root tag is foreign, and its attributes are unsorted and mixed in case, with a child
    // element.
    file.replaceWithText("<?xml version=\"1.0\"?>\n<OTHER b=\"2\" A=\"1\" c=\"3\"><Child x=\"1\"/></OTHER>");

    auto* xml = settings.loadProductXml(true);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "OTHER");
    ASSERT_EQ(xml->getNumAttributes(), 3);
    // The attributes come back sorted without regard to case (A, b, c), and the child is dropped.
    EXPECT_EQ(xml->getAttributeName(0), "A");
    EXPECT_EQ(xml->getAttributeName(1), "b");
    EXPECT_EQ(xml->getAttributeName(2), "c");
    EXPECT_EQ(xml->getNumChildElements(), 0);

    ASSERT_TRUE(settings.saveProductXml());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml"));
    // The saved text uses CRLF line endings.
    EXPECT_TRUE(text.contains("\r\n"));
    EXPECT_TRUE(text.contains("<OTHER A=\"1\" b=\"2\" c=\"3\""));
    EXPECT_FALSE(text.contains("Child"));
}

TEST(GlobalSettings, UnsavedValuesAreLostOnReloadAndSavedValuesPersist)
{
    TempDataHome env;
    {
        orvane::GlobalSettings settings;
        // Set without saving, so the reload below loses it.
        settings.setProductInt("MIDIchannel", 5, false);
        settings.loadProductXml(true);
        EXPECT_EQ(settings.getProductInt("MIDIchannel", -1), -1);

        // Saved values must be seen by a fresh instance created after this one is gone.
        settings.setProductDouble("Brightness", 0.25, true);
        settings.setMakerInt("VT-LHMouse", 1, true);
    }

    orvane::GlobalSettings other;
    EXPECT_DOUBLE_EQ(other.getProductDouble("Brightness", 0.0), 0.25);
    EXPECT_TRUE(other.getMakerBool("VT-LHMouse", false));
}

TEST(GlobalSettings, UnreadableFileGivesDefaultsAndIsReplacedOnSave)
{
    TempDataHome env;
    orvane::GlobalSettings settings;
    const juce::File file(settings.getProductSettingsFile());
    file.replaceWithText("not xml at all");

    // The unreadable file gives the default, and the next saving setter writes valid XML in its
    // place.
    EXPECT_EQ(settings.getProductInt("MIDIchannel", -1), -1);
    settings.setProductInt("MIDIchannel", 2, true);
    EXPECT_TRUE(file.loadFileAsString().contains("MIDIchannel=\"2\""));
}

TEST(GlobalSettings, DataFolderPathTakesOnlyAbsoluteFolders)
{
    struct Case
    {
        const char* what;
        const char *xdg, *home, *account, *expected;
    };
    // XDG, then HOME, then the account's home are tried in turn, and only absolute values count; "
    // /x" fails because of its leading space. If none is absolute, the result is "~/.local/share/"
    // plus the name.
    const Case cases[] = {
        {"xdg", "/x", "/h", "/a", "/x/Vantreo"},
        {"xdg relative", "x", "/h", "/a", "/h/.local/share/Vantreo"},
        {"xdg leading space", " /x", "/h", "/a", "/h/.local/share/Vantreo"},
        {"home", "", "/h", "/a", "/h/.local/share/Vantreo"},
        {"home relative", "", "relative/home", "/a", "/a/.local/share/Vantreo"},
        {"home dot", "", ".", "/a", "/a/.local/share/Vantreo"},
        {"home only spaces", "  ", "  ", "/a", "/a/.local/share/Vantreo"},
        {"both relative", "x", "h", "/a", "/a/.local/share/Vantreo"},
        {"nothing absolute", "", "h", "", "~/.local/share/Vantreo"},
    };

    for (const auto& c : cases)
        EXPECT_EQ(orvane::GlobalSettings::dataFolderPath(c.xdg, c.home, c.account, "Vantreo"), c.expected) << c.what;
}

TEST(GlobalSettings, CustomSamplesPathIsCutBeforeTheDoubleBarAndSavedBack)
{
    TempDataHome env;
    orvane::GlobalSettings settings;
    const juce::File file(settings.getProductSettingsFile());

    struct Case
    {
        const char* stored;
        const char* expected;
        bool rewritten;
    };
    // The stored value is cut at the first "||". The file is rewritten only when the cut changes
    // the value, and a missing attribute (nullptr) reads as empty.
    const Case cases[] = {
        {nullptr, "", false},
        {"/samples/mine", "/samples/mine", false},
        {"/samples/mine||/old/other||x", "/samples/mine", true},
        {"||only a tail", "", true},
    };

    for (const auto& c : cases)
    {
        file.replaceWithText(c.stored == nullptr
                                 ? juce::String("<?xml version=\"1.0\"?>\n<KAV-41_GLOBAL_SETTINGS/>")
                                 : "<?xml version=\"1.0\"?>\n<KAV-41_GLOBAL_SETTINGS CustomSamplesPath=\"" +
                                       juce::String(c.stored) + "\"/>");
        const auto before = file.loadFileAsString();

        // Read from the file at every call: another holder's save is seen at once.
        EXPECT_EQ(settings.getCustomSamplesPath(), c.expected) << c.expected;

        orvane::GlobalSettings other;
        other.loadProductXml(true);
        // Another instance sees the cut value, or "absent" when nothing was stored; "||only a
        // tail" leaves the attribute present but empty.
        EXPECT_EQ(other.getProductString("CustomSamplesPath", "absent"), c.stored == nullptr ? "absent" : c.expected);
        EXPECT_EQ(file.loadFileAsString() != before, c.rewritten) << c.expected;
    }
}
