/*
 * Implements both TextScrambler encodings. transform encodes by turning the text's UTF-8 bytes
 * into JUCE's base64 form and shifting each character by the key. When decoding, it shifts back
 * and then accepts the result only if decodeBase64Form and a UTF-8 test pass. The interleaving
 * pair uses the object's Random for filler digits and the key for the odd half. A trailing marker
 * records whether a pad character was added. decodeInterleaved checks every digit and key
 * character, so it rejects any text this encoder with this key could not have made. The alphabet
 * is unpacked only once, on first use.
 */
#include "processor/TextScrambler.h"

#include <cstring>

namespace orvane
{
namespace
{
// The private alphabet, itself kept in JUCE's base64 form: the 64 characters of that form plus "-", shuffled.
const char* const kPackedAlphabet =
    "65.TUWYsQiYhQjKKkFR2UTVyzRSrACYpITRJIUbngkQzcyQi8VLgYSdygGT0HCbS4DSCslc4DDNOclaqbkVxYkdQUE";
const char* const kDefaultKey = "MORVAN";

const char* const kSpaceStandIn = "_";
const char* const kOddPadding = "7";
constexpr juce::juce_wchar kPaddedMarker = '1', kUnpaddedMarker = '0';
constexpr int kRandomDigits = 9; // the filler digits run 0 to 8

// The packed text is read as JUCE base64 and its bytes are taken as UTF-8, which gives the
// alphabet transform works in.
juce::String unpackAlphabet()
{
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding(kPackedAlphabet);
    return juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), static_cast<int>(bytes.getSize()));
}

// JUCE's own decoder accepts anything (a negative or huge byte count, stray characters), so the form is checked
// first: decimal digits, a point, exactly as many characters as the count needs, and the text the bytes encode back
// to is the input itself.
std::optional<juce::MemoryBlock> decodeBase64Form(const juce::String& text)
{
    const int point = text.indexOfChar('.');
    const auto count = text.substring(0, point);
    constexpr int kMaxCountDigits = 9; // far beyond any text this class handles, and within int

    // A point at index zero or a missing point (index -1) fails here, and so does a count with a
    // leading zero such as "05". This keeps the count text in its one canonical spelling.
    if (point <= 0 || point > kMaxCountDigits || !count.containsOnly("0123456789") ||
        (count.length() > 1 && count.startsWithChar('0')))
        return std::nullopt;

    const auto numBytes = static_cast<size_t>(count.getLargeIntValue());
    // Six bits per character, rounded up. Example: 5 bytes are 40 bits, and (40 + 5) / 6 = 7
    // characters after the point.
    const auto numChars = (numBytes * 8 + 5) / 6;
    if (numChars != static_cast<size_t>(text.length() - point - 1))
        return std::nullopt;

    juce::MemoryBlock bytes;
    // Re-encoding the bytes and comparing with the input rejects stray characters and unused
    // trailing bits that the decoder would otherwise let through.
    if (!bytes.fromBase64Encoding(text) || bytes.toBase64Encoding() != text)
        return std::nullopt;

    return bytes;
}

juce::String reversed(const juce::String& text)
{
    juce::String result;
    for (int i = text.length(); --i >= 0;)
        result << juce::String::charToString(text[i]);
    return result;
}
} // namespace

TextScrambler::TextScrambler() = default;

TextScrambler::TextScrambler(const juce::String& keyToUse)
    : key(keyToUse)
{
}

TextScrambler TextScrambler::withDefaultKey()
{
    return TextScrambler(kDefaultKey);
}

const juce::String& TextScrambler::getAlphabet()
{
    // A function-local static is built once, on first call, and C++ makes that first construction
    // thread-safe.
    static const juce::String alphabet = unpackAlphabet();
    return alphabet;
}

bool TextScrambler::keyFitsAlphabet() const
{
    return key.isNotEmpty() && key.containsOnly(getAlphabet());
}

