#include "presets/PresetMetadata.h"

namespace
{
constexpr int kMaxRating = 5;
const char* const kMetadataTag = "PresetMetadata";
const char* const kMetadataTags[] = {"PresetMetadata", "VantreoPresetMetadata", "Metadata"};
const char* const kFavoritesRootTag = "VantreoPresetFavorites";
const char* const kFavoriteTag = "Preset";
const char* const kFavoritePathAttribute = "path";

juce::XmlElement* findMetadataElement(juce::XmlElement& root)
{
    for (auto* child : root.getChildIterator())
        for (const auto* tag : kMetadataTags)
            if (child->getTagName().equalsIgnoreCase(tag))
                return child;

    return nullptr;
}

int readRating(const juce::String& text)
{
    return text.isEmpty() ? 0 : juce::jlimit(0, kMaxRating, text.getIntValue());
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
    PresetMetadataInfo info;
    const auto root = juce::XmlDocument(preset).getDocumentElement();

    if (root == nullptr)
        return info;

    if (const auto* metadata = findMetadataElement(*root))
    {
        info.rating = readRating(getAttributeIgnoringCase(*metadata, "rating"));
        info.tags = getAttributeIgnoringCase(*metadata, "tags");
        info.author = getAttributeIgnoringCase(*metadata, "author");
    }
    else
    {
        info.rating = readRating(getAttributeIgnoringCase(*root, "presetRating"));
        info.tags = getAttributeIgnoringCase(*root, "presetTags");
        info.author = getAttributeIgnoringCase(*root, "presetAuthor");
    }

    return info;
}

juce::Result writePresetMetadata(const juce::File& preset, const PresetMetadataInfo& metadata)
{
    const auto root = juce::XmlDocument(preset).getDocumentElement();

    if (root == nullptr)
        return juce::Result::fail("Preset is not valid XML");

    auto* element = findMetadataElement(*root);
    if (element == nullptr)
        element = root->createNewChildElement(kMetadataTag);

    element->setAttribute("rating", juce::jlimit(0, kMaxRating, metadata.rating));
    element->setAttribute("tags", metadata.tags);
    element->setAttribute("author", metadata.author);

    if (!root->writeTo(preset))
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

    if (!file.existsAsFile())
        return favorites;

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
