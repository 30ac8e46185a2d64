/*
 * Saves and restores the instrument's state as an XML element with one attribute per parameter, a
 * version and one attribute per effect slot. Host state adds the preset name, parameter locks and
 * editor page. setStateFromXml applies an element under the callback lock with processing
 * suspended. On a preset load it skips bypass, locked parameters and, under global tuning, tuning
 * and drift. Preset saves are confirmed by reading back the file head and finding the hex of the
 * XML declaration; loads check the same, bound the read size and parse only the file's own text.
 * Clipboard copy and paste share the text form.
 */
#include "processor/KV41Processor.h"
#include "processor/PresetFileLimits.h"

#include "processor/AttributeName.h"

#include <cmath>
#include <limits>

namespace
{
constexpr const char* kStateVersion = JucePlugin_VersionString; // the product version, set in CMakeLists.txt
// Slot attributes read "Module0", "Module1" and so on, one per effect slot.
constexpr const char* kModuleAttributePrefix = "Module";
// Appended to the presets folder's full path.
constexpr const char* kInitPresetPath = "/Factory/(Init).vtp";
// Passed to getName, so attribute names and lock matches use names of at most 50 characters.
constexpr int kNameLength = 50;
constexpr int kMarkerBytes = 4096; // only the head of a file is checked for its marker

// Attribute of a parameter in the state element: the name without spaces, and "#" as "_sharp_" except for choices
// (whose names hold none).
juce::String attributeNameFor(juce::AudioProcessorParameter& parameter)
{
    // A name such as "Echo Mix" becomes "EchoMix".
    const auto name = parameter.getName(kNameLength).removeCharacters(" ");

    if (dynamic_cast<orvane::OrvaneParameterChoice*>(&parameter) != nullptr)
        return name;

    return orvane::escapeAttributeName(name);
}

juce::String moduleAttribute(int slot)
{
    return kModuleAttributePrefix + juce::String(slot);
}

// The head of a file, or an empty block when it is not a readable, non-empty file.
juce::MemoryBlock readHead(const juce::File& file)
{
    juce::MemoryBlock head;

    // A missing path, a directory or an empty file yields an empty block, which fileHasMarker
    // treats as no marker.
    if (!file.existsAsFile() || file.getSize() <= 0)
        return head;

    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return head;

    // At most 4096 bytes are read. The block then shrinks to the bytes actually read, and a failed
    // read leaves it empty.
    head.setSize(kMarkerBytes);
    const auto bytesRead = stream.read(head.getData(), kMarkerBytes);
    head.setSize(bytesRead > 0 ? static_cast<size_t>(bytesRead) : 0);
    return head;
}
} // namespace

juce::String KV41Processor::hexOfBytes(const void* data, size_t numBytes)
{
    juce::String text;
    // Two characters per byte are reserved up front so the loop's appends need no regrowth.
    text.preallocateBytes(numBytes * 2);

    const auto* bytes = static_cast<const juce::uint8*>(data);
    for (size_t i = 0; i < numBytes; ++i)
        text += juce::String::toHexString(static_cast<int>(bytes[i]));

    return text;
}

// Both markers are the start of the XML declaration that every written document begins with: "<?xml" for a save,
// "<?x" for a load.
juce::String KV41Processor::saveMarker()
{
    const char declaration[] = "<?xml";
    return hexOfBytes(declaration, 5);
}

juce::String KV41Processor::loadMarker()
{
    const char declaration[] = "<?x";
    return hexOfBytes(declaration, 3);
}

const char* KV41Processor::saveErrorMessage()
{
    return "The preset could not be saved.";
}

// The marker may appear anywhere in the head's hex, not only at its start.
bool KV41Processor::fileHasMarker(const juce::File& file, const juce::String& marker)
{
    const auto head = readHead(file);
    return head.getSize() > 0 && hexOfBytes(head.getData(), head.getSize()).contains(marker);
}

