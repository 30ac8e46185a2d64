// The ABI declarations must match the published C layout on x86-64 exactly: a host compiled against the published
// headers reads our structs at these sizes and offsets.

#include "plugin/clap/ClapAbi.h"

#include <gtest/gtest.h>

#include <cstddef>

// The numbers below assume 8-byte pointers; on any other pointer width the build stops here
// instead of checking wrong sizes.
static_assert(sizeof(void*) == 8, "the layouts below are those of x86-64");
// Every check in this file except the test below runs at compile time, so a field that is added,
// removed, resized or reordered breaks the build.
static_assert(sizeof(clap_event_header_t) == 16);
static_assert(sizeof(clap_event_note_t) == 40);
static_assert(sizeof(clap_event_param_value_t) == 56);
static_assert(sizeof(clap_event_transport_t) == 104);
static_assert(sizeof(clap_event_midi_t) == 24);
static_assert(sizeof(clap_audio_buffer_t) == 32);
static_assert(sizeof(clap_process_t) == 64);
static_assert(sizeof(clap_plugin_descriptor_t) == 88);
static_assert(sizeof(clap_host_t) == 88);
static_assert(sizeof(clap_plugin_t) == 96);
static_assert(sizeof(clap_audio_port_info_t) == 288);
static_assert(sizeof(clap_note_port_info_t) == 268);
static_assert(sizeof(clap_param_info_t) == 1320);
static_assert(sizeof(clap_window_t) == 16);
static_assert(sizeof(clap_gui_resize_hints_t) == 12);
static_assert(sizeof(clap_plugin_entry_t) == 40);

// Offsets where padding decides the layout.
static_assert(offsetof(clap_event_note_t, velocity) == 32);
static_assert(offsetof(clap_event_param_value_t, cookie) == 24);
static_assert(offsetof(clap_event_param_value_t, value) == 48);
static_assert(offsetof(clap_event_transport_t, song_pos_beats) == 24);
static_assert(offsetof(clap_event_transport_t, tsig_num) == 100);
// Byte data needs no alignment, so it packs right at 18, while the struct's size still rounds up
// to 24.
static_assert(offsetof(clap_event_midi_t, data) == 18);
static_assert(offsetof(clap_process_t, transport) == 16);
static_assert(offsetof(clap_process_t, audio_inputs_count) == 40);
static_assert(offsetof(clap_host_t, host_data) == 16);
static_assert(offsetof(clap_plugin_t, init) == 16);
// The pointer field lands on an 8-byte boundary after the fixed-size name and counts.
static_assert(offsetof(clap_audio_port_info_t, port_type) == 272);
static_assert(offsetof(clap_param_info_t, cookie) == 8);
// Sits after both fixed-size text arrays; a wrong array length would move this and every later
// field.
static_assert(offsetof(clap_param_info_t, min_value) == 1296);
static_assert(offsetof(clap_window_t, x11) == 8);
static_assert(offsetof(clap_gui_resize_hints_t, aspect_ratio_width) == 4);

// Values a host and the module must agree on.
static_assert(CLAP_EVENT_NOTE_ON == 0 && CLAP_EVENT_NOTE_OFF == 1 && CLAP_EVENT_PARAM_VALUE == 5);
static_assert(CLAP_EVENT_PARAM_GESTURE_BEGIN == 7 && CLAP_EVENT_TRANSPORT == 9 && CLAP_EVENT_MIDI == 10);
// Flags are single bits: 1, 32 and 65536 are bits 0, 5 and 16, which a host tests by masking.
static_assert(CLAP_PARAM_IS_STEPPED == 1 && CLAP_PARAM_IS_AUTOMATABLE == 32 && CLAP_PARAM_IS_ENUM == 65536);
static_assert(CLAP_NOTE_DIALECT_CLAP == 1 && CLAP_NOTE_DIALECT_MIDI == 2);
static_assert(CLAP_PROCESS_ERROR == 0 && CLAP_PROCESS_CONTINUE == 1 && CLAP_PROCESS_SLEEP == 4);
static_assert(CLAP_POSIX_FD_READ == 1 && CLAP_POSIX_FD_WRITE == 2 && CLAP_POSIX_FD_ERROR == 4);
static_assert(CLAP_TRANSPORT_HAS_TEMPO == 1 && CLAP_TRANSPORT_IS_PLAYING == 16);

TEST(ClapAbi, VersionIsOneX)
{
    // Only the major version is pinned, so any 1.x release passes.
    EXPECT_EQ(CLAP_VERSION.major, 1u);
    // The invalid id is the all-ones 32-bit value, which no real parameter or port may use.
    EXPECT_EQ(CLAP_INVALID_ID, 0xffffffffu);
}
