#pragma once

#include <JuceHeader.h>

#include <memory>

namespace orvane
{
// The user's lasting settings: one XML document for this product and one shared by all the maker's products, each
// stored as a small file in the settings folder. Also computes every per-user folder and file location. Each holder
// keeps its own copy of the documents; the last save of a file wins.
class GlobalSettings
{
public:
    GlobalSettings();
    ~GlobalSettings();

    const juce::String& getProductName() const noexcept { return productName; }
    const juce::String& getMakerName() const noexcept { return makerName; }

    // Locations. Folder operations resolve one level of symbolic link and create the folder when missing.
    juce::File getDataFolder() const;
    juce::File getPresetsFolder() const;
    juce::File getSettingsFolder() const;
    juce::File getTempFolder() const;
    juce::File getNewsFolder() const;
    juce::String getProductSettingsFile() const;
    juce::String getMakerSettingsFile() const;
    juce::String getMidiLearnFile() const;
    juce::String getNotificationsCacheFile() const;

    // The data folder's path from the environment: XDG_DATA_HOME, else HOME, else the account's home directory, each
    // used only when it is an absolute path.
    static juce::String dataFolderPath(const juce::String& xdgDataHome, const juce::String& home,
                                       const juce::String& accountHome, const juce::String& maker);

    // "CustomSamplesPath" of the product document, re-read from the file on every call; a value holding "||" is cut
    // before it and saved back.
    juce::String getCustomSamplesPath();

    // Product document.
    juce::XmlElement* loadProductXml(bool sortAttributes);
    bool saveProductXml();
    juce::String getProductString(const juce::String& key, const juce::String& defaultValue);
    bool getProductBool(const juce::String& key, bool defaultValue);
    int getProductInt(const juce::String& key, int defaultValue);
    double getProductDouble(const juce::String& key, double defaultValue);
    void setProductString(const juce::String& key, const juce::String& value, bool saveNow);
    void setProductInt(const juce::String& key, int value, bool saveNow);
    void setProductDouble(const juce::String& key, double value, bool saveNow);

    // Maker-wide document.
    juce::XmlElement* loadMakerXml(bool sortAttributes);
    bool saveMakerXml();
    juce::String getMakerString(const juce::String& key, const juce::String& defaultValue);
    bool getMakerBool(const juce::String& key, bool defaultValue);
    int getMakerInt(const juce::String& key, int defaultValue);
    double getMakerDouble(const juce::String& key, double defaultValue);
    void setMakerString(const juce::String& key, const juce::String& value, bool saveNow);
    void setMakerInt(const juce::String& key, int value, bool saveNow);
    void setMakerDouble(const juce::String& key, double value, bool saveNow);

private:
    struct Document
    {
        std::unique_ptr<juce::XmlElement> xml;
        juce::String rootName;
    };

    juce::File productFile() const { return juce::File(getProductSettingsFile()); }
    juce::File makerFile() const { return juce::File(getMakerSettingsFile()); }

    static juce::XmlElement* load(Document& document, const juce::File& file, bool sortAttributes);
    static bool save(Document& document, const juce::File& file);
    static juce::XmlElement& element(Document& document, const juce::File& file);
    template <typename Value>
    static void set(Document& document, const juce::File& file, const juce::String& key, Value value, bool saveNow);

    juce::String productName, makerName;
    Document maker, product;

    JUCE_DECLARE_NON_COPYABLE(GlobalSettings)
};
} // namespace orvane
