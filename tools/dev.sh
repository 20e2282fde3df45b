#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine: install what the build needs, build, run or test.
#   tools/dev.sh run    install, build and start Devared
#   tools/dev.sh test   install, build and run every test
#   tools/dev.sh build  install and build only
# Each registers the built Devared in the emulated machine, as its installer would on Windows.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(cmake ninja-build g++ pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libsqlite3-dev
  libzip-dev zlib1g-dev libjpeg-dev mdbtools-dev libmdb3
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-translations-l10n
  xvfb xauth fonts-liberation poppler-utils zip unzip)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  apt_waiting $sudo apt-get update -qq
  apt_waiting $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Runs an apt-get command; while another apt (an unattended upgrade, say) holds its locks, waits
# and tries again, up to 15 minutes. Other failures end at once.
apt_waiting() {
  local log status
  log=$(mktemp)
  for _ in $(seq 90); do
    status=0
    "$@" -o DPkg::Lock::Timeout=10 2>"$log" || status=$?
    cat "$log" >&2
    if [ $status -eq 0 ] || ! grep -qE "Could not get lock|Unable to acquire|Unable to lock" "$log"; then
      rm -f "$log"
      return $status
    fi
    echo "dev.sh: another package manager holds the lock; waiting for it..." >&2
    sleep 10
  done
  rm -f "$log"
  return 1
}

build() {
  # A build folder configured earlier keeps its generator.
  local generator=()
  [ -f build/CMakeCache.txt ] || generator=(-G Ninja)
  # In CI a warning fails the build.
  local werror=()
  [ "${CI:-}" = true ] && werror=(-DTAVLUND_WERROR=ON)
  cmake -S . -B build "${generator[@]}" "${werror[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)"
  build/bin/tlregister >/dev/null
}

# Qt aborts without a display; say instead how to run it.
check_display() {
  [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ] && return 0
  cat >&2 <<'EOT'
No display to show Devared on. Run it in one of these ways:
  xvfb-run -a tools/dev.sh run                   in a virtual X server (nothing to see)
  QT_QPA_PLATFORM=offscreen tools/dev.sh run     without any display (nothing to see)
  QT_QPA_PLATFORM=vnc tools/dev.sh run           as a VNC server; look at it with a VNC viewer on port 5900
EOT
  exit 2
}

case "${1:-}" in
  build)
    install_packages
    build
    ;;
  run)
    check_display
    install_packages
    build
    shift
    exec build/bin/devared "$@"
    ;;
  test)
    install_packages
    build
    cd build
    QT_QPA_PLATFORM=offscreen ctest -j"$(nproc)" --output-on-failure
    ;;
  *)
    echo "usage: tools/dev.sh run|test|build" >&2
    exit 2
    ;;
esac
