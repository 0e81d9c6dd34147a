# Shared by ./run and ./test: progress lines and the installation of missing Debian packages.

say() { printf '==> %s\n' "$*"; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

# Packages that building and testing need on a fresh Debian 12 machine.
VELTARIN_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libgl-dev          # Qt Widgets, Test, and Network for the tests' far ends; Qt's CMake files look for GL headers
    libbenchmark-dev                # bench/
    clang libclang-rt-14-dev        # the libFuzzer targets and their sanitizer replay
    fonts-dejavu-core               # a face with Cyrillic glyphs for the window's texts
    qt6-translations-l10n           # Qt's own texts in Russian (the edit menu), loaded at start-up
    desktop-file-utils appstream    # packaging/: validate the desktop entry and the metainfo
    dpkg-dev file                   # packaging/: the .deb's dependencies from its binaries
    groff-base man-db               # packaging/: check the man page
    lintian reuse                   # packaging/: the .deb as Debian judges it, every file's licence
    strace                          # tst_command_line: that --help binds and listens on nothing
    libcap2-bin                     # ./run: let the opponent bind port 1000 without root
    xvfb dbus-daemon dbus-bin       # tst_atspi: a display and a D-Bus session of its own
    at-spi2-core python3-pyatspi    # tst_atspi: the accessibility bus and a screen reader's view
    libavahi-client-dev libavahi-common-dev  # net/: announcing and finding hosts on the LAN
    avahi-daemon dbus avahi-utils   # tests/lan/: a responder and a system bus per namespace
    iproute2 util-linux             # tests/lan/: the namespaces, their veth pair, unshare
    libsqlite3-dev sqlite3          # store/: the record of games (SQLite); its tests read it back
    python3                         # sound/: tools/make-sounds.py synthesises the sounds
    libcanberra-dev libcanberra-pulse  # sound/: veltarin-sound plays them through the sound server
    libglib2.0-dev                  # sound/: veltarin-sound reads the desktop's event-sounds switch
    gsettings-desktop-schemas libglib2.0-bin  # tst_sound_server: that switch, set with gsettings
    pulseaudio pulseaudio-utils     # tst_sound_server: a sound server of its own, parec and pactl
    libxcb1-dev                     # bench_startup: the windows' MapNotify on the X server
)

missing_packages() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || printf '%s\n' "$p"
    done
}

ensure_packages() {
    local missing
    say "checking the $# Debian packages that building and testing need"
    mapfile -t missing < <(missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    command -v apt-get >/dev/null 2>&1 ||
        die "missing packages (${missing[*]}) and no apt-get to install them; install them by hand"
    [ "$(id -u)" -eq 0 ] ||
        die "missing packages (${missing[*]}); run as root to install them, or: sudo apt-get install ${missing[*]}"
    say "installing ${#missing[@]} missing packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    say "updating the package lists (apt-get update)"
    apt-get update -qq || die "apt-get update failed"
    say "running apt-get install (it can take minutes on a fresh machine)"
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
        die "apt-get install failed for: ${missing[*]}"
    say "packages installed"
}

jobs_count() { nproc 2>/dev/null || echo 2; }
