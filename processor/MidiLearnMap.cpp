/*
 * Keeps MIDI learn bindings as two tables that are meant to be inverse: ccOfParameter gives each
 * parameter index its controller, and parameterOfCc gives each controller its parameter index,
 * with -1 meaning unbound in both. readMidiLearnMap fills both from an XML file whose attributes
 * name parameters and hold controller numbers. writeMidiLearnMap writes back every bound
 * parameter, and assignController edits both tables before rewriting the file. Parameters at
 * indexes at or beyond ccOfParameter's size are neither read nor written.
 */
#include "processor/MidiLearnMap.h"

#include "processor/AttributeName.h"

namespace orvane
{
MidiLearnMap::MidiLearnMap(juce::AudioProcessor& owner)
    : processor(&owner)
{
    // Every controller starts unbound; ccOfParameter is not touched here.
    for (auto& parameter : parameterOfCc)
        parameter.store(-1);
}

juce::String MidiLearnMap::plainNameFor(juce::AudioProcessorParameter& parameter)
{
    // The fallback name is the display name, at most 64 characters, with its spaces removed and
    // then escaped.
    return escapeAttributeName(parameter.getName(64).removeCharacters(" "));
}

juce::String MidiLearnMap::attributeNameFor(juce::AudioProcessorParameter& parameter)
{
    // Ranged parameters are stored under their identifier; any other parameter falls back to its
    // plain name.
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(&parameter))
        return escapeAttributeName(ranged->getParameterID());

    return plainNameFor(parameter);
}

bool MidiLearnMap::readMidiLearnMap()
{
    const juce::File file(settings.getMidiLearnFile());

    if (!file.existsAsFile())
        return false;

    const auto root = juce::parseXML(file);

    if (root == nullptr)
        return false;

    // Both tables are cleared only after the file has parsed, so a missing or broken file leaves
    // the current bindings as they were.
    std::fill(ccOfParameter.begin(), ccOfParameter.end(), -1);
    for (auto& parameter : parameterOfCc)
        parameter.store(-1);

    const auto& parameters = processor->getParameters();
    bool droppedEntry = false;

    for (int i = 0; i < parameters.size() && i < static_cast<int>(ccOfParameter.size()); ++i)
    {
        const auto primary = attributeNameFor(*parameters[i]);
        const auto fallback = plainNameFor(*parameters[i]);
        int controller;

        // When both attributes are present, the identifier-based one wins.
        if (root->hasAttribute(primary))
            controller = root->getIntAttribute(primary, -1);
        else if (root->hasAttribute(fallback))
            controller = root->getIntAttribute(fallback, -1);
        else
            continue;

        // A negative number leaves the parameter unbound without marking anything changed.
        if (controller < 0)
            continue;

        // Reading binds as the file says, without rewriting it: two parameters on one controller both keep it
        // (the controller's slot moves the later one). Only an entry above 127 is dropped, and then written away.
        if (controller >= kNumControllers)
        {
            droppedEntry = true;
            continue;
        }

        ccOfParameter[static_cast<size_t>(i)] = controller;
        parameterOfCc[static_cast<size_t>(controller)].store(i);
    }

    if (droppedEntry)
    {
        changed = true;
        writeMidiLearnMap();
    }

    return true;
}

bool MidiLearnMap::writeMidiLearnMap()
{
    // Only bound parameters get an attribute, so a parameter that has been unbound disappears from
    // the file on the next write.
    juce::XmlElement root(settings.getProductName() + "_MidiLearn");
    const auto& parameters = processor->getParameters();

    for (int i = 0; i < parameters.size() && i < static_cast<int>(ccOfParameter.size()); ++i)
        if (ccOfParameter[static_cast<size_t>(i)] >= 0)
            root.setAttribute(attributeNameFor(*parameters[i]), ccOfParameter[static_cast<size_t>(i)]);

    return juce::File(settings.getMidiLearnFile()).replaceWithText(root.toString(), false, false, "\r\n");
}

void MidiLearnMap::assignController(int parameterIndex, int controller)
{
    // A negative controller is ignored entirely rather than unbinding; unbinding needs a
    // controller of 128 or more.
    if (parameterIndex < 0 || parameterIndex >= static_cast<int>(ccOfParameter.size()) || controller < 0)
        return;

    auto& ownController = ccOfParameter[static_cast<size_t>(parameterIndex)];

    // The parameter's old controller is released first, so that controller no longer points at it.
    if (ownController >= 0 && ownController < kNumControllers)
        parameterOfCc[static_cast<size_t>(ownController)].store(-1);

    if (controller >= kNumControllers)
    {
        ownController = -1;
    }
    else
    {
        // A controller bound elsewhere is taken over: if parameter 2 holds CC 10 and parameter 4
        // is assigned CC 10, then ccOfParameter[2] becomes -1, ccOfParameter[4] becomes 10 and
        // parameterOfCc[10] becomes 4.
        const int previousParameter = parameterOfCc[static_cast<size_t>(controller)].load();

        if (previousParameter >= 0 && previousParameter < static_cast<int>(ccOfParameter.size()))
            ccOfParameter[static_cast<size_t>(previousParameter)] = -1;

        ownController = controller;
        parameterOfCc[static_cast<size_t>(controller)].store(parameterIndex);
    }

    changed = true;
    writeMidiLearnMap();
}
} // namespace orvane
