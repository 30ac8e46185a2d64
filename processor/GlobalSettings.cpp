/*
 * Finds the per-user data, preset, settings, temp and news folders, and keeps two XML settings
 * documents, one for the product and one for the maker. Folder getters rebuild the path from the
 * environment on each call, follow one level of link and create what is missing. Each document is
 * read from disk on first use through element(), then held in memory. Setters change only the
 * in-memory copy unless saveNow is true or saveProductXml/saveMakerXml is called later. Calling
 * load again replaces the in-memory copy, so unsaved changes are lost.
 */
#include "processor/GlobalSettings.h"

#include <pwd.h>
#include <unistd.h>

namespace orvane
{
namespace
{
const char* const kProductName = "KAV-41";
const char* const kMakerName = "Vantreo";
const char* const kPresetSegment = "/Presets/"; // between the data folder and the product name
const char* const kMakerRootName = "VANTREO_GLOBAL_SETTINGS";
const char* const kCustomSamplesKey = "CustomSamplesPath";
// Marks where a stored custom samples path ends; getCustomSamplesPath cuts it and anything after
// it away.
const char* const kCustomSamplesCut = "||";

// One level of symbolic link is followed (a relative target is relative to the link's folder); a missing folder is
// created. Creation failures surface later, when a file in the folder cannot be written.
juce::File resolveAndCreate(const juce::File& folder)
{
    juce::File resolved = folder;
    const auto target = folder.getNativeLinkedTarget();

    // A relative target is resolved against the link's parent, so a link "/a/b" pointing to "x"
    // gives "/a/x". A target that is itself a link is not followed further.
    if (target.isNotEmpty())
        resolved = target.startsWithChar('/') ? juce::File(target) : folder.getParentDirectory().getChildFile(target);

    if (!resolved.exists())
        resolved.createDirectory();

    return resolved;
}

juce::File resolvedChild(const juce::File& parent, const juce::String& suffix)
{
    // The suffix is appended to the path text, so it must begin with "/". For example,
    // "/home/u/.local/share/Vantreo" plus "/Settings" gives the settings folder.
    return resolveAndCreate(juce::File(parent.getFullPathName() + suffix));
}
} // namespace

GlobalSettings::GlobalSettings()
    : productName(juce::String(kProductName).removeCharacters(" "))
    , makerName(juce::String(kMakerName).removeCharacters(" "))
{
    // With no spaces in "KAV-41" this gives "KAV-41_GLOBAL_SETTINGS". It becomes the root tag when
    // the product file is empty or cannot be parsed.
    product.rootName = productName + "_GLOBAL_SETTINGS";
    maker.rootName = kMakerRootName;
}

GlobalSettings::~GlobalSettings()
{
    // Nothing is saved here, so changes made without saveNow and never saved are dropped.
    maker.xml.reset();
    product.xml.reset();
}

juce::String GlobalSettings::dataFolderPath(const juce::String& xdgDataHome, const juce::String& home,
                                            const juce::String& accountHome, const juce::String& maker)
{
    // A relative XDG_DATA_HOME is invalid by the XDG rules; a relative HOME would put the folder below whatever the
    // working directory is. Both are ignored like empty ones.
    auto isAbsolute = [](const juce::String& path)
    { return path.trimStart().isNotEmpty() && path.startsWithChar('/'); };

    // The order is XDG_DATA_HOME, then HOME, then the account's home. An XDG_DATA_HOME of "/x"
    // gives "/x/Vantreo", while a HOME of "/home/u" gives "/home/u/.local/share/Vantreo".
    if (isAbsolute(xdgDataHome))
        return xdgDataHome + "/" + maker;

    if (isAbsolute(home))
        return home + "/.local/share/" + maker;

    if (isAbsolute(accountHome))
        return accountHome + "/.local/share/" + maker;

    return "~/.local/share/" + maker;
}

juce::File GlobalSettings::getDataFolder() const
{
    juce::String accountHome;
    // The home directory from the password database is used only when both environment values are
    // empty or relative.
    if (const auto* account = getpwuid(getuid()); account != nullptr && account->pw_dir != nullptr)
        accountHome = juce::String::fromUTF8(account->pw_dir);

    // The environment is read again on every call, so each folder getter sees its current value
    // and recreates folders that were removed.
    return resolveAndCreate(
        juce::File(dataFolderPath(juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {}),
                                  juce::SystemStats::getEnvironmentVariable("HOME", {}), accountHome, makerName)));
}

juce::File GlobalSettings::getPresetsFolder() const
{
    return resolvedChild(getDataFolder(), kPresetSegment + productName);
}

juce::File GlobalSettings::getSettingsFolder() const
{
    return resolvedChild(getDataFolder(), "/Settings");
}
juce::File GlobalSettings::getTempFolder() const
{
    return resolvedChild(getDataFolder(), "/Temp");
}
juce::File GlobalSettings::getNewsFolder() const
{
    // News lies below Temp, so resolving it also resolves and creates Temp and the data folder.
    return resolvedChild(getTempFolder(), "/News");
}

juce::String GlobalSettings::getProductSettingsFile() const
{
    // Only the path is built here; the file itself is created by load on first use.
    return getSettingsFolder().getFullPathName() + "/" + productName + ".vts";
}

juce::String GlobalSettings::getMakerSettingsFile() const
{
    return getSettingsFolder().getFullPathName() + "/" + makerName + ".vts";
}

juce::String GlobalSettings::getMidiLearnFile() const
{
    return getSettingsFolder().getFullPathName() + "/" + productName + ".vml";
}

juce::String GlobalSettings::getNotificationsCacheFile() const
{
    return getNewsFolder().getFullPathName() + "/" + productName + ".vtn";
}

