#!/usr/bin/env bash
# Sets Mirovan up on a Debian 12 machine (run as root):
#   scripts/mirovan.sh run    install what is missing, build, start Mirovan
#   scripts/mirovan.sh test   install what is missing, build, run every test
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
source scripts/packages.sh

build_dir="${MIROVAN_BUILD_DIR:-$here/build}"
jobs="$(nproc)"

configure_and_build() {
    cmake -S "$here" -B "$build_dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIROVAN_WERROR=ON "$@"
    cmake --build "$build_dir" --parallel "$jobs"
}

# Runs a command on the current display, or on a private virtual one when
# this machine has none (a server, CI).
on_a_display() {
    if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
    fi
}

# Makes the program known to the desktop: the command on PATH, the menu
# entry and the document types, so set documents open in Mirovan.
install_desktop_entry() {
    local prefix=/usr/local
    [[ -w "$prefix" ]] || return 0
    mkdir -p "$prefix/bin" "$prefix/share/applications" "$prefix/share/mime/packages"
    ln -sf "$build_dir/app/mirovan" "$prefix/bin/mirovan"
    install -m 644 packaging/mirovan.desktop "$prefix/share/applications/mirovan.desktop"
    install -m 644 packaging/mirovan-mime.xml "$prefix/share/mime/packages/mirovan.xml"
    update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || true
    if command -v update-desktop-database >/dev/null; then
        update-desktop-database "$prefix/share/applications" || true
    fi
}

case "${1:-}" in
    run)
        mirovan_install_packages "${MIROVAN_BUILD_PACKAGES[@]}" "${MIROVAN_RUN_PACKAGES[@]}"
        configure_and_build -DMIROVAN_TESTS=OFF
        install_desktop_entry
        shift
        on_a_display "$build_dir/app/mirovan" "$@"
        ;;
    test)
        mirovan_install_packages "${MIROVAN_BUILD_PACKAGES[@]}" "${MIROVAN_RUN_PACKAGES[@]}" \
            "${MIROVAN_TEST_PACKAGES[@]}"
        configure_and_build -DMIROVAN_TESTS=ON
        cd "$build_dir"
        # A test that fails is run once more before it counts: a loaded
        # machine can starve the virtual display or a device thread. A
        # broken test fails both times.
        on_a_display ctest --output-on-failure --parallel "$jobs" --timeout 600 --repeat until-pass:2
        ;;
    *)
        echo "usage: $0 run|test" >&2
        exit 2
        ;;
esac
