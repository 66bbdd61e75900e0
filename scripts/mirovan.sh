#!/usr/bin/env bash
# Sets Mirovan up on a Debian 12 machine (run as root):
#   scripts/mirovan.sh run    install what is missing, build, start Mirovan
#   scripts/mirovan.sh test   install what is missing, build, run every test
#
# The test command builds and tests in stages: the normal build, an
# AddressSanitizer + UndefinedBehaviorSanitizer build (clang) that also runs
# every libFuzzer entry for a short while, and a ThreadSanitizer build
# (clang) of the tests that drive threads (docs/FUZZING.md). Any failure or
# sanitizer report fails the command. MIROVAN_QUICK=1 skips the sanitizer
# stages for a quick local run; MIROVAN_STAGES picks stages by name
# (scripts/test/stages.sh). The compiler cache is set up by the build
# (cmake/BuildSpeed.cmake).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
source scripts/packages.sh

build_dir="${MIROVAN_BUILD_DIR:-$here/build}"
jobs="$(nproc)"

# configure_and_build FOLDER [cmake option ...] [-- target ...]
configure_and_build() {
    local folder="$1"
    shift
    local options=() targets=()
    while (($#)) && [[ "$1" != "--" ]]; do
        options+=("$1")
        shift
    done
    (($#)) && shift
    targets=("$@")
    cmake -S "$here" -B "$folder" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIROVAN_WERROR=ON "${options[@]}" &&
        cmake --build "$folder" --parallel "$jobs" ${targets[@]+--target "${targets[@]}"}
}

# Runs a command on the current display, or on a private virtual one when
# this machine has none (a server, CI); then it says so, since nothing
# shows on the screen, and how to stop the program.
on_a_display() {
    if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
        "$@"
    else
        # shellcheck disable=SC2016 # expanded by the inner shell, on the virtual display
        scripts/test/with_display.sh bash -c 'echo "Mirovan runs on the virtual display $DISPLAY (this machine has no display); press Ctrl+C to stop it."
exec "$@"' on_a_display "$@"
    fi
}

# Makes the program known to the desktop: the command on PATH, the menu
# entry and the document types, so set documents open in Mirovan. The
# prefix is /usr/local unless given; nothing when it is not writable.
install_desktop_entry() {
    local prefix="${1:-/usr/local}"
    [[ -w "$prefix" ]] || return 0
    mkdir -p "$prefix/bin" "$prefix/share/applications" "$prefix/share/mime/packages"
    ln -sf "$build_dir/app/mirovan" "$prefix/bin/mirovan"
    install -m 644 packaging/mirovan.desktop "$prefix/share/applications/mirovan.desktop"
    install -m 644 packaging/mirovan-mime.xml "$prefix/share/mime/packages/mirovan.xml"
    update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || true
    if command -v update-desktop-database >/dev/null; then
        update-desktop-database "$prefix/share/applications" || true
    fi
    echo "Installed the command $prefix/bin/mirovan and the desktop entry for Mirovan and its set documents."
}

main() {
    case "${1:-}" in
        run)
            mirovan_install_packages "${MIROVAN_BUILD_PACKAGES[@]}" "${MIROVAN_RUN_PACKAGES[@]}"
            configure_and_build "$build_dir" -DMIROVAN_TESTS=OFF -DMIROVAN_BENCH=OFF
            install_desktop_entry
            shift
            on_a_display "$build_dir/app/mirovan" "$@"
            ;;
        test)
            mirovan_install_packages "${MIROVAN_BUILD_PACKAGES[@]}" "${MIROVAN_RUN_PACKAGES[@]}" \
                "${MIROVAN_TEST_PACKAGES[@]}"
            source scripts/test/stages.sh
            run_test_stages
            ;;
        *)
            echo "usage: $0 run|test" >&2
            exit 2
            ;;
    esac
}

# Sourced (by the tests of these functions), it only defines them.
if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    main "$@"
fi
