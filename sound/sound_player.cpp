// veltarin-sound: plays the game's sounds through the desktop's sound server (PulseAudio, or
// PipeWire's PulseAudio service) by libcanberra. A window starts it once it has shown and writes it
// one line a sound; the sound libraries (libpulse and the decoders behind it) are then loaded in
// this small process and never in the window's, whose start-up and memory stay those of a window.
//
//   veltarin-sound APPLICATION-NAME APPLICATION-ID
//
// Its first line on standard output is "ready"; "off REASON" when a sound server is reached but
// the desktop's own switch for event sounds is off; or "unavailable REASON" when no sound server
// can be reached (it then exits). Then it reads lines on standard input:
//   play PATH   stops the sound that plays, and plays the sound file PATH, unless the desktop's
//               switch for event sounds is off
//   stop        stops the sound that plays
// and ends at the end of its input, so it never outlives the window that started it.
#include <canberra.h>
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Every sound is played under this one id, so that a new one cuts the last short.
constexpr std::uint32_t SoundId = 1;

// The desktop's own switch for event sounds: GNOME's key event-sounds of org.gnome.desktop.sound,
// read through GSettings when that schema is installed (on any other desktop, or without it:
// on). Asked before each sound, not once at the start.
class DesktopSwitch {
public:
    DesktopSwitch() {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (source == nullptr) {
            return; // no schema installed at all
        }
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, Schema, TRUE);
        if (schema == nullptr) {
            return;
        }
        if (g_settings_schema_has_key(schema, Key)) {
            GSettingsSchemaKey* key = g_settings_schema_get_key(schema, Key);
            if (g_variant_type_equal(g_settings_schema_key_get_value_type(key),
                                     G_VARIANT_TYPE_BOOLEAN)) {
                m_settings = g_settings_new_full(schema, nullptr, nullptr);
            }
            g_settings_schema_key_unref(key);
        }
        g_settings_schema_unref(schema);
    }
    DesktopSwitch(const DesktopSwitch&) = delete;
    DesktopSwitch& operator=(const DesktopSwitch&) = delete;
    ~DesktopSwitch() {
        if (m_settings != nullptr) {
            g_object_unref(m_settings);
        }
    }

    bool on() const { return m_settings == nullptr || g_settings_get_boolean(m_settings, Key); }

private:
    static constexpr const char* Schema = "org.gnome.desktop.sound";
    static constexpr const char* Key = "event-sounds";
    GSettings* m_settings = nullptr;
};

int openContext(ca_context*& context, const char* name, const char* id) {
    int result = ca_context_create(&context);
    if (result != CA_SUCCESS) {
        return result;
    }
    // The sound server only: without one the game is silent, never loud on a raw device.
    result = ca_context_set_driver(context, "pulse");
    if (result == CA_SUCCESS) {
        result =
            ca_context_change_props(context, CA_PROP_APPLICATION_NAME, name, CA_PROP_APPLICATION_ID,
                                    id, CA_PROP_APPLICATION_ICON_NAME, id, nullptr);
    }
    if (result == CA_SUCCESS) {
        result = ca_context_open(context);
    }
    return result;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("usage: veltarin-sound APPLICATION-NAME APPLICATION-ID\n", stderr);
        return 2;
    }
    ca_context* context = nullptr;
    const int opened = openContext(context, argv[1], argv[2]);
    if (opened != CA_SUCCESS) {
        std::printf("unavailable %s\n", ca_strerror(opened));
        std::fflush(stdout);
        if (context != nullptr) {
            ca_context_destroy(context);
        }
        return 0;
    }
    const DesktopSwitch desktop;
    std::puts(desktop.on() ? "ready" : "off the desktop's event sounds are switched off");
    std::fflush(stdout);

    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        ca_context_cancel(context, SoundId);
        constexpr std::string_view Play = "play ";
        if (line.compare(0, Play.size(), Play) == 0 && desktop.on()) {
            // A sound the server refuses (a file gone, a server gone) is silence, as the window
            // asks.
            ca_context_play(context, SoundId, CA_PROP_MEDIA_FILENAME, line.c_str() + Play.size(),
                            CA_PROP_MEDIA_ROLE, "event", nullptr);
        }
    }
    ca_context_destroy(context);
    return 0;
}
