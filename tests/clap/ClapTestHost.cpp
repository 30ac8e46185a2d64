/*
 * Loads a CLAP plug-in library with dlopen and stands up a fake host whose callbacks mostly count
 * requests or record registrations. It also supplies in-memory event lists and byte streams, and a
 * wrapper that drives one plug-in instance. ModuleLoader opens the library, initialises its entry
 * and fetches the factory. PluginInstance asks that factory for a plug-in bound to TestHost's
 * clap_host_t, starts it, and processes blocks fed from InputEvents into OutputEvents. State moves
 * through MemoryOStream and MemoryIStream, and pump services timers and file descriptors on the
 * calling thread. Each helper stores its own address as the C context pointer, so it must stay
 * where it was constructed while the plug-in may call it.
 */
#include "ClapTestHost.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <dlfcn.h>
#include <poll.h>

namespace kav41claptest
{
// An unset variable yields an empty string, so callers can test for emptiness instead of null.
std::string modulePathFrom(const char* environmentVariable)
{
    const char* value = std::getenv(environmentVariable);
    return value != nullptr ? value : "";
}

// --------------------------------------------------------------------------------------------------------------------

ModuleLoader::ModuleLoader(const std::string& path)
{
    // RTLD_NOW resolves every symbol at load time, so a missing symbol fails here rather than
    // mid-test, and RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* message = dlerror();
        error = message != nullptr ? message : "dlopen failed";
        return;
    }

    // Every failure below sets error and returns early; the open handle is still released by the
    // destructor.
    entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
    if (entry == nullptr || entry->init == nullptr || entry->get_factory == nullptr)
    {
        error = "no clap_entry";
        return;
    }

    if (!entry->init(path.c_str()))
    {
        error = "clap_entry.init refused";
        return;
    }

    // Set only after init succeeds, so the destructor pairs deinit with a successful init and
    // never calls it otherwise.
    entryInitialised = true;
    factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr)
        error = "no plug-in factory";
}

ModuleLoader::~ModuleLoader()
{
    // deinit must run before dlclose because entry points into the library's own memory.
    if (entryInitialised && entry->deinit != nullptr)
        entry->deinit();
    if (handle != nullptr)
        dlclose(handle);
}

// --------------------------------------------------------------------------------------------------------------------

