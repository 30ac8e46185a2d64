/*
 * Both functions run the same three steps on the settings object (reload, set one key, save), so
 * each call reads and writes the whole file.
 */
#include "editor/ProductSettings.h"

namespace ProductSettings
{
void saveDouble(orvane::GlobalSettings& settings, const juce::String& key, double value)
{
    settings.loadProductXml(true);
    settings.setProductDouble(key, value, false);
    settings.saveProductXml();
}

void saveInt(orvane::GlobalSettings& settings, const juce::String& key, int value)
{
    settings.loadProductXml(true);
    settings.setProductInt(key, value, false);
    settings.saveProductXml();
}
} // namespace ProductSettings