const juce::String KV41Processor::getProgramName(int index)
{
    // Only program 0 has a name.
    if (index != 0)
        return {};

    const auto preset = getPresetName();

    // A path-form name, as loadPresetFile stores it, shows just the file name without extension;
    // an empty name shows kInitPresetName.
    if (preset.startsWithChar('/'))
        return juce::File(preset).getFileNameWithoutExtension();

    return preset.isNotEmpty() ? preset : juce::String(kInitPresetName);
}

juce::XmlElement KV41Processor::createStateXml()
{
    // Held so the parameter values and the effect order are read without a block rendering in
    // between.
    const juce::ScopedLock lock(getCallbackLock());

    juce::XmlElement xml(getStateTagName());

    for (auto* parameter : getParameters())
    {
        if (parameter == nullptr)
            continue;

        // A choice is saved as its label text, every other parameter as its normalized value.
        if (auto* choice = dynamic_cast<orvane::OrvaneParameterChoice*>(parameter))
            xml.setAttribute(attributeNameFor(*parameter), choice->getChoices()[choice->getIndex()]);
        else
            xml.setAttribute(attributeNameFor(*parameter), static_cast<double>(parameter->getValue()));
    }

    xml.setAttribute("Version", kStateVersion);

    const auto order = getEffectOrder();
    for (int slot = 0; slot < kNumEffectSlots; ++slot)
        xml.setAttribute(moduleAttribute(slot), order[(size_t)slot]);

    return xml;
}

void KV41Processor::getStateInformation(juce::MemoryBlock& destData)
{
    // The preset element is extended with session-only attributes that preset files and clipboard
    // text never carry.
    auto xml = createStateXml();
    xml.setAttribute("Preset", getPresetName());
    xml.setAttribute("ParameterLock", getParameterLock());
    xml.setAttribute("Page", page.load());
    copyXmlToBinary(xml, destData);
}

void KV41Processor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary(data, sizeInBytes);

    // Another plug-in's or a damaged document must not touch the preset name, the locks or the page either.
    if (xml == nullptr || !xml->hasTagName(getStateTagName()))
        return;

    setPresetName(xml->getStringAttribute("Preset"));

    juce::StringArray locks;
    // Locks are stored joined by "|"; an empty attribute gives no locks.
    locks.addTokens(xml->getStringAttribute("ParameterLock"), "|", "");
    setLockedParameters(locks);

    // A missing page attribute restores page 0.
    page.store(xml->getIntAttribute("Page", 0));

    // false: a host restore sets every parameter, including bypass and locked ones.
    setStateFromXml(xml.get(), false);
}

bool KV41Processor::setStateFromXml(const juce::XmlElement* xml, bool isPresetLoad)
{
    // Suspended around the whole apply and resumed on every path, including a rejected element.
    suspendProcessing(true);

    const bool applies = xml != nullptr && xml->getTagName() == getStateTagName();

    if (applies)
    {
        const juce::ScopedLock lock(getCallbackLock());
        releaseResources();

        // Locks only protect parameters during preset loads.
        const auto locked = isPresetLoad ? getLockedParameters() : juce::StringArray();

        for (auto* parameter : getParameters())
        {
            if (parameter == nullptr)
                continue;

            const auto displayName = parameter->getName(kNameLength);

            if (isPresetLoad)
            {
                const bool isBypass = displayName.removeCharacters(" ") == "Bypass";
                // Tuning parameters are recognised by display names containing "Tuning" or
                // "Drift".
                const bool isTuning = globalTuning && (displayName.contains("Tuning") || displayName.contains("Drift"));

                if (isBypass || locked.contains(displayName) || isTuning)
                    continue;
            }

            float value = 0.0f;

            if (dynamic_cast<orvane::OrvaneParameterChoice*>(parameter) != nullptr)
            {
                value = parameter->getValueForText(xml->getStringAttribute(attributeNameFor(*parameter)));
            }
            else
            {
                // A missing numeric attribute falls back to the parameter's default value.
                value = static_cast<float>(xml->getDoubleAttribute(attributeNameFor(*parameter),
                                                                   static_cast<double>(parameter->getDefaultValue())));
            }

            // NaN and infinite values are replaced by the default.
            if (std::isnan(value) || std::abs(value) > std::numeric_limits<float>::max())
                value = parameter->getDefaultValue();

            // Each set is wrapped in a gesture so the host records it as one change.
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost(value);
            parameter->endChangeGesture();
        }

        EffectOrder order{};
        for (int slot = 0; slot < kNumEffectSlots; ++slot)
            order[(size_t)slot] = xml->getIntAttribute(moduleAttribute(slot), slot);
        setEffectOrder(order);

        echo.reset();
    }

    suspendProcessing(false);
    return applies;
}