TestHost::TestHost()
{
    host.clap_version = CLAP_VERSION;
    // from(h) recovers the TestHost through host_data; the lambdas capture nothing, so they
    // convert to plain C function pointers.
    host.host_data = this;
    host.name = "KAV-41 test host";
    host.vendor = "Vantreo";
    host.url = "";
    host.version = "1.0.0";
    host.request_restart = [](const clap_host_t* h) { ++from(h).restartRequests; };
    host.request_process = [](const clap_host_t* h) { ++from(h).processRequests; };
    host.request_callback = [](const clap_host_t* h) { ++from(h).callbackRequests; };
    // Extensions are offered according to the offer flags, except state, which is offered whenever
    // asked for; with blankThreadCheck set, the blankCheck table is handed out in place of
    // threadCheck.
    host.get_extension = [](const clap_host_t* h, const char* id) -> const void*
    {
        auto& self = from(h);
        if (id == nullptr)
            return nullptr;
        if (self.offerThreadCheck && std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0)
            return self.blankThreadCheck ? &self.blankCheck : &self.threadCheck;
        if (self.offerParams && std::strcmp(id, CLAP_EXT_PARAMS) == 0)
            return &self.params;
        if (std::strcmp(id, CLAP_EXT_STATE) == 0)
            return &self.state;
        if (self.offerGui && std::strcmp(id, CLAP_EXT_GUI) == 0)
            return &self.gui;
        if (self.offerTimers && std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
            return &self.timerSupport;
        if (self.offerFds && std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
            return &self.fdSupport;
        return nullptr;
    };

    threadCheck.is_main_thread = [](const clap_host_t* h) { return from(h).onMainThread(); };
    // True only when the calling thread is the recorded audioThread and claimNotMainThread is off.
    threadCheck.is_audio_thread = [](const clap_host_t* h)
    { return !from(h).claimNotMainThread && std::this_thread::get_id() == from(h).audioThread; };

    params.rescan = [](const clap_host_t*, std::uint32_t) {};
    params.clear = [](const clap_host_t*, clap_id, std::uint32_t) {};
    params.request_flush = [](const clap_host_t* h) { ++from(h).flushRequests; };

    state.mark_dirty = [](const clap_host_t* h) { ++from(h).dirtyMarks; };

    gui.resize_hints_changed = [](const clap_host_t*) {};
    gui.request_resize = [](const clap_host_t* h, std::uint32_t width, std::uint32_t height)
    {
        from(h).resizeRequests.emplace_back(width, height);
        return true;
    };
    gui.request_show = [](const clap_host_t*) { return true; };
    gui.request_hide = [](const clap_host_t*) { return true; };
    gui.closed = [](const clap_host_t*, bool) {};

    // A registration from a non-main thread is counted but still honoured; a period of 0 ms is
    // stored as 1 ms so pump's schedule always moves forward.
    timerSupport.register_timer = [](const clap_host_t* h, std::uint32_t periodMs, clap_id* id)
    {
        auto& self = from(h);
        if (id == nullptr)
            return false;
        if (!self.onMainThread())
            ++self.wrongThreadRegistrations;
        *id = self.nextTimerId++;
        self.timers[*id] = std::max<std::uint32_t>(periodMs, 1);
        return true;
    };
    timerSupport.unregister_timer = [](const clap_host_t* h, clap_id id) { return from(h).timers.erase(id) > 0; };

    fdSupport.register_fd = [](const clap_host_t* h, int fd, std::uint32_t flags)
    {
        auto& self = from(h);
        if (!self.onMainThread())
            ++self.wrongThreadRegistrations;
        // emplace refuses an fd that is already registered, returning false and leaving its flags
        // unchanged.
        return self.fds.emplace(fd, flags).second;
    };
    fdSupport.modify_fd = [](const clap_host_t* h, int fd, std::uint32_t flags)
    {
        auto it = from(h).fds.find(fd);
        if (it == from(h).fds.end())
            return false;
        it->second = flags;
        return true;
    };
    fdSupport.unregister_fd = [](const clap_host_t* h, int fd) { return from(h).fds.erase(fd) > 0; };
}

// Each loop pass waits up to 5 ms in poll, reports ready descriptors through on_fd, then fires due
// timers through on_timer; it returns the total number of callbacks made.
int TestHost::pump(const clap_plugin_t* plugin, std::chrono::milliseconds duration)
{
    using Clock = std::chrono::steady_clock;
    const auto* timerExt =
        static_cast<const clap_plugin_timer_support_t*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    const auto* fdExt =
        static_cast<const clap_plugin_posix_fd_support_t*>(plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));

    const auto start = Clock::now(), end = start + duration;
    // Deadlines live only for this call, so each pump restarts every timer's schedule from its own
    // start time.
    std::map<clap_id, Clock::time_point> due;
    int callbacks = 0;

    while (Clock::now() < end)
    {
        std::vector<pollfd> polled;
        for (const auto& [fd, flags] : fds)
        {
            const short events = static_cast<short>(((flags & CLAP_POSIX_FD_READ) != 0 ? POLLIN : 0) |
                                                    ((flags & CLAP_POSIX_FD_WRITE) != 0 ? POLLOUT : 0));
            polled.push_back({fd, events, 0});
        }

        // The 5 ms timeout bounds each pass; with no registered descriptors, poll simply waits out
        // the timeout.
        poll(polled.data(), polled.size(), 5);

        for (const auto& p : polled)
        {
            std::uint32_t flags = 0;
            flags |= (p.revents & POLLIN) != 0 ? CLAP_POSIX_FD_READ : 0u;
            flags |= (p.revents & POLLOUT) != 0 ? CLAP_POSIX_FD_WRITE : 0u;
            // Error and hang-up conditions are reported by poll even though they are never
            // requested in events.
            flags |= (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ? CLAP_POSIX_FD_ERROR : 0u;
            // The count check skips a descriptor that an earlier on_fd in the same pass
            // unregistered.
            if (flags != 0 && fdExt != nullptr && fds.count(p.fd) > 0)
            {
                fdExt->on_fd(plugin, p.fd, flags);
                ++callbacks;
            }
        }

        const auto now = Clock::now();
        const auto snapshot = timers; // a callback may (un)register timers
        for (const auto& [id, periodMs] : snapshot)
        {
            // A 10 ms timer first comes due at start plus 10 ms; after firing, its next deadline
            // is the firing time plus 10 ms, so a late pass fires it once rather than catching up.
            auto& next = due.try_emplace(id, start + std::chrono::milliseconds(periodMs)).first->second;
            // The timers.count check skips an id that an earlier callback in this pass
            // unregistered.
            if (now >= next && timerExt != nullptr && timers.count(id) > 0)
            {
                timerExt->on_timer(plugin, id);
                next = now + std::chrono::milliseconds(periodMs);
                ++callbacks;
            }
        }
    }

    return callbacks;
}

// --------------------------------------------------------------------------------------------------------------------

InputEvents::InputEvents()
{
    // Events are packed into the storage bytes, with offsets giving each event's start; get
    // returns a pointer into that buffer, or nullptr for an out-of-range index.
    list.ctx = this;
    list.size = [](const clap_input_events_t* l)
    { return static_cast<std::uint32_t>(static_cast<InputEvents*>(l->ctx)->offsets.size()); };
    list.get = [](const clap_input_events_t* l, std::uint32_t index) -> const clap_event_header_t*
    {
        auto* self = static_cast<InputEvents*>(l->ctx);
        if (index >= self->offsets.size())
            return nullptr;
        return reinterpret_cast<const clap_event_header_t*>(&self->storage[self->offsets[index]]);
    };
}

void InputEvents::noteOn(std::uint32_t time, int key, double velocity, int channel)
{
    clap_event_note_t e{};
    e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
    // A note_id of -1 means the note carries no id; key and channel are narrowed to 16 bits.
    e.note_id = -1;
    e.port_index = 0;
    e.channel = static_cast<std::int16_t>(channel);
    e.key = static_cast<std::int16_t>(key);
    e.velocity = velocity;
    push(e);
}

void InputEvents::noteOff(std::uint32_t time, int key, int channel)
{
    clap_event_note_t e{};
    e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_OFF, 0};
    e.note_id = -1;
    e.port_index = 0;
    e.channel = static_cast<std::int16_t>(channel);
    e.key = static_cast<std::int16_t>(key);
    e.velocity = 0.0;
    push(e);
}

void InputEvents::midi(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    clap_event_midi_t e{};
    e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
    e.port_index = 0;
    e.data[0] = status;
    e.data[1] = data1;
    e.data[2] = data2;
    push(e);
}

void InputEvents::paramValue(std::uint32_t time, clap_id id, double value)
{
    clap_event_param_value_t e{};
    e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = id;
    e.cookie = nullptr;
    e.note_id = -1;
    // In CLAP, -1 in port, channel and key is a wildcard, so the value applies to every note
    // rather than one voice.
    e.port_index = e.channel = e.key = -1;
    e.value = value;
    push(e);
}

void InputEvents::clear()
{
    // Both containers must be cleared together, because offsets index into storage.
    storage.clear();
    offsets.clear();
}

OutputEvents::OutputEvents()
{
    list.ctx = this;
    // Parameter value and gesture events are copied only when their declared size covers the full
    // struct; any other or shorter event is just counted, and every non-null event is accepted.
    list.try_push = [](const clap_output_events_t* l, const clap_event_header_t* event)
    {
        auto* self = static_cast<OutputEvents*>(l->ctx);
        if (event == nullptr)
            return false;
        if (event->type == CLAP_EVENT_PARAM_VALUE && event->size >= sizeof(clap_event_param_value_t))
            self->paramValues.push_back(*reinterpret_cast<const clap_event_param_value_t*>(event));
        else if ((event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END) &&
                 event->size >= sizeof(clap_event_param_gesture_t))
            self->gestures.push_back(*reinterpret_cast<const clap_event_param_gesture_t*>(event));
        else
            ++self->otherEvents;
        return true;
    };
}

// --------------------------------------------------------------------------------------------------------------------

MemoryOStream::MemoryOStream(std::uint64_t chunkBytes, std::uint64_t failAfterBytes)
    : chunk(chunkBytes)
    , failAfter(failAfterBytes)
{
    stream.ctx = this;
    // Once failAfter bytes are stored, every call fails with -1; otherwise at most chunk bytes are
    // taken per call and never beyond failAfter. With chunk 4 and failAfter 10, three 8-byte
    // writes return 4, 4 and 2, and the next returns -1.
    stream.write = [](const clap_ostream_t* s, const void* buffer, std::uint64_t size) -> std::int64_t
    {
        auto* self = static_cast<MemoryOStream*>(s->ctx);
        ++self->calls;
        if (self->data.size() >= self->failAfter)
            return -1;
        const auto n = std::min({size, self->chunk, self->failAfter - self->data.size()});
        const auto* bytes = static_cast<const char*>(buffer);
        self->data.insert(self->data.end(), bytes, bytes + n);
        return static_cast<std::int64_t>(n);
    };
}

MemoryIStream::MemoryIStream(std::vector<char> bytes, std::uint64_t chunkBytes, std::uint64_t failAfterBytes)
    : data(std::move(bytes))
    , chunk(chunkBytes)
    , failAfter(failAfterBytes)
{
    stream.ctx = this;
    // Returns 0 at the end of the data and -1 once position reaches failAfter; each call copies at
    // most chunk bytes.
    stream.read = [](const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t
    {
        auto* self = static_cast<MemoryIStream*>(s->ctx);
        ++self->calls;
        if (self->position >= self->failAfter)
            return -1;
        const auto n =
            std::min({size, self->chunk, self->data.size() - self->position, self->failAfter - self->position});
        std::memcpy(buffer, self->data.data() + self->position, n);
        self->position += n;
        return static_cast<std::int64_t>(n);
    };
}

// --------------------------------------------------------------------------------------------------------------------

PluginInstance::PluginInstance(const ModuleLoader& module, const TestHost& host, const char* id)
{
    // plugin stays null when the module failed to load or the factory refuses the id.
    if (module.isLoaded())
        plugin = module.getFactory()->create_plugin(module.getFactory(), host.get(), id);
}

PluginInstance::~PluginInstance()
{
    destroy();
}

// Safe to call repeatedly: the destroyed flag and the null reset ensure plugin->destroy runs at
// most once, including from the destructor.
void PluginInstance::destroy()
{
    if (plugin != nullptr && !destroyed)
        plugin->destroy(plugin);
    destroyed = true;
    plugin = nullptr;
}

bool PluginInstance::start(double sampleRate, std::uint32_t maxFrames)
{
    // Short-circuits at the first failing step (init, then activate with a minimum of 1 frame and
    // a maximum of maxFrames, then start_processing), and nothing that already succeeded is
    // undone.
    return plugin != nullptr && plugin->init(plugin) && plugin->activate(plugin, sampleRate, 1, maxFrames) &&
           plugin->start_processing(plugin);
}

clap_process_status PluginInstance::process(std::uint32_t frames, const InputEvents& in, std::uint32_t channels,
                                            OutputEvents* out, const clap_event_transport_t* transport)
{
    // Allocation-free once the output has this shape, so the call can sit inside a ScopedRealtimeCheck.
    if (output.size() != channels || (channels > 0 && output[0].size() != frames))
        output.assign(channels, std::vector<float>(frames));

    // A fixed-size array avoids heap allocation; channels beyond kMaxChannels are not handed to
    // the plug-in, because channel_count is clamped to match.
    std::array<float*, kMaxChannels> pointers{};
    for (std::size_t ch = 0; ch < output.size() && ch < kMaxChannels; ++ch)
    {
        std::fill(output[ch].begin(), output[ch].end(), 1234.0f); // garbage the plug-in must overwrite
        pointers[ch] = output[ch].data();
    }

    clap_audio_buffer_t buffer{};
    buffer.data32 = pointers.data();
    buffer.channel_count = std::min<std::uint32_t>(channels, kMaxChannels);

    // Used when the caller passes no output list, so the plug-in always has somewhere to push
    // events.
    OutputEvents discard;
    clap_process_t data{};
    // steadyTime advances by frames after each call, so 256-frame blocks report 0, 256, 512 and so
    // on.
    data.steady_time = steadyTime;
    data.frames_count = frames;
    data.transport = transport;
    data.audio_outputs = &buffer;
    // One output port and no audio inputs are presented.
    data.audio_outputs_count = 1;
    data.in_events = in.get();
    data.out_events = (out != nullptr ? out : &discard)->get();
    steadyTime += frames;
    return plugin->process(plugin, &data);
}

clap_id PluginInstance::paramId(const std::string& name) const
{
    const auto* p = params();
    // Linear search by display name; the first match wins, and CLAP_INVALID_ID comes back when
    // there is no params table or no match.
    for (std::uint32_t i = 0; p != nullptr && i < p->count(plugin); ++i)
    {
        clap_param_info_t info{};
        if (p->get_info(plugin, i, &info) && name == info.name)
            return info.id;
    }
    return CLAP_INVALID_ID;
}

std::string PluginInstance::valueText(clap_id id, double value) const
{
    char text[256] = {};
    // The plug-in gets a 256-byte buffer; a false return from value_to_text yields the placeholder
    // text.
    return params()->value_to_text(plugin, id, value, text, sizeof(text)) ? text : "<refused>";
}

std::vector<char> PluginInstance::saveState() const
{
    MemoryOStream stream;
    // A failed save returns an empty vector, which looks the same as a successful save that wrote
    // nothing.
    return state()->save(plugin, stream.get()) ? stream.data : std::vector<char>{};
}

bool PluginInstance::loadState(const std::vector<char>& bytes) const
{
    // The stream receives its own copy of bytes, because its constructor takes the vector by
    // value.
    MemoryIStream stream(bytes);
    return state()->load(plugin, stream.get());
}
} // namespace kav41claptest
