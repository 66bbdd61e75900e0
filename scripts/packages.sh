#!/usr/bin/env bash
# The one list of Debian packages Mirovan needs to build, run and test.
# Sourced by scripts/mirovan.sh; installs only what is missing.
set -euo pipefail

MIROVAN_BUILD_PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev libqt6opengl6-dev libgl-dev
    libasound2-dev libjack-jackd2-dev libsoxr-dev librubberband-dev
    libfftw3-dev
    libavahi-client-dev libsqlite3-dev
    # audio file info and the compressed audio file formats
    libflac-dev libvorbis-dev libogg-dev libmp3lame-dev libmpg123-dev
    libavformat-dev libavcodec-dev libavutil-dev
)

MIROVAN_RUN_PACKAGES=(
    xvfb xauth fonts-dejavu-core shared-mime-info
)

MIROVAN_TEST_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev
    # the loudness measurement is checked against libebur128; benchmarks
    # host x42's meters in their own process through lilv
    libebur128-dev liblilv-dev x42-plugins
    # the WAVE reading benchmark compares with libsndfile
    libsndfile1-dev
    python3 python3-numpy python3-scipy
    # MIDI byte streams the MIDI parser is checked against
    python3-mido
    sox ffmpeg flac lame vorbis-tools
    # FFTW's fftwf-wisdom writes the wisdom file fuzzer's seeds
    libfftw3-bin
    # libsndfile's tools read our WAVE files back and write bext/INFO fixtures
    sndfile-programs
    coreutils
    gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    iproute2
    jackd2
    # a desktop's sound server as Debian 12 ships it: PipeWire with its
    # session manager, its ALSA, JACK and PulseAudio faces, and its RTP
    # sender; the tests start their own on a private runtime folder
    pipewire pipewire-bin wireplumber pipewire-alsa pipewire-jack pipewire-pulse
    libspa-0.2-modules pulseaudio-utils
    # a Wayland session (headless weston, its X11 server, Qt's Wayland face)
    weston xwayland qt6-wayland
    # the service discovery and database tests' outside peers
    avahi-daemon avahi-utils dbus-daemon sqlite3
    # the sanitizer and fuzzer builds; llvm gives the sanitizers readable stacks
    clang libclang-rt-14-dev llvm
    # the source checks: formatting and the linter
    clang-format-14 clang-tidy-14
    # real X11 key presses for the shortcut recorder's key mapping
    xdotool
    # a test that hangs in an unattended run prints its threads' stacks
    gdb
    # the pitch detector's outside peer (aubiopitch)
    aubio-tools
    # the compressed formats' peers: mpg123 checks our MP3 files, mutagen
    # writes and reads the tags (Debian's python3)
    mpg123 python3-mutagen
)

# Installs every package of the given lists that dpkg does not already know.
mirovan_install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if ((${#missing[@]} == 0)); then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # Another install (an update running in the background) may hold the
    # package lock: wait for it rather than fail.
    local wait=(-o DPkg::Lock::Timeout=900)
    if fuser /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock >/dev/null 2>&1; then
        echo "Another package installation is running; waiting up to 15 minutes for it to finish."
    fi
    apt-get "${wait[@]}" update -qq
    apt-get "${wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}