juce::String KV41Processor::createStateText()
{
    return createStateXml().toString();
}

bool KV41Processor::setStateFromText(const juce::String& text)
{
    juce::XmlDocument document(text);
    // Parsed as a whole document, the same way loadPresetFile parses a file's text.
    const auto xml = document.getDocumentElement(false);
    return setStateFromXml(xml.get(), false);
}

void KV41Processor::copyStateToClipboard()
{
    juce::SystemClipboard::copyTextToClipboard(createStateText());
}

void KV41Processor::pasteStateFromClipboard()
{
    setStateFromText(juce::SystemClipboard::getTextFromClipboard());
}

juce::String KV41Processor::savePresetFile(const juce::File& file)
{
    const auto xml = createStateXml();

    // A failed create or write must not be confirmed by an older file that still carries the marker.
    const bool created = file.existsAsFile() || file.create().wasOk();
    const bool written = created && xml.writeTo(file);

    // An empty string means success; any failure returns the fixed error message.
    if (written && fileHasMarker(file, saveMarker()))
        return {};

    return saveErrorMessage();
}

void KV41Processor::loadPresetFile(const juce::File& file)
{
    // A file whose head lacks the marker is ignored without a message.
    if (!fileHasMarker(file, loadMarker()))
        return;

    // Parsed from its own text alone: a document type naming another file (a pipe, a device, someone's data) is
    // never opened, and no more than a preset's limit is read.
    juce::MemoryBlock bytes;
    if (juce::FileInputStream stream(file);
        !stream.openedOk() ||
        static_cast<juce::int64>(stream.readIntoMemoryBlock(bytes, kMaxPresetFileBytes + 1)) > kMaxPresetFileBytes)
        return;

    juce::XmlDocument document(juce::String::createStringFromData(bytes.getData(), static_cast<int>(bytes.getSize())));
    const auto xml = document.getDocumentElement(false);

    // The preset name becomes the file's full path only when the element was applied.
    if (setStateFromXml(xml.get(), true))
        setPresetName(file.getFullPathName());
}

void KV41Processor::loadInitPreset()
{
    const auto file = juce::File(settings.getPresetsFolder().getFullPathName() + kInitPresetPath);

    if (file.existsAsFile())
    {
        loadPresetFile(file);

        // After the load each parameter's current value becomes its default, so a reset to default
        // returns to the init preset.
        for (auto* parameter : getParameters())
        {
            if (auto* floatParameter = dynamic_cast<orvane::OrvaneParameterFloat*>(parameter))
                floatParameter->setDefaultToCurrentValue();
            else if (auto* choice = dynamic_cast<orvane::OrvaneParameterChoice*>(parameter))
                choice->setDefaultToCurrentValue();
            else if (auto* boolParameter = dynamic_cast<orvane::OrvaneParameterBool*>(parameter))
                boolParameter->setDefaultToCurrentValue();
        }

        return;
    }

    // Without an init file every parameter returns to its own default.
    for (auto* parameter : getParameters())
        parameter->setValueNotifyingHost(parameter->getDefaultValue());
}
