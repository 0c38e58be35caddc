# Package lists shared by run.sh and test.sh (sourced), for the Debian
# release this machine runs: 12 (bookworm), 13 (trixie) or testing, whose
# os-release names no version.
DEBIAN_RELEASE=$(. /etc/os-release && echo "${VERSION_ID:-testing}")
# The desktop's sound server on that release, which the test kit's private
# one is too: PulseAudio on Debian 12; PipeWire with its PulseAudio server
# (pipewire-pulse) and WirePlumber on Debian 13 and testing. The player reaches either
# through GStreamer's pulsesink.
if [ "$DEBIAN_RELEASE" = 12 ]; then
    SOUND_SERVER=pulseaudio
    SOUND_PACKAGES=(pulseaudio)
else
    SOUND_SERVER=pipewire
    SOUND_PACKAGES=(pipewire pipewire-pulse wireplumber)
fi
# The format and lint checks' version, the same on every release: a newer
# formatter lays code out differently, a newer linter checks more. 22 is one
# every tested release has: Debian 12 in its security suite (the compiler
# its browsers are built with), 13 through a point release, and testing.
CLANG_TOOLS_VERSION=22
# Building the player.
BUILD_PACKAGES=(g++ make cmake pkg-config libwxgtk-media3.2-dev libgstreamer1.0-dev
    libgstreamer-plugins-base1.0-dev libgtk-3-dev)
# Playing: GStreamer behind the toolkit's media control, with decoders for
# Ogg/Vorbis/Opus, FLAC, WAV, MP3, MP4/H.264/AAC and WebM, and sound through
# PulseAudio (the window paints the pictures itself). The Debian package
# depends on the same set.
PLAY_PACKAGES=(gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
    gstreamer1.0-pulseaudio)
# And what the Debian package recommends, for MPEG-TS and -PS, AV1, FLV and
# Windows Media: ./run.sh installs the same set as apt does by default.
RECOMMENDED_PLAY_PACKAGES=(gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly)
# The test kit (testkit/), which the tests and the bench share: GoogleTest, a
# private X server and sound server (with pactl and parec), a window manager
# (Xfwm4, with a session bus for its settings, and xprop), the accessibility
# bus and its client library, gst-inspect-1.0, and gst-play-1.0 (an unconfined
# GStreamer player, for the confinement tests); for its Wayland sessions a
# headless compositor (sway) with Xwayland and xhost, grim for screenshots,
# and what its keyboard is built with (Wayland's client library and scanner,
# xkbcommon); and GNOME's compositor, mutter, for its GNOME session.
KIT_PACKAGES=(googletest libgtest-dev libx11-dev libxtst-dev xvfb xauth "${SOUND_PACKAGES[@]}"
    pulseaudio-utils gstreamer1.0-tools gstreamer1.0-plugins-base-apps xfwm4 dbus x11-utils
    at-spi2-core libatspi2.0-dev sway xwayland x11-xserver-utils grim libwayland-dev
    libxkbcommon-dev mutter)
# Debian testing's mutter (50) runs headless only: the kit casts its screen over
# PipeWire (GStreamer's PipeWire source), asks for it on the session bus
# (gdbus), and sets its scale with mutter's own gdctl.
if [ "$DEBIAN_RELEASE" = testing ]; then
    KIT_PACKAGES+=(gstreamer1.0-pipewire libglib2.0-bin)
fi
# Testing: the kit, valgrind,
# strace (which threads the player has when it confines itself), and the
# "bad" plugin set many desktops have; the sound server's client library, with which the
# attack plugin asks the sound server to load a module; and GDB, with which
# the kit shows where a test process that does not end is waiting.
TEST_PACKAGES=("${KIT_PACKAGES[@]}" valgrind strace gstreamer1.0-plugins-bad
    libpulse-dev gdb)
# Checking the source, the launcher files and the Debian package (CPack reads
# the libraries the program links with `file`).
CHECK_PACKAGES=(clang-format-$CLANG_TOOLS_VERSION clang-tidy-$CLANG_TOOLS_VERSION desktop-file-utils
    appstream dpkg-dev file lintian man-db)
# The fuzz targets (scripts/fuzz.sh): clang with libFuzzer and the
# sanitizers' runtimes, and LLVM's coverage tools, of the same version.
FUZZ_PACKAGES=(clang-$CLANG_TOOLS_VERSION libclang-rt-$CLANG_TOOLS_VERSION-dev
    llvm-$CLANG_TOOLS_VERSION)
# Only the test fixtures need these: x264 to make the H.264 files, and the
# release's ffmpeg for the installed package's format table
# (tests/package-check.sh).
FIXTURE_PACKAGES=(gstreamer1.0-plugins-ugly ffmpeg)
# The Windows program: MinGW-w64 (64-bit, POSIX threads) and zlib for it,
# what fetches and unpacks the toolkit's Debian source (dpkg-source), what
# makes its icon (rsvg-convert, icotool) and its installer (wixl), Wine's
# headers (the media engine's interfaces, which MinGW-w64 lacks), Wine to run
# it and its tests, and socat, which serves them the tap.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev xz-utils librsvg2-bin
    icoutils wixl libwine-dev wine wine64 socat iproute2)
