#include "presets/PresetMetadata.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int kMaxRating = 5;
constexpr size_t kFirstReadBytes = 4096; // smallest buffer of a file read; it grows towards the limit
const char* const kMetadataTag = "PresetMetadata";
const char* const kMetadataTags[] = {"PresetMetadata", "VantreoPresetMetadata", "Metadata"};
const char* const kFavoritesRootTag = "VantreoPresetFavorites";
const char* const kFavoriteTag = "Preset";
const char* const kFavoritePathAttribute = "path";

bool isMetadataTag(const juce::String& tag)
{
    for (const auto* metadataTag : kMetadataTags)
        if (tag.equalsIgnoreCase(metadataTag))
            return true;

    return false;
}

juce::XmlElement* findMetadataElement(juce::XmlElement& root)
{
    for (auto* child : root.getChildIterator())
        if (isMetadataTag(child->getTagName()))
            return child;

    return nullptr;
}

// Hands JUCE's parser a document held in memory, the way it reads a file, but with no other file to read: a
// document type or entity naming a file resolves to nothing.
class BytesInputSource : public juce::InputSource
{
public:
    BytesInputSource(const void* data, size_t size)
        : bytes(data)
        , numBytes(size)
    {
    }

    juce::InputStream* createInputStream() override { return new juce::MemoryInputStream(bytes, numBytes, false); }
    juce::InputStream* createInputStreamFor(const juce::String&) override { return nullptr; }
    juce::int64 hashCode() const override { return static_cast<juce::int64>(numBytes); }

private:
    const void* bytes;
    size_t numBytes;
};

std::unique_ptr<juce::XmlElement> parseDocument(std::string_view text)
{
    juce::XmlDocument document{juce::String()};
    document.setInputSource(new BytesInputSource(text.data(), text.size()));
    return document.getDocumentElement();
}

PresetMetadataInfo metadataOf(juce::XmlElement* root)
{
    if (root == nullptr)
        return {};

    // Older presets keep the metadata in attributes of the root.
    const auto* metadata = findMetadataElement(*root);
    const auto read = [&](const char* name, const char* rootName) {
        return metadata != nullptr ? getAttributeIgnoringCase(*metadata, name)
                                   : getAttributeIgnoringCase(*root, rootName);
    };

    return {juce::jlimit(0, kMaxRating, read("rating", "presetRating").getIntValue()), read("tags", "presetTags"),
            read("author", "presetAuthor")};
}

//======================================================================================================================
// The head of a longer document, walked the way JUCE's parser reads it, as far as the metadata needs.

bool startsWithAt(std::string_view text, size_t at, std::string_view token)
{
    return text.compare(at, token.size(), token) == 0;
}

bool isNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) != 0 || c == '_' || c == '-' || c == ':' || c == '.';
}

// What ends the markup at `at` that is no start tag: a comment, CDATA section, processing instruction, other "<!"
// markup or end tag. Empty for a start tag.
std::string_view markupEndAt(std::string_view text, size_t at)
{
    if (startsWithAt(text, at, "<!--"))
        return "-->";
    if (startsWithAt(text, at, "<![CDATA["))
        return "]]>";
    if (startsWithAt(text, at, "<?"))
        return "?>";
    if (startsWithAt(text, at, "<!") || startsWithAt(text, at, "</"))
        return ">";
    return {};
}

// Past the '>' of the tag that starts at `at`, quotes respected; npos when the head ends first.
size_t findTagEnd(std::string_view text, size_t at, bool& selfClosing)
{
    for (auto i = at + 1; i < text.size(); ++i)
    {
        if (text[i] == '"' || text[i] == '\'')
        {
            i = std::min(text.find(text[i], i + 1), text.size()); // past the whole quoted value
        }
        else if (text[i] == '>')
        {
            selfClosing = text[i - 1] == '/';
            return i + 1;
        }
    }

    return std::string_view::npos;
}

// The tag name after the '<' at `at` (JUCE allows a gap before it).
std::string_view tagNameAt(std::string_view text, size_t at)
{
    auto start = at + 1;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])) != 0)
        ++start;

    auto end = start;
    while (end < text.size() && isNameChar(text[end]))
        ++end;

    return text.substr(start, end - start);
}

// A closed document made of what the head holds of the whole one: everything up to the end of the root's start tag,
// then the first metadata child of the root that begins in the head (closed at once), then the root's close. Empty
// when the head does not hold the root's start tag. JUCE's parser reads all before that tag again, so a prolog it
// refuses fails this document as it fails the whole one.
std::string makeHeadDocument(std::string_view text)
{
    constexpr auto npos = std::string_view::npos;
    if (startsWithAt(text, 0, "\xfe\xff") || startsWithAt(text, 0, "\xff\xfe"))
        return {}; // UTF-16: read only when the whole file fits

    std::string document, rootClose;
    int depth = 0; // 0 before the root's start tag, 1 among its children

    for (auto pos = text.find('<'); pos != npos; pos = text.find('<', pos))
    {
        if (depth == 0 && startsWithAt(text, pos, "<!DOCTYPE"))
        {
            // As JUCE reads it: to the '>' that balances every '<' inside.
            int nesting = 1;
            for (pos += 9; pos < text.size() && nesting > 0; ++pos)
                nesting += text[pos] == '<' ? 1 : text[pos] == '>' ? -1 : 0;
            continue;
        }

        if (const auto close = markupEndAt(text, pos); !close.empty())
        {
            const auto end = text.find(close, pos + 2);
            if (end == npos || (startsWithAt(text, pos, "</") && --depth <= 0))
                break;
            pos = end + close.size();
            continue;
        }

        bool selfClosing = false;
        const auto name = tagNameAt(text, pos);
        const auto tagEnd = name.empty() ? npos : findTagEnd(text, pos, selfClosing);
        if (tagEnd == npos)
            break;

        if (depth == 0)
        {
            document = text.substr(0, tagEnd);
            if (selfClosing)
                return document;
            rootClose = "</" + std::string(name) + ">";
        }
        else if (depth == 1 && isMetadataTag(juce::String::fromUTF8(name.data(), static_cast<int>(name.size()))))
        {
            std::string child(text.substr(pos, tagEnd - pos));
            if (!selfClosing)
                child.insert(child.size() - 1, "/");
            return document + child + rootClose;
        }

        if (!selfClosing)
            ++depth;
        pos = tagEnd;
    }

    return document.empty() ? document : document + rootClose;
}

