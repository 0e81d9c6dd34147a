// veltarin-sound: plays the game's sounds through the desktop's sound server (PulseAudio, or
// PipeWire's PulseAudio service) by libcanberra. A window starts it once it has shown and writes it
// one line a sound; the sound libraries (libpulse and the decoders behind it) are then loaded in
// this small process and never in the window's, whose start-up and memory stay those of a window.
//
//   veltarin-sound APPLICATION-NAME APPLICATION-ID
//
// Its first line on standard output is "ready", or "unavailable REASON" when no sound server can
// be reached (it then exits). Then it reads lines on standard input:
//   play PATH   stops the sound that plays, and plays the sound file PATH
//   stop        stops the sound that plays
// and ends at the end of its input, so it never outlives the window that started it.
#include <canberra.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Every sound is played under this one id, so that a new one cuts the last short.
constexpr std::uint32_t SoundId = 1;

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
    std::puts("ready");
    std::fflush(stdout);

    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        ca_context_cancel(context, SoundId);
        constexpr std::string_view Play = "play ";
        if (line.compare(0, Play.size(), Play) == 0) {
            // A sound the server refuses (the desktop's event sounds switched off, a file gone)
            // is silence, as the window asks.
            ca_context_play(context, SoundId, CA_PROP_MEDIA_FILENAME, line.c_str() + Play.size(),
                            CA_PROP_MEDIA_ROLE, "event", nullptr);
        }
    }
    ca_context_destroy(context);
    return 0;
}
