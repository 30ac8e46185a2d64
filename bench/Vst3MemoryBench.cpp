#include "ScratchDataHome.h"
#include "support/ProcessMemory.h"
#include "support/XDisplay.h"
#include "vst3host/HostProcess.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Memory of a host that loads the built VST3 module through JUCE's own VST3 hosting: resident memory before any
// instance, with a session of 8 (each prepared and played, no editor), after releasing them all, and over a
// create/destroy loop. With --editor (and a display) every instance also opens its editor on the desktop once and
// closes it. Resident memory is the whole process's (/proc/self/statm); the heap figure is what the allocator has
// handed out and not yet taken back (mallinfo2, every arena), which tells a leak from memory the allocator merely
// keeps; resident memory after release is broken down by what backs it (anonymous memory, each mapped file). The
// module is found through KAV41_VST3_BUNDLE (set by the build's run target) or the last argument. Run it on a display
// of its own, as its target does: tests/support/run-on-xvfb.sh kav41_vst3_memory_bench [--editor]
//
//   kav41_vst3_memory_bench [--editor] [--loops N] [path/to/KAV-41.vst3]   (default 20 create/destroy loops)
namespace
{
using kav41host::pumpMessages;
using kav41host::threadCount;
using kav41test::heapInUseMegabytes;
using kav41test::residentMegabytes;

constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kBlocksPlayed = 100; // about a second, keys held through it
constexpr int kSessionInstances = 8;
constexpr int kDefaultLoops = 20;
constexpr int kEditorOpenMilliseconds = 300; // first paint and the opening's deferred work
constexpr int kSettleMilliseconds = 200;     // asynchronous releases of the module and of JUCE's hosting

struct Options
{
    bool editor = false;
    int loops = kDefaultLoops;
    juce::String bundlePath;
};

Options parse(int argc, char** argv)
{
    Options options;
    if (const char* path = std::getenv("KAV41_VST3_BUNDLE"))
        options.bundlePath = path;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--editor") == 0)
            options.editor = true;
        else if (std::strcmp(argv[i], "--loops") == 0 && i + 1 < argc)
            options.loops = std::max(1, std::atoi(argv[++i]));
        else
            options.bundlePath = argv[i];
    }
    return options;
}

// Distinct files mapped for the module's shared object: 1 while it is loaded once, 0 once unloaded.
int moduleMappings()
{
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);)
        if (line.find("KAV-41.so") != std::string::npos)
            files.insert(line.substr(line.find('/')));
    return static_cast<int>(files.size());
}

// Resident memory by what backs it (/proc/self/smaps): anonymous memory (heaps, stacks) apart from each mapped file.
void printResidentByMapping()
{
    std::ifstream smaps("/proc/self/smaps");
    std::map<std::string, long> residentKilobytes;
    std::string mapping;
    for (std::string line; std::getline(smaps, line);)
    {
        if (line.compare(0, 4, "Rss:") == 0)
            residentKilobytes[mapping] += std::atol(line.c_str() + 4);
        else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 16)
        {
            const auto path = line.find('/');
            const auto bracket = line.find('[');
            mapping = path != std::string::npos      ? line.substr(path)
                      : bracket != std::string::npos ? line.substr(bracket)
                                                     : std::string("[anonymous]");
        }
    }

    std::vector<std::pair<long, std::string>> largest;
    for (const auto& [name, kilobytes] : residentKilobytes)
        largest.emplace_back(kilobytes, name);
    std::sort(largest.rbegin(), largest.rend());
    largest.resize(std::min<std::size_t>(largest.size(), 5));
    for (const auto& [kilobytes, name] : largest)
        std::printf("    %7.1f MB  %s\n", static_cast<double>(kilobytes) / 1024.0, name.c_str());
}

void printMemory(const char* label)
{
    std::printf("%-40s resident %7.1f MB   heap in use %7.1f MB   threads %3d   module mapped %d\n", label,
                residentMegabytes(), heapInUseMegabytes(), threadCount(), moduleMappings());
}

class Host
{
public:
    Host(const juce::String& bundlePath, bool withEditor)
        : editorShown(withEditor)
    {
        format.findAllTypesForFile(types, bundlePath);
    }

    bool found() const { return types.size() == 1; }