std::optional<juce::String> TextScrambler::transform(const juce::String& text, bool decode) const
{
    const auto& alphabet = getAlphabet();
    const int n = alphabet.length();

    if (!keyFitsAlphabet())
        return std::nullopt;

    // Encoding works on the base64 form of the text's bytes; decoding takes the given text as
    // already scrambled.
    const auto source =
        decode ? text : juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()).toBase64Encoding();
    if (!source.containsOnly(alphabet))
        return std::nullopt;

    juce::String shifted;
    shifted.preallocateBytes(static_cast<size_t>(source.length()));
    for (int i = 0; i < source.length(); ++i)
    {
        const int keyIndex = alphabet.indexOfChar(key[i % key.length()]);
        // Decoding subtracts the key position, so index can go negative. C++'s % keeps the sign of
        // the dividend, which is why the result is wrapped twice. Example with n = 65 and index
        // -7: (-7 % 65 + 65) % 65 = 58.
        const int index = alphabet.indexOfChar(source[i]) + (decode ? -keyIndex : keyIndex);
        shifted << juce::String::charToString(alphabet[(index % n + n) % n]);
    }

    if (!decode)
        return shifted;

    const auto bytes = decodeBase64Form(shifted);
    if (!bytes)
        return std::nullopt;

    const auto* data = static_cast<const char*>(bytes->getData());
    const auto size = bytes->getSize();
    // Zero bytes are refused because the decoded text must hold no zero bytes. Invalid UTF-8 is
    // refused too, so fromUTF8 never has to guess.
    if (std::memchr(data, 0, size) != nullptr || !juce::CharPointer_UTF8::isValidString(data, static_cast<int>(size)))
        return std::nullopt;

    return juce::String::fromUTF8(data, static_cast<int>(size));
}

std::optional<juce::String> TextScrambler::encodeInterleaved(const juce::String& text)
{
    // Spaces travel as "_", so an underscore already in the text could not be told apart from a
    // space on decoding.
    if (key.isEmpty() || text.contains(kSpaceStandIn))
        return std::nullopt;

    auto padded = text.replace(" ", kSpaceStandIn);
    // The pad makes the length even, so both halves hold one entry per character pair. Example:
    // "abc" becomes "abc7", the even half is "a?c?" and the odd half is "b" key[0] "7" key[1].
    const bool odd = padded.length() % 2 != 0;
    if (odd)
        padded << kOddPadding;

    juce::String evenPart, oddPart;
    for (int i = 0; i < padded.length(); ++i)
    {
        const auto c = juce::String::charToString(padded[i]);
        // nextInt(9) gives 0 to 8, the range decodeInterleaved accepts.
        if (i % 2 == 0)
            evenPart << c << juce::String(random.nextInt(kRandomDigits));
        else
            oddPart << c << juce::String::charToString(key[(i / 2) % key.length()]);
    }

    // After reversal the marker comes first in the output, and the random-digit half comes last.
    return reversed(evenPart + oddPart + juce::String::charToString(odd ? kPaddedMarker : kUnpaddedMarker));
}

std::optional<juce::String> TextScrambler::decodeInterleaved(const juce::String& text) const
{
    // An empty input is answered before the key is checked, so it gives an empty text even with an
    // empty key.
    if (text.isEmpty())
        return juce::String();
    if (key.isEmpty())
        return std::nullopt;

    const auto forward = reversed(text);
    const auto marker = forward.getLastCharacter();
    const auto body = forward.dropLastCharacters(1);

    // Both halves hold one pair of characters per character pair of the padded text.
    if ((marker != kPaddedMarker && marker != kUnpaddedMarker) || body.length() % 4 != 0)
        return std::nullopt;

    const int half = body.length() / 2;
    juce::String result;
    for (int pair = 0; pair < half / 2; ++pair)
    {
        const auto digit = body[2 * pair + 1];
        // The odd character of pair p sat at padded index 2p + 1, and (2p + 1) / 2 = p, so it was
        // followed by key[p % key length]. That is the same key character checked here.
        if (digit < '0' || digit >= '0' + kRandomDigits || body[half + 2 * pair + 1] != key[pair % key.length()])
            return std::nullopt;

        result << juce::String::charToString(body[2 * pair]) << juce::String::charToString(body[half + 2 * pair]);
    }

    if (marker == kPaddedMarker)
    {
        // A padded marker promises the "7" the encoder appended. Without it the text was not made
        // by the encoder.
        if (!result.endsWith(kOddPadding))
            return std::nullopt;
        result = result.dropLastCharacters(1);
    }

    return result.replace(kSpaceStandIn, " ");
}
} // namespace orvane
