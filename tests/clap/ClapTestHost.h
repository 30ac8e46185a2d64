#pragma once

// A small CLAP host for tests: loads a module with dlopen as a host does and speaks only the plain CLAP ABI.

#include "plugin/clap/ClapAbi.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kav41claptest
{
// The module path from an environment variable; empty when unset.
std::string modulePathFrom(const char* environmentVariable);

// dlopen + clap_entry->init on construction, deinit (unless skipped) + dlclose on destruction.
class ModuleLoader
{
public:
    explicit ModuleLoader(const std::string& path);
    ~ModuleLoader();
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    // The destructor then only dlcloses the module, as a host that never calls deinit does.
    void skipDeinit() { entryInitialised = false; }

    bool isLoaded() const { return factory != nullptr; }
    const std::string& getError() const { return error; }
    const clap_plugin_entry_t* getEntry() const { return entry; }
    const clap_plugin_factory_t* getFactory() const { return factory; }

private:
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
    bool entryInitialised = false;
    std::string error;
};

// The host side: thread-check, params, state, gui, timer-support and posix-fd-support, each recording what the plug-in
// asked for. The thread that builds the host is its main thread; the audio thread is the main thread too unless one
// is set.
class TestHost
{
public:
    TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    const clap_host_t* get() const { return &host; }

    // Which host extensions get_extension hands out.
    bool offerThreadCheck = true, offerParams = true, offerTimers = true, offerFds = true, offerGui = true;
    bool claimNotMainThread = false; // thread-check answers "not the main thread" on every thread
    bool blankThreadCheck = false;   // hand out a thread-check table whose functions are null
    std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id audioThread = std::this_thread::get_id();

    int flushRequests = 0, restartRequests = 0, processRequests = 0, callbackRequests = 0, dirtyMarks = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizeRequests;
    std::map<clap_id, std::uint32_t> timers; // id -> period in ms
    std::map<int, std::uint32_t> fds;        // fd -> flags
    int wrongThreadRegistrations = 0;

    // Runs the plug-in's registered fds and timers on this thread for the given time, as a host's main loop does.
    // Returns the number of fd and timer callbacks made.
    int pump(const clap_plugin_t* plugin, std::chrono::milliseconds duration);

private:
    static TestHost& from(const clap_host_t* h) { return *static_cast<TestHost*>(h->host_data); }
    bool onMainThread() const { return !claimNotMainThread && std::this_thread::get_id() == mainThread; }

    clap_host_t host{};
    clap_host_thread_check_t threadCheck{}, blankCheck{};
    clap_host_params_t params{};
    clap_host_state_t state{};
    clap_host_gui_t gui{};
    clap_host_timer_support_t timerSupport{};
    clap_host_posix_fd_support_t fdSupport{};
    clap_id nextTimerId = 1;
};

// Input events in one contiguous store, in the order pushed (tests push them sorted by time).
class InputEvents
{
public:
    InputEvents();

    template <typename Event> void push(const Event& event)
    {
        const auto offset = storage.size();
        storage.resize(offset + (sizeof(Event) + 7) / 8);
        std::memcpy(&storage[offset], &event, sizeof(Event));
        offsets.push_back(offset);
    }

    void noteOn(std::uint32_t time, int key, double velocity, int channel = 0);
    void noteOff(std::uint32_t time, int key, int channel = 0);
    void midi(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    void paramValue(std::uint32_t time, clap_id id, double value);
    void clear();

    const clap_input_events_t* get() const { return &list; }

private:
    std::vector<std::uint64_t> storage; // 8-byte units keep every event aligned
    std::vector<std::size_t> offsets;
    clap_input_events_t list{};
};

// Copies every event the plug-in pushes.
class OutputEvents
{
public:
    OutputEvents();
    const clap_output_events_t* get() const { return &list; }
    std::vector<clap_event_param_value_t> paramValues;
    std::vector<clap_event_param_gesture_t> gestures;
    int otherEvents = 0;

private:
    clap_output_events_t list{};
};

// Streams that move at most chunkBytes per call, and fail (-1) once failAfterBytes have moved.
class MemoryOStream
{
public:
    explicit MemoryOStream(std::uint64_t chunkBytes = 7, std::uint64_t failAfterBytes = UINT64_MAX);
    const clap_ostream_t* get() const { return &stream; }
    std::vector<char> data;
    int calls = 0;

private:
    clap_ostream_t stream{};
    std::uint64_t chunk, failAfter;
};

class MemoryIStream
{
public:
    explicit MemoryIStream(std::vector<char> bytes, std::uint64_t chunkBytes = 7,
                           std::uint64_t failAfterBytes = UINT64_MAX);
    const clap_istream_t* get() const { return &stream; }
    int calls = 0;

private:
    clap_istream_t stream{};
    std::vector<char> data;
    std::uint64_t position = 0, chunk, failAfter;
};

// One plug-in instance with typed access to its extensions and a stereo (or mono) process helper.
class PluginInstance
{
public:
    PluginInstance(const ModuleLoader& module, const TestHost& host, const char* id);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    const clap_plugin_t* get() const { return plugin; }
    explicit operator bool() const { return plugin != nullptr; }
    void destroy(); // destroys the plug-in now, in whatever state it is

    template <typename Extension> const Extension* extension(const char* id) const
    {
        return static_cast<const Extension*>(plugin->get_extension(plugin, id));
    }

    const clap_plugin_params_t* params() const { return extension<clap_plugin_params_t>(CLAP_EXT_PARAMS); }
    const clap_plugin_state_t* state() const { return extension<clap_plugin_state_t>(CLAP_EXT_STATE); }
    const clap_plugin_gui_t* gui() const { return extension<clap_plugin_gui_t>(CLAP_EXT_GUI); }

    // init, activate and start_processing; false if any step refuses.
    bool start(double sampleRate, std::uint32_t maxFrames);

    // Renders frames into `channels` (at most kMaxChannels) output channels; returns the process status.
    static constexpr std::uint32_t kMaxChannels = 8;
    clap_process_status process(std::uint32_t frames, const InputEvents& in, std::uint32_t channels = 2,
                                OutputEvents* out = nullptr, const clap_event_transport_t* transport = nullptr);

    std::vector<std::vector<float>> output;

    // Parameter lookup by name (CLAP_INVALID_ID when absent) and the text of a value.
    clap_id paramId(const std::string& name) const;
    std::string valueText(clap_id id, double value) const;

    // Saves the state through a short-count stream; empty on failure.
    std::vector<char> saveState() const;
    bool loadState(const std::vector<char>& bytes) const;

private:
    const clap_plugin_t* plugin = nullptr;
    bool destroyed = false;
    std::int64_t steadyTime = 0;
};
} // namespace kav41claptest