    // Creates, prepares and plays an instance as a host does before it is heard; opens and closes its editor.
    std::unique_ptr<juce::AudioPluginInstance> start()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription(*types[0], kSampleRate, kBlockSize, error);
        if (instance == nullptr)
        {
            std::fprintf(stderr, "no instance: %s\n", error.toRawUTF8());
            std::exit(1);
        }

        instance->setPlayConfigDetails(0, 2, kSampleRate, kBlockSize);
        instance->prepareToPlay(kSampleRate, kBlockSize);
        play(*instance);

        if (editorShown)
            openAndCloseEditor(*instance);
        return instance;
    }

    static void stop(std::unique_ptr<juce::AudioPluginInstance>& instance)
    {
        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
    }

private:
    static void play(juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> block(2, kBlockSize);
        for (int b = 0; b < kBlocksPlayed; ++b)
        {
            juce::MidiBuffer midi;
            for (int note : {48, 60, 64, 67})
            {
                if (b == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);
                if (b == kBlocksPlayed - 1)
                    midi.addEvent(juce::MidiMessage::noteOff(1, note), 0);
            }
            block.clear();
            instance.processBlock(block, midi);
        }
    }

    static void openAndCloseEditor(juce::AudioPluginInstance& instance)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(instance.createEditorIfNeeded());
        if (editor == nullptr)
            return;
        editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible(true);
        pumpMessages(kEditorOpenMilliseconds);
        editor.reset();
        pumpMessages(kSettleMilliseconds);
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    bool editorShown = false;
};
} // namespace

int main(int argc, char** argv)
{
    auto options = parse(argc, argv);

    // Without a window manager opening a window raises harmless X errors; Xlib's own handler would end the run.
    kav41test::installXErrorHandler();
    juce::ScopedJuceInitialiser_GUI juce;
    bench::ScratchDataHome home;

    // Without DISPLAY JUCE would open :0, which may be someone else's display.
    if (options.editor && std::getenv("DISPLAY") == nullptr)
    {
        std::printf("no display: the editor run is skipped (run it under xvfb-run -a)\n");
        return 0;
    }

    std::printf("KAV-41 VST3 module through JUCE's VST3 hosting (%.0f Hz, %d-sample blocks, %s)\n", kSampleRate,
                kBlockSize, options.editor ? "editor opened and closed once per instance" : "no editor");
    printMemory("before loading the module");

    Host host(options.bundlePath, options.editor);
    if (!host.found())
    {
        std::fprintf(stderr, "no plug-in in '%s' (set KAV41_VST3_BUNDLE)\n", options.bundlePath.toRawUTF8());
        return 1;
    }
    printMemory("module loaded, no instance");
    printResidentByMapping();

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> session;
    session.push_back(host.start());
    printMemory("after 1 instance");
    while (static_cast<int>(session.size()) < kSessionInstances)
        session.push_back(host.start());
    printMemory("after 8 instances");
    const double residentSession = residentMegabytes();

    for (auto& instance : session)
        Host::stop(instance);
    session.clear();
    pumpMessages(kSettleMilliseconds);
    printMemory("after releasing all 8");
    printResidentByMapping();
    const double residentReleased = residentMegabytes();

    double residentFirstLoop = 0.0, heapFirstLoop = 0.0;
    for (int loop = 1; loop <= options.loops; ++loop)
    {
        auto instance = host.start();
        Host::stop(instance);
        pumpMessages(kSettleMilliseconds);

        if (loop == 1)
        {
            residentFirstLoop = residentMegabytes();
            heapFirstLoop = heapInUseMegabytes();
            printMemory("after create/destroy loop 1");
        }
    }
    char label[64];
    std::snprintf(label, sizeof label, "after create/destroy loop %d", options.loops);
    printMemory(label);
    printResidentByMapping();

    std::printf("\n8 instances %.1f MB resident; after release %.1f MB (%+.1f MB)\n", residentSession, residentReleased,
                residentReleased - residentSession);
    std::printf("loop growth from iteration 1 to %d: resident %+.1f MB, heap %+.1f KB (target: flat)\n", options.loops,
                residentMegabytes() - residentFirstLoop, (heapInUseMegabytes() - heapFirstLoop) * 1024.0);
    return 0;
}
