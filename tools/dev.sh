#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine: install what the build needs, build, run or test.
#   tools/dev.sh run    install, build and start Devared
#   tools/dev.sh test   install, build and run every test
#   tools/dev.sh build  install and build only
#   tools/dev.sh test --sanitize
#                       the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer
#                       (leak checks on) into build-asan/; any report fails the run
# Each registers the built Devared in the emulated machine, as its installer would on Windows.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(cmake ninja-build g++ pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libsqlite3-dev
  libzip-dev zlib1g-dev libdeflate-dev libssl-dev libjpeg-dev mdbtools-dev libmdb3 libcups2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-translations-l10n
  xvfb xauth fonts-liberation poppler-utils zip unzip pigz
  xdg-utils)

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

# The sanitizer build: its own folder, no benchmarks, and not registered (the normal build is).
build_sanitized() {
  local generator=()
  [ -f build-asan/CMakeCache.txt ] || generator=(-G Ninja)
  cmake -S . -B build-asan "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVLUND_SANITIZE=ON -DTAVLUND_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build build-asan -j"$(nproc)"
}

# Any report fails the run, also one from a program a test starts, whatever the test made of the
# program's exit: address and leak reports land in files of their own; undefined-behaviour reports
# (which ignore log_path beside AddressSanitizer) are found in ctest's log of every test's output.
test_sanitized() {
  local root="$PWD" status=0
  local reports="$root/build-asan/sanitizer-reports"
  rm -rf "$reports"
  mkdir -p "$reports"
  local common="log_path=$reports/report:log_exe_name=1:print_stacktrace=1"
  (
    cd build-asan
    export ASAN_OPTIONS="$common:detect_leaks=1:halt_on_error=1"
    export UBSAN_OPTIONS="$common:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
    QT_QPA_PLATFORM=offscreen ctest -j"$(nproc)" --output-on-failure
  ) || status=$?
  if grep -q "runtime error:" build-asan/Testing/Temporary/LastTest.log 2>/dev/null; then
    grep -B3 -A15 "runtime error:" build-asan/Testing/Temporary/LastTest.log >&2
    echo "dev.sh: undefined behaviour reported above" >&2
    status=1
  fi
  if compgen -G "$reports/*" >/dev/null; then
    for f in "$reports"/*; do
      echo "==== $(basename "$f")" >&2
      cat "$f" >&2
    done
    echo "dev.sh: the sanitizers reported the faults above (also in $reports)" >&2
    status=1
  fi
  return $status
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
    if [ "${2:-}" = --sanitize ]; then
      build_sanitized
      test_sanitized
    else
      build
      cd build
      QT_QPA_PLATFORM=offscreen ctest -j"$(nproc)" --output-on-failure
    fi
    ;;
  *)
    echo "usage: tools/dev.sh run|test [--sanitize]|build" >&2
    exit 2
    ;;
esac
