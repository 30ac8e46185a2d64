/*
 * Declares, in C layout, the types, constants and function tables needed to talk to a CLAP host:
 * the version, event headers and payloads, the process call, the host and plug-in objects with
 * their factory and entry point, and the extensions for ports, parameters, state, latency, GUI,
 * timers, file descriptors and thread checks. The host fills clap_process_t with buffers and an
 * input event list, which the plug-in reads by index through size and get, and it pushes outgoing
 * events with try_push. Every callable is a plain function pointer that takes back the struct it
 * lives in, so a table reached through get_extension or get_factory carries its own context. Only
 * constants and layouts are declared here, with no state and no code.
 */
#pragma once

// Our own declarations of the parts of the CLAP 1.x plug-in ABI that this module speaks. Every struct mirrors the
// C layout of the published ABI member for member (plain C types, default alignment), so a host built against the
// published ABI and this module agree on every offset; ClapAbiTest checks the sizes of the structs.

#include <cstddef>
#include <cstdint>

// C language linkage gives the function pointer members C function types, as a C host expects; the
// using and constexpr lines add no symbols.
extern "C"
{
    using clap_id = std::uint32_t;
    using clap_beattime = std::int64_t;
    using clap_sectime = std::int64_t;
    using clap_process_status = std::int32_t;

    // UINT32_MAX, 4294967295, marks an id that names nothing.
    constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;
    // Info structs hold names in fixed inline char arrays of these sizes, so a string written
    // there must fit together with its terminator.
    constexpr std::size_t CLAP_NAME_SIZE = 256;
    constexpr std::size_t CLAP_PATH_SIZE = 1024;
    // Beat and second positions are 64-bit fixed point with 31 fraction bits: 1.5 beats is 1.5 x
    // 2^31 = 3221225472.
    constexpr std::int64_t CLAP_BEATTIME_FACTOR = 1LL << 31;
    constexpr std::int64_t CLAP_SECTIME_FACTOR = 1LL << 31;

    struct clap_version_t
    {
        std::uint32_t major, minor, revision;
    };

    // The version these declarations state, 1.2.0, for filling clap_version_t fields.
    constexpr clap_version_t CLAP_VERSION{1, 2, 0};

    // ---------------------------------------------------------------------------------------------------------------
    // Events
    constexpr std::uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

    // Event type codes in the core space 0, stored in the 16-bit header.type.
    enum : std::uint16_t
    {
        CLAP_EVENT_NOTE_ON = 0,
        CLAP_EVENT_NOTE_OFF = 1,
        CLAP_EVENT_NOTE_CHOKE = 2,
        CLAP_EVENT_NOTE_END = 3,
        CLAP_EVENT_NOTE_EXPRESSION = 4,
        CLAP_EVENT_PARAM_VALUE = 5,
        CLAP_EVENT_PARAM_MOD = 6,
        CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
        CLAP_EVENT_PARAM_GESTURE_END = 8,
        CLAP_EVENT_TRANSPORT = 9,
        CLAP_EVENT_MIDI = 10,
        CLAP_EVENT_MIDI_SYSEX = 11,
        CLAP_EVENT_MIDI2 = 12,
    };

    enum : std::uint32_t
    {
        // Bits for header.flags that combine: a live event not to be recorded has flags 3.
        CLAP_EVENT_IS_LIVE = 1 << 0,
        CLAP_EVENT_DONT_RECORD = 1 << 1,
    };

    // The common prefix of every event, 4+4+2+2+4 = 16 bytes with no padding; the payload struct
    // is chosen by space_id and type, and size gives the length of the whole event.
    struct clap_event_header_t
    {
        std::uint32_t size; // of the whole event, header included
        std::uint32_t time; // sample offset within the block
        std::uint16_t space_id;
        std::uint16_t type;
        std::uint32_t flags;
    };

    // After the header, the int32 and three int16 fields end at offset 26, so where double is
    // 8-byte aligned, velocity starts at 32 and the struct is 40 bytes.
    struct clap_event_note_t
    {
        clap_event_header_t header;
        std::int32_t note_id;
        std::int16_t port_index;
        std::int16_t channel;
        std::int16_t key;
        double velocity;
    };

    // On a 64-bit target, cookie sits at offset 24, after 4 bytes of padding behind param_id.
    struct clap_event_param_value_t
    {
        clap_event_header_t header;
        clap_id param_id;
        void* cookie;
        std::int32_t note_id;
        std::int16_t port_index;
        std::int16_t channel;
        std::int16_t key;
        double value;
    };

    struct clap_event_param_gesture_t
    {
        clap_event_header_t header;
        clap_id param_id;
    };

    enum : std::uint32_t
    {
        CLAP_TRANSPORT_HAS_TEMPO = 1 << 0,
        CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1 << 1,
        CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1 << 2,
        CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1 << 3,
        CLAP_TRANSPORT_IS_PLAYING = 1 << 4,
        CLAP_TRANSPORT_IS_RECORDING = 1 << 5,
        CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1 << 6,
        CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1 << 7,
    };

    // Positions use the fixed-point factors above; flags tell which groups of fields are valid.
    struct clap_event_transport_t
    {
        clap_event_header_t header;
        std::uint32_t flags;
        clap_beattime song_pos_beats;
        clap_sectime song_pos_seconds;
        double tempo;
        double tempo_inc;
        clap_beattime loop_start_beats;
        clap_beattime loop_end_beats;
        clap_sectime loop_start_seconds;
        clap_sectime loop_end_seconds;
        clap_beattime bar_start;
        std::int32_t bar_number;
        std::uint16_t tsig_num;
        std::uint16_t tsig_denom;
    };

    // Raw three-byte MIDI message: after the 16-byte header and the 2-byte port index, the data
    // ends at byte 21 and the struct pads to 24 for its 4-byte alignment.
    struct clap_event_midi_t
    {
        clap_event_header_t header;
        std::uint16_t port_index;
        std::uint8_t data[3];
    };

    // Read-only event list: size gives the count and get returns the header at an index, each
    // called with the list itself so ctx can reach its owner's data.
    struct clap_input_events_t
    {
        void* ctx;
        std::uint32_t (*size)(const clap_input_events_t* list);
        const clap_event_header_t* (*get)(const clap_input_events_t* list, std::uint32_t index);
    };

    // Output list: try_push returns whether the list took the event.
    struct clap_output_events_t
    {
        void* ctx;
        bool (*try_push)(const clap_output_events_t* list, const clap_event_header_t* event);
    };

    // ---------------------------------------------------------------------------------------------------------------
    // Processing
    enum : clap_process_status
    {
        // Return values of process, typed as the 32-bit clap_process_status.
        CLAP_PROCESS_ERROR = 0,
        CLAP_PROCESS_CONTINUE = 1,
        CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
        CLAP_PROCESS_TAIL = 3,
        CLAP_PROCESS_SLEEP = 4,
    };

    // One channel-pointer array per sample size, each indexed by channel below channel_count.
    struct clap_audio_buffer_t
    {
        float** data32;
        double** data64;
        std::uint32_t channel_count;
        std::uint32_t latency;
        std::uint64_t constant_mask;
    };

    // Everything one process call sees: the frame count, the transport, arrays of input and output
    // ports with their counts, and both event lists.
    struct clap_process_t
    {
        std::int64_t steady_time;
        std::uint32_t frames_count;
        const clap_event_transport_t* transport;
        const clap_audio_buffer_t* audio_inputs;
        clap_audio_buffer_t* audio_outputs;
        std::uint32_t audio_inputs_count;
        std::uint32_t audio_outputs_count;
        const clap_input_events_t* in_events;
        const clap_output_events_t* out_events;
    };

    // ---------------------------------------------------------------------------------------------------------------
    // Host, plug-in, factory, entry
    struct clap_host_t
    {
        // Identity strings and callbacks of the host; get_extension returns a table such as
        // clap_host_params_t, looked up by its id string.
        clap_version_t clap_version;
        void* host_data;
        const char* name;
        const char* vendor;
        const char* url;
        const char* version;
        const void* (*get_extension)(const clap_host_t* host, const char* extension_id);
        void (*request_restart)(const clap_host_t* host);
        void (*request_process)(const clap_host_t* host);
        void (*request_callback)(const clap_host_t* host);
    };

    // Static description of one plug-in: after clap_version every field is a C string pointer, and
    // features is a pointer array.
    struct clap_plugin_descriptor_t
    {
        clap_version_t clap_version;
        const char* id;
        const char* name;
        const char* vendor;
        const char* url;
        const char* manual_url;
        const char* support_url;
        const char* version;
        const char* description;
        const char* const* features; // null-terminated
    };

    // The object the host calls through; each function takes this struct back, so plugin_data can
    // lead to the instance.
    struct clap_plugin_t
    {
        const clap_plugin_descriptor_t* desc;
        void* plugin_data;
        bool (*init)(const clap_plugin_t* plugin);
        void (*destroy)(const clap_plugin_t* plugin);
        bool (*activate)(const clap_plugin_t* plugin, double sample_rate, std::uint32_t min_frames_count,
                         std::uint32_t max_frames_count);
        void (*deactivate)(const clap_plugin_t* plugin);
        bool (*start_processing)(const clap_plugin_t* plugin);
        void (*stop_processing)(const clap_plugin_t* plugin);
        void (*reset)(const clap_plugin_t* plugin);
        clap_process_status (*process)(const clap_plugin_t* plugin, const clap_process_t* process);
        const void* (*get_extension)(const clap_plugin_t* plugin, const char* id);
        void (*on_main_thread)(const clap_plugin_t* plugin);
    };

    // The id a host passes to get_factory to receive a clap_plugin_factory_t.
    constexpr const char* CLAP_PLUGIN_FACTORY_ID = "clap.plugin-factory";

    // Descriptors are indexed from 0 to get_plugin_count() - 1, and create_plugin makes an
    // instance by descriptor id for the given host.
    struct clap_plugin_factory_t
    {
        std::uint32_t (*get_plugin_count)(const clap_plugin_factory_t* factory);
        const clap_plugin_descriptor_t* (*get_plugin_descriptor)(const clap_plugin_factory_t* factory,
                                                                 std::uint32_t index);
        const clap_plugin_t* (*create_plugin)(const clap_plugin_factory_t* factory, const clap_host_t* host,
                                              const char* plugin_id);
    };

    // Entry point table: init receives the plug-in's path, get_factory looks up a factory by id,
    // and deinit pairs with init.
    struct clap_plugin_entry_t
    {
        clap_version_t clap_version;
        bool (*init)(const char* plugin_path);
        void (*deinit)();
        const void* (*get_factory)(const char* factory_id);
    };

    // ---------------------------------------------------------------------------------------------------------------
    // Extensions
    constexpr const char* CLAP_EXT_AUDIO_PORTS = "clap.audio-ports";
    // Strings for clap_audio_port_info_t.port_type.
    constexpr const char* CLAP_PORT_MONO = "mono";
    constexpr const char* CLAP_PORT_STEREO = "stereo";

    enum : std::uint32_t
    {
        // Bits for clap_audio_port_info_t.flags.
        CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
        CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
        CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
        CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
    };

    // id 4 + name 256 + flags 4 + channel_count 4 = 268 bytes; on a 64-bit target port_type starts
    // at 272, and in_place_pair ends at 284, padded to 288.
    struct clap_audio_port_info_t
    {
        clap_id id;
        char name[CLAP_NAME_SIZE];
        std::uint32_t flags;
        std::uint32_t channel_count;
        const char* port_type;
        clap_id in_place_pair;
    };

    struct clap_plugin_audio_ports_t
    {
        // Both port tables split inputs and outputs by is_input; get fills the caller's info
        // struct for one index and returns whether it did.
        std::uint32_t (*count)(const clap_plugin_t* plugin, bool is_input);
        bool (*get)(const clap_plugin_t* plugin, std::uint32_t index, bool is_input, clap_audio_port_info_t* info);
    };

    constexpr const char* CLAP_EXT_NOTE_PORTS = "clap.note-ports";

    enum : std::uint32_t
    {
        // supported_dialects is a bitwise OR of these bits: CLAP and MIDI together give 3.
        CLAP_NOTE_DIALECT_CLAP = 1 << 0,
        CLAP_NOTE_DIALECT_MIDI = 1 << 1,
        CLAP_NOTE_DIALECT_MIDI_MPE = 1 << 2,
        CLAP_NOTE_DIALECT_MIDI2 = 1 << 3,
    };

    struct clap_note_port_info_t
    {
        clap_id id;
        std::uint32_t supported_dialects;
        std::uint32_t preferred_dialect;
        char name[CLAP_NAME_SIZE];
    };

    struct clap_plugin_note_ports_t
    {
        std::uint32_t (*count)(const clap_plugin_t* plugin, bool is_input);
        bool (*get)(const clap_plugin_t* plugin, std::uint32_t index, bool is_input, clap_note_port_info_t* info);
    };

    constexpr const char* CLAP_EXT_PARAMS = "clap.params";

    enum : std::uint32_t
    {
        // Parameter flags combine: stepped and automatable give 1 | 32 = 33, and
        // CLAP_PARAM_IS_ENUM alone is 65536.
        CLAP_PARAM_IS_STEPPED = 1 << 0,
        CLAP_PARAM_IS_PERIODIC = 1 << 1,
        CLAP_PARAM_IS_HIDDEN = 1 << 2,
        CLAP_PARAM_IS_READONLY = 1 << 3,
        CLAP_PARAM_IS_BYPASS = 1 << 4,
        CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
        CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1 << 6,
        CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1 << 7,
        CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1 << 8,
        CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1 << 9,
        CLAP_PARAM_IS_MODULATABLE = 1 << 10,
        CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1 << 11,
        CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1 << 12,
        CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1 << 13,
        CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1 << 14,
        CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
        CLAP_PARAM_IS_ENUM = 1 << 16,
    };

    // On a 64-bit target, id and flags take 8 bytes, cookie 8, and name and module 1280, reaching
    // 1296; three doubles end the struct at 1320 bytes.
    struct clap_param_info_t
    {
        clap_id id;
        std::uint32_t flags;
        void* cookie;
        char name[CLAP_NAME_SIZE];
        char module[CLAP_PATH_SIZE];
        double min_value;
        double max_value;
        double default_value;
    };

    // get_info walks parameters by index while the other calls address them by id; value_to_text
    // writes into a caller buffer of out_buffer_capacity bytes.
    struct clap_plugin_params_t
    {
        std::uint32_t (*count)(const clap_plugin_t* plugin);
        bool (*get_info)(const clap_plugin_t* plugin, std::uint32_t param_index, clap_param_info_t* param_info);
        bool (*get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
        bool (*value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                              std::uint32_t out_buffer_capacity);
        bool (*text_to_value)(const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                              double* out_value);
        // flush handles parameter events outside process, with both an input and an output list.
        void (*flush)(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
    };

    enum : std::uint32_t
    {
        // Bits for the flags argument of clap_host_params_t.rescan.
        CLAP_PARAM_RESCAN_VALUES = 1 << 0,
        CLAP_PARAM_RESCAN_TEXT = 1 << 1,
        CLAP_PARAM_RESCAN_INFO = 1 << 2,
        CLAP_PARAM_RESCAN_ALL = 1 << 3,
    };

    struct clap_host_params_t
    {
        void (*rescan)(const clap_host_t* host, std::uint32_t flags);
        void (*clear)(const clap_host_t* host, clap_id param_id, std::uint32_t flags);
        void (*request_flush)(const clap_host_t* host);
    };

    constexpr const char* CLAP_EXT_STATE = "clap.state";

    // A read may return fewer bytes than asked, so a loader reads again until it has its bytes or
    // gets 0 or -1.
    struct clap_istream_t
    {
        void* ctx;
        // Returns the number of bytes read, 0 at the end of the stream, -1 on error.
        std::int64_t (*read)(const clap_istream_t* stream, void* buffer, std::uint64_t size);
    };

    struct clap_ostream_t
    {
        void* ctx;
        // Returns the number of bytes written, -1 on error.
        std::int64_t (*write)(const clap_ostream_t* stream, const void* buffer, std::uint64_t size);
    };

    struct clap_plugin_state_t
    {
        bool (*save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
        bool (*load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
    };

    struct clap_host_state_t
    {
        void (*mark_dirty)(const clap_host_t* host);
    };

    constexpr const char* CLAP_EXT_LATENCY = "clap.latency";

    struct clap_plugin_latency_t
    {
        std::uint32_t (*get)(const clap_plugin_t* plugin);
    };

    constexpr const char* CLAP_EXT_GUI = "clap.gui";
    constexpr const char* CLAP_WINDOW_API_X11 = "x11";

    // api names the union member that holds the handle; x11 is the only api string declared here,
    // and for it the handle is an unsigned long.
    struct clap_window_t
    {
        const char* api;
        union
        {
            void* cocoa;
            unsigned long x11;
            void* win32;
            void* ptr;
        };
    };

    struct clap_gui_resize_hints_t
    {
        bool can_resize_horizontally;
        bool can_resize_vertically;
        bool preserve_aspect_ratio;
        std::uint32_t aspect_ratio_width;
        std::uint32_t aspect_ratio_height;
    };

    // Size and hint queries fill caller pointers and return whether they did; set_parent and
    // set_transient take a window described by clap_window_t.
    struct clap_plugin_gui_t
    {
        bool (*is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
        bool (*get_preferred_api)(const clap_plugin_t* plugin, const char** api, bool* is_floating);
        bool (*create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
        void (*destroy)(const clap_plugin_t* plugin);
        bool (*set_scale)(const clap_plugin_t* plugin, double scale);
        bool (*get_size)(const clap_plugin_t* plugin, std::uint32_t* width, std::uint32_t* height);
        bool (*can_resize)(const clap_plugin_t* plugin);
        bool (*get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
        bool (*adjust_size)(const clap_plugin_t* plugin, std::uint32_t* width, std::uint32_t* height);
        bool (*set_size)(const clap_plugin_t* plugin, std::uint32_t width, std::uint32_t height);
        bool (*set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
        bool (*set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
        void (*suggest_title)(const clap_plugin_t* plugin, const char* title);
        bool (*show)(const clap_plugin_t* plugin);
        bool (*hide)(const clap_plugin_t* plugin);
    };

    struct clap_host_gui_t
    {
        void (*resize_hints_changed)(const clap_host_t* host);
        bool (*request_resize)(const clap_host_t* host, std::uint32_t width, std::uint32_t height);
        bool (*request_show)(const clap_host_t* host);
        bool (*request_hide)(const clap_host_t* host);
        void (*closed)(const clap_host_t* host, bool was_destroyed);
    };

    constexpr const char* CLAP_EXT_TIMER_SUPPORT = "clap.timer-support";

    struct clap_plugin_timer_support_t
    {
        // Called with an id the host handed out through register_timer.
        void (*on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
    };

    struct clap_host_timer_support_t
    {
        // register_timer writes the new id into *timer_id; period_ms is in milliseconds.
        bool (*register_timer)(const clap_host_t* host, std::uint32_t period_ms, clap_id* timer_id);
        bool (*unregister_timer)(const clap_host_t* host, clap_id timer_id);
    };

    constexpr const char* CLAP_EXT_POSIX_FD_SUPPORT = "clap.posix-fd-support";

    enum : std::uint32_t
    {
        // Bits for register_fd, modify_fd and on_fd that combine: read and write give 3.
        CLAP_POSIX_FD_READ = 1 << 0,
        CLAP_POSIX_FD_WRITE = 1 << 1,
        CLAP_POSIX_FD_ERROR = 1 << 2,
    };

    struct clap_plugin_posix_fd_support_t
    {
        void (*on_fd)(const clap_plugin_t* plugin, int fd, std::uint32_t flags);
    };

    struct clap_host_posix_fd_support_t
    {
        bool (*register_fd)(const clap_host_t* host, int fd, std::uint32_t flags);
        bool (*modify_fd)(const clap_host_t* host, int fd, std::uint32_t flags);
        bool (*unregister_fd)(const clap_host_t* host, int fd);
    };

    constexpr const char* CLAP_EXT_THREAD_CHECK = "clap.thread-check";

    struct clap_host_thread_check_t
    {
        // Lets the plug-in ask which thread it is running on.
        bool (*is_main_thread)(const clap_host_t* host);
        bool (*is_audio_thread)(const clap_host_t* host);
    };

    // Strings for a descriptor's features array.
    constexpr const char* CLAP_PLUGIN_FEATURE_INSTRUMENT = "instrument";
    constexpr const char* CLAP_PLUGIN_FEATURE_SYNTHESIZER = "synthesizer";
    constexpr const char* CLAP_PLUGIN_FEATURE_STEREO = "stereo";
}
