/*
 * Builds the substitution tables and applies them. The constructor fills `from` with the letters
 * (and digits) and `to` with the same characters rotated inside each case or digit run. substitute
 * maps a text one character at a time through any pair of equal-length tables. The keyword methods
 * rebuild `to` from the keyword before each substitution, so every encode or decode call stands
 * alone. randomSelection draws from `from` with the object's own Random, so setSeed makes its
 * output repeatable.
 */
#include "processor/RotationMap.h"

namespace orvane
{
namespace
{
const char* const kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char* const kDigits = "0123456789";
constexpr int kLetterRotation = 13, kDigitRotation = 5;
constexpr int kLettersPerCase = 26, kNumDigits = 10;

// Rotates each run of `length` characters of source by `shift` within the run.
juce::String rotateRuns(const juce::String& source, int length, int shift)
{
    juce::String result;
    for (int i = 0; i < source.length(); ++i)
    {
        // The rotation stays inside the run that holds i, so lower case stays lower case. Example
        // with length 26 and shift 13: i = 30 ('E') has runStart 26 and reads 26 + (4 + 13) % 26 =
        // 43, which is 'R'. The source length must be a whole number of runs.
        const int runStart = i - i % length;
        result << juce::String::charToString(source[runStart + (i - runStart + shift) % length]);
    }
    return result;
}
} // namespace

RotationMap::RotationMap(Alphabet alphabet)
    : from(kLetters)
    , to(rotateRuns(kLetters, kLettersPerCase, kLetterRotation))
{
    if (alphabet == Alphabet::lettersAndDigits)
    {
        from << kDigits;
        to << rotateRuns(kDigits, kNumDigits, kDigitRotation);
    }
}

juce::String RotationMap::substitute(const juce::String& text, const juce::String& source, const juce::String& target)
{
    juce::String result;
    result.preallocateBytes(text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Every character appears only once in both tables, so the first match is the only one and
        // the map is one-to-one.
        const int index = source.indexOfChar(c);
        result << juce::String::charToString(index >= 0 ? target[index] : c);
    }
    return result;
}

juce::String RotationMap::apply(const juce::String& text) const
{
    return substitute(text, from, to);
}

bool RotationMap::setKeywordAlphabet(const juce::String& keyword)
{
    juce::String distinct;
    for (auto p = keyword.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (!from.containsChar(c))
            return false;
        if (!distinct.containsChar(c))
            distinct << juce::String::charToString(c);
    }

    // Example: the keyword "bab" gives distinct "ba", so `to` is "bacdef…" followed by the upper
    // case letters. It is the same length as `from`, so the two tables still pair position for
    // position.
    to = distinct + from.removeCharacters(distinct);
    return true;
}

juce::String RotationMap::encodeWithKeyword(const juce::String& keyword, const juce::String& text)
{
    return setKeywordAlphabet(keyword) ? substitute(text, from, to) : juce::String();
}

juce::String RotationMap::decodeWithKeyword(const juce::String& keyword, const juce::String& text)
{
    // Decoding swaps source and target, which undoes the encoding because both tables hold the
    // same set of characters.
    return setKeywordAlphabet(keyword) ? substitute(text, to, from) : juce::String();
}

juce::String RotationMap::randomSelection(int count)
{
    const int length = from.length();
    // A count above the table length is clamped to it; a count of zero or less gives an empty
    // text.
    count = juce::jmin(count, length);

    // A partial Fisher-Yates shuffle of the positions: distinct by construction.
    juce::Array<int> positions;
    for (int i = 0; i < length; ++i)
        positions.add(i);

    juce::String result;
    for (int i = 0; i < count; ++i)
    {
        // nextInt(length - i) picks from positions i to length - 1, so a position already taken is
        // never drawn again.
        positions.swap(i, i + random.nextInt(length - i));
        result << juce::String::charToString(from[positions[i]]);
    }
    return result;
}
} // namespace orvane
