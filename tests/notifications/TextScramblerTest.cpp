#include "processor/TextScrambler.h"
#include "processor/RotationMap.h"

#include <gtest/gtest.h>

namespace
{
using orvane::RotationMap;
using orvane::TextScrambler;

TEST(RotationMap, LettersRotateByThirteenAndEverythingElsePasses)
{
    RotationMap letters;
    EXPECT_EQ(letters.apply("abc"), "nop");
    EXPECT_EQ(letters.apply("Hello, World 42!"), "Uryyb, Jbeyq 42!");
    EXPECT_EQ(letters.apply(letters.apply("Hello, World 42!")), "Hello, World 42!");

    RotationMap withDigits(RotationMap::Alphabet::lettersAndDigits);
    EXPECT_EQ(withDigits.apply("abc 0189"), "nop 5634");
    EXPECT_EQ(withDigits.apply(withDigits.apply("Version 1.2.9")), "Version 1.2.9");
}

TEST(RotationMap, KeywordMapsRoundTripAndRefuseForeignKeywordCharacters)
{
    RotationMap map;
    ASSERT_TRUE(map.setKeywordAlphabet("hello"));
    EXPECT_TRUE(map.getTo().startsWith("helo"));
    EXPECT_EQ(map.getTo().length(), map.getFrom().length()); // a repeated letter counts once

    const juce::String text = "Attack at dawn, 05:30!";
    const auto encoded = map.encodeWithKeyword("zebra", text);
    EXPECT_NE(encoded, text);
    EXPECT_EQ(map.decodeWithKeyword("zebra", encoded), text);
    EXPECT_TRUE(map.encodeWithKeyword("zebra", "abc").startsWith("zeb"));

    // A digit is not in the letters map: it would make "1" in a text undecodable.
    const auto before = map.getTo();
    EXPECT_FALSE(map.setKeywordAlphabet("key1"));
    EXPECT_EQ(map.getTo(), before);
    EXPECT_TRUE(map.encodeWithKeyword("key1", text).isEmpty());
}

TEST(RotationMap, RandomSelectionTakesDistinctCharactersOfTheAlphabet)
{
    RotationMap map(RotationMap::Alphabet::lettersAndDigits);
    map.setSeed(7);

    for (int count : {0, 1, 10, 62})
    {
        const auto picked = map.randomSelection(count);
        ASSERT_EQ(picked.length(), count);
        for (int i = 0; i < picked.length(); ++i)
        {
            EXPECT_TRUE(map.getFrom().containsChar(picked[i]));
            EXPECT_EQ(picked.indexOfChar(i + 1, picked[i]), -1) << "repeated " << picked;
        }
    }
    EXPECT_TRUE(map.randomSelection(-3).isEmpty());
    EXPECT_EQ(map.randomSelection(500).length(), 62); // never more than the alphabet holds
}

TEST(TextScrambler, AlphabetHoldsEveryCharacterOfTheBase64FormOnce)
{
    const auto& alphabet = TextScrambler::getAlphabet();
    ASSERT_EQ(alphabet.length(), TextScrambler::kAlphabetLength);
    for (int i = 0; i < alphabet.length(); ++i)
        EXPECT_EQ(alphabet.indexOfChar(i + 1, alphabet[i]), -1)
            << "repeated " << juce::String::charToString(alphabet[i]);

    EXPECT_TRUE(alphabet.containsOnly(".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-"));
}

// One table: what the keyed transform gives for each text and key, and whether decoding its output gives the text.
TEST(TextScrambler, KeyedTransformCases)
{
    struct Case
    {
        juce::String text, key;
    };
    const Case cases[] = {
        {"https://example.org/news/", "QXRNVT"},
        {"ab", "K"},
        {"a", "MORVAN"}, // one byte: its own text, not its base64 form
        {"", "MORVAN"},  // no bytes at all
        {"Grüße, naïve café – 日本語", "ZZ"},
        {"symbols !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", "abc-+."},
        {juce::String::repeatedString("long text ", 300), "Tuem4f"},
    };

    for (const auto& c : cases)
    {
        TextScrambler scrambler(c.key);
        const auto encoded = scrambler.transform(c.text, false);
        ASSERT_TRUE(encoded.has_value()) << c.text;
        EXPECT_TRUE(encoded->containsOnly(TextScrambler::getAlphabet()));
        if (c.text.length() > 3)
        {
            EXPECT_FALSE(encoded->contains(c.text)) << "the text shows through";
        }
        EXPECT_EQ(scrambler.transform(*encoded, true), std::optional<juce::String>(c.text)) << c.text;

        // The same base64 form, shifted by the key.
        const auto base64 = juce::MemoryBlock(c.text.toRawUTF8(), c.text.getNumBytesAsUTF8()).toBase64Encoding();
        EXPECT_EQ(encoded->length(), base64.length());
    }

    // A key character shifts by its alphabet position: the first character of the alphabet shifts nothing.
    const auto first = juce::String::charToString(TextScrambler::getAlphabet()[0]);
    EXPECT_EQ(TextScrambler(first).transform("hello", false), std::optional<juce::String>("5.nUFar8F"));
}

TEST(TextScrambler, DecodingReportsFailureInsteadOfGarbage)
{
    TextScrambler scrambler("QXRNVT");
    const auto good = *scrambler.transform("notifications", false);

    struct Case
    {
        const char* name;
        juce::String input;
    };
    const Case cases[] = {
        {"character outside the alphabet", good.replaceSection(3, 1, "~")},
        {"space", good + " "},
        {"one character dropped", good.dropLastCharacters(1)},
        {"one character added", good + juce::String::charToString(good[0])},
        {"plain text", "hello world"},
        {"wrong key", *TextScrambler("ABCDEF").transform("notifications", false)},
        {"empty", ""},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(scrambler.transform(c.input, true).has_value()) << c.name;

    // A base64 form whose bytes are not UTF-8 text.
    const unsigned char latin1[] = {0x47, 0x72, 0xfc, 0xdf, 0x65};
    const auto notUtf8 = juce::MemoryBlock(latin1, sizeof(latin1)).toBase64Encoding();
    TextScrambler identity(juce::String::charToString(TextScrambler::getAlphabet()[0]));
    EXPECT_FALSE(identity.transform(notUtf8, true).has_value());
    // A byte count JUCE's decoder would take as huge, or negative.
    EXPECT_FALSE(identity.transform("99999999.AB", true).has_value());
    EXPECT_FALSE(identity.transform("-5.AB", true).has_value());
}

TEST(TextScrambler, KeysOutsideTheAlphabetOrEmptyAreRefused)
{
    for (const auto& key : {juce::String(), juce::String("AB CD"), juce::String("key!")})
    {
        TextScrambler scrambler(key);
        EXPECT_FALSE(scrambler.transform("text", false).has_value()) << key;
        EXPECT_FALSE(scrambler.transform("5.nUFar8F", true).has_value()) << key;
    }

    TextScrambler scrambler;
    EXPECT_TRUE(scrambler.getKey().isEmpty());
    scrambler.setKey("ABCDEF");
    EXPECT_EQ(scrambler.getKey(), "ABCDEF");
    EXPECT_TRUE(scrambler.transform("text", false).has_value());

    const auto withDefault = TextScrambler::withDefaultKey();
    EXPECT_EQ(withDefault.getKey().length(), 6);
    EXPECT_TRUE(withDefault.getKey().containsOnly("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
}

TEST(TextScrambler, InterleavedRoundTripsAndMarksOddLengths)
{
    TextScrambler scrambler("KEY");
    scrambler.setSeed(3);

    for (const juce::String text : {"", "a", "ab", "abc", "hello world", "odd text!", "Grüße aus Köln"})
    {
        const auto encoded = scrambler.encodeInterleaved(text);
        ASSERT_TRUE(encoded.has_value()) << text;
        EXPECT_EQ(scrambler.decodeInterleaved(*encoded), std::optional<juce::String>(text)) << text;

        // Before the reversal the text ends with the marker: "1" when a padding "7" was added.
        const bool odd = text.length() % 2 != 0;
        EXPECT_EQ((*encoded)[0], odd ? '1' : '0') << text;
        EXPECT_EQ(encoded->length(), 2 * (text.length() + (odd ? 1 : 0)) + 1);
    }

    // "ab" -> even part "a" + digit, odd part "b" + first key character, marker "0", all reversed.
    const auto ab = *scrambler.encodeInterleaved("ab");
    EXPECT_EQ(ab.substring(0, 3), "0Kb");
    EXPECT_EQ(ab.getLastCharacter(), 'a');
}

TEST(TextScrambler, InterleavedRefusesWhatCannotComeBack)
{
    TextScrambler scrambler("KEY");
    EXPECT_FALSE(scrambler.encodeInterleaved("snake_case").has_value()); // "_" would come back as a space

    const auto good = *scrambler.encodeInterleaved("hello");
    const juce::String bad[] = {
        "x" + good.substring(1),                          // marker neither 0 nor 1
        good.substring(1),                                // marker lost
        good + "z",                                       // length broken
        good.replaceSection(good.length() - 2, 1, "9"),   // filler digit out of range
        *TextScrambler("KEZ").encodeInterleaved("hello"), // another key
    };
    for (const auto& input : bad)
        EXPECT_FALSE(scrambler.decodeInterleaved(input).has_value()) << input;

    EXPECT_FALSE(TextScrambler().encodeInterleaved("text").has_value());
}
} // namespace
