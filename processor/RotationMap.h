#pragma once

#include <JuceHeader.h>

namespace orvane
{
// A character-for-character substitution: every character found in `from` becomes the character at the same position
// in `to`; anything else passes unchanged. The letters map is ROT13, the letters-and-digits map adds ROT5 on digits,
// and a keyword map puts the keyword's characters first.
class RotationMap
{
public:
    enum class Alphabet
    {
        letters,
        lettersAndDigits
    };

    explicit RotationMap(Alphabet alphabet = Alphabet::letters);

    juce::String apply(const juce::String& text) const;

    // `to` becomes the keyword followed by every character of `from` that the keyword lacks, in `from` order. A
    // repeated keyword character counts once. A keyword character outside `from` would leave `to` longer than `from`
    // and the map unable to undo itself, so such a keyword is refused: false, and the map stays as it was.
    bool setKeywordAlphabet(const juce::String& keyword);
    // Both first set the keyword alphabet; an empty result means the keyword was refused (or the text was empty).
    juce::String encodeWithKeyword(const juce::String& keyword, const juce::String& text);
    juce::String decodeWithKeyword(const juce::String& keyword, const juce::String& text);

    // count characters of `from` at distinct random positions; at most all of them.
    juce::String randomSelection(int count);

    const juce::String& getFrom() const noexcept { return from; }
    const juce::String& getTo() const noexcept { return to; }
    void setSeed(juce::int64 seed) { random.setSeed(seed); }

private:
    static juce::String substitute(const juce::String& text, const juce::String& source, const juce::String& target);

    juce::String from, to;
    juce::Random random;

    JUCE_LEAK_DETECTOR(RotationMap)
};
} // namespace orvane