juce::XmlElement* GlobalSettings::load(Document& document, const juce::File& file, bool sortAttributes)
{
    // A missing file is created empty. It then fails to parse and falls through to a fresh root
    // element.
    if (!file.existsAsFile())
        file.create();

    auto parsed = juce::XmlDocument(file).getDocumentElement();

    if (parsed == nullptr)
        parsed = std::make_unique<juce::XmlElement>(document.rootName);

    if (sortAttributes)
    {
        juce::StringArray names;
        for (int i = 0; i < parsed->getNumAttributes(); ++i)
            names.add(parsed->getAttributeName(i));

        // The sort ignores case, so "b" and "B" keep their relative order while "a" still comes
        // before both.
        names.sort(true);

        // Rebuilt from the attributes alone: child elements are not carried over.
        auto sorted = std::make_unique<juce::XmlElement>(parsed->getTagName());
        for (const auto& name : names)
            sorted->setAttribute(name, parsed->getStringAttribute(name));

        parsed = std::move(sorted);
    }

    // This replaces whatever was held, including unsaved changes made through the setters.
    document.xml = std::move(parsed);
    return document.xml.get();
}

bool GlobalSettings::save(Document& document, const juce::File& file)
{
    // When nothing is loaded yet, the file's sorted attributes are loaded first, so a save before
    // any access writes the file back rather than an empty root.
    if (document.xml == nullptr)
        load(document, file, true);

    // False when there is no document or the write fails; the in-memory copy is kept either way.
    return document.xml != nullptr && document.xml->writeTo(file, {});
}

juce::XmlElement* GlobalSettings::loadProductXml(bool sortAttributes)
{
    return load(product, productFile(), sortAttributes);
}

juce::XmlElement* GlobalSettings::loadMakerXml(bool sortAttributes)
{
    return load(maker, makerFile(), sortAttributes);
}

bool GlobalSettings::saveProductXml()
{
    return save(product, productFile());
}
bool GlobalSettings::saveMakerXml()
{
    return save(maker, makerFile());
}

juce::XmlElement& GlobalSettings::element(Document& document, const juce::File& file)
{
    // Only the first access reads the disk, and it always sorts. Later getters and setters work on
    // the in-memory element.
    return document.xml != nullptr ? *document.xml : *load(document, file, true);
}

template <typename Value>
void GlobalSettings::set(Document& document, const juce::File& file, const juce::String& key, Value value, bool saveNow)
{
    // The Value type picks the matching setAttribute overload, so strings, ints and doubles are
    // stored in their own text forms.
    element(document, file).setAttribute(key, value);
    if (saveNow)
        save(document, file);
}

juce::String GlobalSettings::getProductString(const juce::String& key, const juce::String& defaultValue)
{
    return element(product, productFile()).getStringAttribute(key, defaultValue);
}

bool GlobalSettings::getProductBool(const juce::String& key, bool defaultValue)
{
    return element(product, productFile()).getBoolAttribute(key, defaultValue);
}

int GlobalSettings::getProductInt(const juce::String& key, int defaultValue)
{
    return element(product, productFile()).getIntAttribute(key, defaultValue);
}

double GlobalSettings::getProductDouble(const juce::String& key, double defaultValue)
{
    return element(product, productFile()).getDoubleAttribute(key, defaultValue);
}

void GlobalSettings::setProductString(const juce::String& key, const juce::String& value, bool saveNow)
{
    set(product, productFile(), key, value, saveNow);
}

void GlobalSettings::setProductInt(const juce::String& key, int value, bool saveNow)
{
    set(product, productFile(), key, value, saveNow);
}

void GlobalSettings::setProductDouble(const juce::String& key, double value, bool saveNow)
{
    set(product, productFile(), key, value, saveNow);
}

juce::String GlobalSettings::getMakerString(const juce::String& key, const juce::String& defaultValue)
{
    return element(maker, makerFile()).getStringAttribute(key, defaultValue);
}

bool GlobalSettings::getMakerBool(const juce::String& key, bool defaultValue)
{
    return element(maker, makerFile()).getBoolAttribute(key, defaultValue);
}

int GlobalSettings::getMakerInt(const juce::String& key, int defaultValue)
{
    return element(maker, makerFile()).getIntAttribute(key, defaultValue);
}

double GlobalSettings::getMakerDouble(const juce::String& key, double defaultValue)
{
    return element(maker, makerFile()).getDoubleAttribute(key, defaultValue);
}

void GlobalSettings::setMakerString(const juce::String& key, const juce::String& value, bool saveNow)
{
    set(maker, makerFile(), key, value, saveNow);
}

void GlobalSettings::setMakerInt(const juce::String& key, int value, bool saveNow)
{
    set(maker, makerFile(), key, value, saveNow);
}

void GlobalSettings::setMakerDouble(const juce::String& key, double value, bool saveNow)
{
    set(maker, makerFile(), key, value, saveNow);
}
juce::String GlobalSettings::getCustomSamplesPath()
{
    // This reloads the product file on every call, dropping unsaved in-memory product changes
    // before the key is read.
    loadProductXml(true);
    auto path = getProductString(kCustomSamplesKey, {});

    // Anything from the first "||" on is not part of the path; the file keeps the path alone from now on.
    if (path.contains(kCustomSamplesCut))
    {
        // For example, "/samples||old" becomes "/samples", which is saved at once so later reads
        // find the plain path.
        path = path.upToFirstOccurrenceOf(kCustomSamplesCut, false, false);
        setProductString(kCustomSamplesKey, path, true);
    }

    return path;
}
} // namespace orvane
