// The module's entry point: one plug-in, created through createPluginFilter and wrapped for CLAP hosts.

#include "plugin/clap/ClapProcessorAdapter.h"
#include "processor/ModuleLife.h"

#include <cstring>

namespace
{
constexpr const char* kPluginId = "com.Vantreo.KAV-41";

const char* const kFeatures[] = {CLAP_PLUGIN_FEATURE_INSTRUMENT, CLAP_PLUGIN_FEATURE_SYNTHESIZER,
                                 CLAP_PLUGIN_FEATURE_STEREO, nullptr};

const clap_plugin_descriptor_t kDescriptor{
    CLAP_VERSION,
    kPluginId,
    "KAV-41",
    "Vantreo",
    "",
    "",
    "",
    JucePlugin_VersionString,
    "Polyphonic organ and string-ensemble synthesizer",
    kFeatures,
};

const clap_plugin_t* createPlugin(const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId)
{
    if (host == nullptr || pluginId == nullptr || std::strcmp(pluginId, kPluginId) != 0 || host->clap_version.major < 1)
        return nullptr;

    try
    {
        // JUCE must be up before the processor builds its look-and-feel and images.
        const juce::ScopedJuceInitialiser_GUI juce;
        std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
        if (processor == nullptr)
            return nullptr;

        auto* adapter = new kav41clap::ClapProcessorAdapter(*host, kDescriptor, std::move(processor));
        return adapter->getClapPlugin();
    }
    catch (...) // nothing may unwind into the host
    {
        return nullptr;
    }
}

const clap_plugin_factory_t kFactory{
    [](const clap_plugin_factory_t*) -> std::uint32_t { return 1; },
    [](const clap_plugin_factory_t*, std::uint32_t index) { return index == 0 ? &kDescriptor : nullptr; },
    createPlugin,
};
} // namespace

extern "C" __attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry{
    CLAP_VERSION,
    // Counted: a host and a wrapper in one process may both init the module. Its FFT state and background threads
    // go at the last deinit, before a host unloads the code.
    [](const char*)
    {
        orvane::moduleLife::enter();
        return true;
    },
    []() { orvane::moduleLife::leave(); },
    [](const char* factoryId) -> const void*
    { return factoryId != nullptr && std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr; },
};
