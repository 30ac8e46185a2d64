#pragma once

#include <JuceHeader.h>

#include <optional>

namespace orvane
{
// Hides short texts the program carries and reveals them at run time.
//
// The keyed transform turns a text into JUCE's base64 form ("byte count.characters") and shifts each character of
// that form within a private 65-character alphabet by the alphabet position of the key character at the same
// position (the key repeats). Decoding shifts back and checks what it gets: it fails instead of guessing.
//
// The interleaving encoder splits a text into its even and odd characters, follows each even one with a random digit
// and each odd one with the next key character, and reverses the whole.
//
// One object is used by one thread at a time.
class TextScrambler
{
public:
    static constexpr int kAlphabetLength = 65;

    TextScrambler(); // an empty key, to be set before any transform
    explicit TextScrambler(const juce::String& key);
    static TextScrambler withDefaultKey();

    void setKey(const juce::String& newKey) { key = newKey; }
    const juce::String& getKey() const noexcept { return key; }

    // Nothing (std::nullopt) when the key is empty or holds a character outside the alphabet. Decoding also fails for
    // input characters outside the alphabet, for a result that is not exactly JUCE's base64 form of some bytes, and
    // for bytes that are not UTF-8 text without zero bytes.
    std::optional<juce::String> transform(const juce::String& text, bool decode) const;

    // Nothing when the key is empty, or when the text holds "_": spaces travel as "_", so an underscore could not
    // come back as itself.
    std::optional<juce::String> encodeInterleaved(const juce::String& text);
    // An empty input gives an empty text; nothing for a text the encoder with this key cannot have made.
    std::optional<juce::String> decodeInterleaved(const juce::String& text) const;

    // The random digits of the interleaving encoder; seeded randomly at construction.
    void setSeed(juce::int64 seed) { random.setSeed(seed); }

    static const juce::String& getAlphabet();

private:
    bool keyFitsAlphabet() const;

    juce::Random random;
    juce::String key;

    JUCE_LEAK_DETECTOR(TextScrambler)
};
} // namespace orvane
