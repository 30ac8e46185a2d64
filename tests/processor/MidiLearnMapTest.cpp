/*
 * Checks how the map of MIDI controllers to parameters is read from and written to its settings
 * file, using a holder processor with four parameters. The map keeps two tables that must agree:
 * ccOfParameter, one controller (or -1) per parameter index, and parameterOfCc, one atomic
 * parameter index (or -1) per controller. readMidiLearnMap takes attributes named by parameter ID,
 * ignores negative values and rewrites the file only when a value is above 127. assignController
 * updates both tables, sets changed and writes the file in parameter order. Each test gets its own
 * temporary data home, so the file starts absent.
 */
#include "processor/MidiLearnMap.h"
#include "support/TempDataHome.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Loads the whole file so that a later load can be compared with it byte for byte.
juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

// A processor whose parameter list gives the map its indices.
class ParameterHolder : public kav41test::ParameterOnlyProcessor
{
public:
    // The IDs are the names with spaces removed, so "Key C#" becomes "KeyC#". The file spells that
    // ID as KeyC_sharp_.
    ParameterHolder() : ParameterOnlyProcessor("holder")
    {
        for (const auto* name : {"Vibrato Depth", "Tone", "Key C#", "Volume"})
            addParameter(new juce::AudioParameterFloat(juce::ParameterID(juce::String(name).removeCharacters(" "), 1),
                                                       name, 0.0f, 1.0f, 0.5f));
    }
};

struct MidiLearnMapTest : ::testing::Test
{
    kav41test::TempDataHome env;
    ParameterHolder holder;
    // Members are built in declaration order, so env and holder exist before the map takes the
    // holder. The file path then comes from the map's own settings.
    orvane::MidiLearnMap map{holder};
    juce::File file{map.settings.getMidiLearnFile()};

    // Gives the map four unbound slots, one for each holder parameter, before each test reads or
    // assigns.
    void SetUp() override { map.ccOfParameter.assign(4, -1); }

    void writeFile(const juce::String& attributes)
    {
        file.replaceWithText("<?xml version=\"1.0\"?>\n<KAV-41_MidiLearn " + attributes + "/>");
    }
};
} // namespace

TEST_F(MidiLearnMapTest, NoFileLeavesEverythingUnboundAndCreatesNothing)
{
    EXPECT_FALSE(map.readMidiLearnMap());
    EXPECT_FALSE(file.exists());
    for (auto& parameter : map.parameterOfCc)
        EXPECT_EQ(parameter.load(), -1);
}

TEST_F(MidiLearnMapTest, ReadingLeavesTheFileAloneAndKeepsBothBindingsOfOneController)
{
    writeFile("VibratoDepth=\"7\" Tone=\"7\" Volume=\"3\"");
    const auto before = bytesOf(file);
    const auto modified = juce::Time(2001, 1, 1, 0, 0);
    ASSERT_TRUE(file.setLastModificationTime(modified));

    EXPECT_TRUE(map.readMidiLearnMap());
    EXPECT_EQ(map.ccOfParameter, (std::vector<int>{7, 7, -1, 3}));
    // Both parameters keep 7 in ccOfParameter, but controller 7 can name only one parameter: index
    // 1, Tone, the one read after Vibrato Depth.
    EXPECT_EQ(map.parameterOfCc[7].load(), 1); // the controller moves the later parameter
    EXPECT_EQ(map.parameterOfCc[3].load(), 3);
    EXPECT_FALSE(map.changed);

    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(file.getLastModificationTime(), modified);
}

TEST_F(MidiLearnMapTest, OutOfRangeAndNegativeEntriesAreIgnored)
{
    writeFile("Tone=\"200\" Volume=\"-3\" VibratoDepth=\"4\"");
    EXPECT_TRUE(map.readMidiLearnMap());
    EXPECT_EQ(map.ccOfParameter, (std::vector<int>{4, -1, -1, -1}));
    // The rewrite is caused by the 200 given for Tone. The -3 for Volume is dropped without any
    // rewrite, as the second half of the test shows.
    EXPECT_TRUE(map.changed);
    EXPECT_FALSE(file.loadFileAsString().contains("Tone")); // rewritten without the entry above 127
    EXPECT_TRUE(file.loadFileAsString().contains("VibratoDepth=\"4\""));
    map.changed = false;

    writeFile("Volume=\"-3\"");
    const auto before = file.loadFileAsString();
    EXPECT_TRUE(map.readMidiLearnMap());
    EXPECT_EQ(file.loadFileAsString(), before); // nothing above 127: not rewritten
    EXPECT_FALSE(map.changed);
}

TEST_F(MidiLearnMapTest, SharpIdentifiersRoundTripThroughTheFile)
{
    map.assignController(2, 5);
    map.assignController(0, 1);
    EXPECT_TRUE(map.changed);

    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.contains("KeyC_sharp_=\"5\""));
    EXPECT_TRUE(text.contains("\r\n"));
    EXPECT_LT(text.indexOf("VibratoDepth"), text.indexOf("KeyC_sharp_")); // parameter order

    orvane::MidiLearnMap reread(holder);
    // A second map needs the same four unbound slots before it can read the file.
    reread.ccOfParameter.assign(4, -1);
    EXPECT_TRUE(reread.readMidiLearnMap());
    EXPECT_EQ(reread.ccOfParameter, (std::vector<int>{1, -1, 5, -1}));
}

TEST_F(MidiLearnMapTest, ForeignRootIsReadAndRewrittenUnderTheRightName)
{
    file.replaceWithText("<?xml version=\"1.0\"?>\n<Whatever Tone=\"9\" Volume=\"128\"/>");
    EXPECT_TRUE(map.readMidiLearnMap());
    EXPECT_EQ(map.parameterOfCc[9].load(), 1);
    EXPECT_TRUE(file.loadFileAsString().contains("<KAV-41_MidiLearn")); // rewritten for the entry above 127
}

TEST_F(MidiLearnMapTest, ReassigningMovesBothTables)
{
    map.assignController(0, 10);
    map.assignController(0, 11);
    EXPECT_EQ(map.parameterOfCc[10].load(), -1);
    EXPECT_EQ(map.parameterOfCc[11].load(), 0);

    map.assignController(0, 128); // above 127 unbinds
    EXPECT_EQ(map.ccOfParameter[0], -1);
    EXPECT_EQ(map.parameterOfCc[11].load(), -1);
}
