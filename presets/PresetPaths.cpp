#include "presets/PresetPaths.h"

namespace presetpaths
{
juce::String normalise(const juce::String& path)
{
    return path.replaceCharacter('\\', '/');
}

juce::StringArray split(const juce::String& path)
{
    juce::StringArray parts;
    parts.addTokens(path, "/\\", {});
    parts.removeEmptyStrings(false);
    return parts;
}

int compareNatural(const juce::String& a, const juce::String& b)
{
    return a.compareNatural(b, false);
}

juce::String cleanName(const juce::String& typed)
{
    return juce::File::createLegalFileName(typed.trim()).trim();
}

juce::Result checkTypedName(const juce::String& typed, const juce::String& what)
{
    if (typed.trim().isEmpty())
        return juce::Result::fail(what + " name cannot be empty");

    if (typed.containsAnyOf("/\\"))
        return juce::Result::fail(what + " name cannot contain \"/\" or \"\\\"");

    const auto cleaned = cleanName(typed);

    if (cleaned.isEmpty())
        return juce::Result::fail(what + " name cannot be empty");

    if (cleaned == "." || cleaned == "..")
        return juce::Result::fail(what + " name cannot be \".\" or \"..\"");

    if (cleaned.startsWithChar('~'))
        return juce::Result::fail(what + " name cannot begin with \"~\"");

    return juce::Result::ok();
}

juce::File literalChild(const juce::File& parent, const juce::String& name)
{
    if (parent == juce::File() || name.isEmpty() || name == "." || name == ".." || name.containsAnyOf("/\\") ||
        name.containsChar(0))
        return {};

    return juce::File(parent.getFullPathName() + "/" + name);
}

juce::File literalDescendant(const juce::File& parent, const juce::String& relativePath)
{
    auto file = parent;

    for (const auto& piece : juce::StringArray::fromTokens(relativePath, "/", {}))
    {
        file = literalChild(file, piece);
        if (file == juce::File())
            return {};
    }

    return file == parent ? juce::File() : file;
}

bool isContainedIn(const juce::File& file, const juce::File& root)
{
    if (root == juce::File() || !file.isAChildOf(root))
        return false;

    for (auto folder = file.getParentDirectory(); folder != root; folder = folder.getParentDirectory())
        if (folder.isSymbolicLink())
            return false;

    return true;
}
} // namespace presetpaths

juce::File makeTemporarySibling(const juce::File& file, const juce::String& suffix)
{
    constexpr size_t kMaxFileNameBytes = 255; // NAME_MAX
    constexpr size_t kUniqueNumberBytes = 8;  // room for the number getNonexistentSibling may add

    // A long name is shortened so that the sibling's name still fits.
    auto name = file.getFileName();
    while (name.isNotEmpty() &&
           (presetpaths::temporaryPrefix + name + suffix).getNumBytesAsUTF8() > kMaxFileNameBytes - kUniqueNumberBytes)
        name = name.dropLastCharacters(1);

    const auto sibling =
        juce::File(file.getParentDirectory().getFullPathName() + "/" + presetpaths::temporaryPrefix + name + suffix);

    return sibling.exists() ? sibling.getNonexistentSibling(false) : sibling;
}