// What the bounded reader takes from a document: all of it when it fits in kPresetMetadataHeadBytes, else what the
// head of that size holds.
PresetMetadataInfo metadataOfHead(std::string_view document)
{
    if (document.size() <= kPresetMetadataHeadBytes)
        return metadataOf(parseDocument(document).get());

    return metadataOf(parseDocument(makeHeadDocument(document.substr(0, kPresetMetadataHeadBytes))).get());
}

// Reads the start of a regular file into head: maxBytes, and one byte more when the file is longer, which tells a file
// that ends at the limit from a longer one. The file is checked before it is opened, opened without waiting and
// checked again on the open descriptor, so a pipe or device put in its place cannot block the caller. False when the
// file is not regular or cannot be read.
bool readRegularFileHead(const juce::File& file, size_t maxBytes, std::string& head)
{
    head.clear();

    // Checked before opening: opening a device may already act on it.
    if (!examinePresetFile(file).regular)
        return false;

    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;

    struct stat info = {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const size_t limit = maxBytes + 1;
    size_t got = 0;

    while (ok && got < limit)
    {
        if (got == head.size())
        {
            const auto fileBytes = static_cast<size_t>(std::max<off_t>(info.st_size, 0)) + 1;
            head.resize(std::min(limit, std::max({got * 2, kFirstReadBytes, fileBytes})));
        }

        const auto n = ::read(fd, head.data() + got, head.size() - got);

        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            ok = false;
    }

    ::close(fd);
    head.resize(ok ? got : 0);
    return ok;
}
} // namespace

juce::String getAttributeIgnoringCase(const juce::XmlElement& element, const juce::String& name)
{
    if (element.hasAttribute(name))
        return element.getStringAttribute(name);

    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName(i).equalsIgnoreCase(name))
            return element.getAttributeValue(i);

    return {};
}

PresetMetadataInfo readPresetMetadata(const juce::File& preset)
{
    std::string head;
    return readRegularFileHead(preset, kPresetMetadataHeadBytes, head) ? metadataOfHead(head) : PresetMetadataInfo{};
}

juce::Result writePresetMetadata(const juce::File& preset, const PresetMetadataInfo& metadata)
{
    const auto maxBytes = static_cast<size_t>(kMaxPresetFileBytes);
    std::string text;
    const bool read = readRegularFileHead(preset, maxBytes, text) && text.size() <= maxBytes;
    const auto root = read ? parseDocument(text) : nullptr;

    if (root == nullptr)
        return juce::Result::fail("Preset is not valid XML");

    // The first child, where the bounded reader finds it however long the state after it grows.
    auto* element = findMetadataElement(*root);
    if (element != nullptr)
        root->removeChildElement(element, false);
    else
        element = new juce::XmlElement(kMetadataTag);
    root->insertChildElement(element, 0);

    const PresetMetadataInfo written{juce::jlimit(0, kMaxRating, metadata.rating), metadata.tags, metadata.author};
    element->setAttribute("rating", written.rating);
    element->setAttribute("tags", written.tags);
    element->setAttribute("author", written.author);

    // Written only when the reader gives back exactly this (it would not past a root start tag longer than its head).
    const auto document = root->toString().toStdString();
    const auto readBack = metadataOfHead(document);
    if (readBack.rating != written.rating || readBack.tags != written.tags || readBack.author != written.author)
        return juce::Result::fail("Preset metadata would not be readable in this preset");

    if (!preset.replaceWithData(document.data(), document.size()))
        return juce::Result::fail("Could not write preset metadata");

    return juce::Result::ok();
}

void addFavoriteKey(juce::StringArray& favorites, const juce::String& key)
{
    if (key.isNotEmpty() && !favorites.contains(key))
        favorites.add(key);
}

juce::StringArray readFavoritesFile(const juce::File& file)
{
    juce::StringArray favorites;

    if (const auto root = juce::XmlDocument(file).getDocumentElement())
        for (const auto* child : root->getChildIterator())
            if (child->getTagName().equalsIgnoreCase(kFavoriteTag))
                addFavoriteKey(favorites, child->getStringAttribute(kFavoritePathAttribute));

    return favorites;
}

bool writeFavoritesFile(const juce::File& file, const juce::StringArray& favorites)
{
    juce::XmlElement root(kFavoritesRootTag);

    for (const auto& key : favorites)
        root.createNewChildElement(kFavoriteTag)->setAttribute(kFavoritePathAttribute, key);

    return root.writeTo(file);
}
