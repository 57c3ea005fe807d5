# Shared by the demo and test commands: the Debian package lists, their
# installation, and the configure-and-build step.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What the demo needs: build tools, Qt, the Firebird client and its embedded
# engine (no server: headless runs use Qt's offscreen platform), the skin's
# fonts, Qt's own Traditional Chinese texts (read from Qt's translations
# folder at run time; the tests compare Qt's dialogs with them).
DEMO_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev libxcb1-dev libxcb-res0-dev libx11-dev
  firebird-dev libfbclient2 firebird3.0-server-core
  fonts-arphic-uming fonts-arphic-bsmi00lp fonts-liberation
)
# What the tests need besides: the private Firebird server they start and
# isql, the symbol checks, the layering check, the sanitizer and memory-check
# tools, the Debian packaging tools, a platform theme with a dark palette;
# a private X server, a window manager and xdotool, and the toolkits of the
# other hosts (GTK 3, Lazarus' LCL on gtk2 with Free Pascal, Qt 5); a
# session bus and an AT-SPI client for the screen-reader test.
TEST_PACKAGES=(
  firebird3.0-server firebird3.0-utils
  binutils python3-minimal
  clang libclang-rt-14-dev valgrind
  dpkg-dev lintian
  qt6ct
  xvfb xauth openbox xdotool
  libgtk-3-dev fp-compiler lcl-gtk2 lcl-units qtbase5-dev
  dbus-daemon dbus-bin at-spi2-core gir1.2-atspi-2.0 python3-gi
)
# What the Firebird 4 pass needs besides (scripts/fb4-server): Debian's
# tool that makes its chroot as root, and what makes one as a normal user.
FB4_PACKAGES=(debootstrap)
if [ "$(id -u)" -ne 0 ]; then FB4_PACKAGES+=(mmdebstrap uidmap); fi
# What the benchmarks need besides (scripts/test builds them; they run only
# on request, see bench/README.md).
BENCH_PACKAGES=(
  libqt6sql6-ibase
)

# as_root, quiet_apt, ensure_locales
source "$ROOT/scripts/apt.sh"

# The system's services stay as they were: while the packages are installed a
# policy-rc.d refuses every start (invoke-rc.d and deb-systemd-invoke ask it),
# and a service unit the installation enabled is disabled again afterwards.
POLICY_RC=/usr/sbin/policy-rc.d
hold_services() {
  HOLDING_SERVICES=1
  as_root sh -c "if [ -e $POLICY_RC ] && [ ! -e $POLICY_RC.profityear-saved ]; then mv $POLICY_RC $POLICY_RC.profityear-saved; fi
    printf '#!/bin/sh\n# Installing the profityear build packages: start no service.\nexit 101\n' > $POLICY_RC
    chmod 755 $POLICY_RC"
}
release_services() {
  as_root sh -c "rm -f $POLICY_RC
    if [ -e $POLICY_RC.profityear-saved ]; then mv $POLICY_RC.profityear-saved $POLICY_RC; fi"
  HOLDING_SERVICES=
}


# ensure_packages PACKAGE...: installs those that are missing (needs root).
ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing (as root): ${missing[*]}"
  local had_server=0
  [ -e /lib/systemd/system/firebird3.0.service ] && had_server=1
  quiet_apt update
  hold_services
  local rc=0
  quiet_apt install -y --no-install-recommends "${missing[@]}" || rc=$?
  release_services
  [ $rc -eq 0 ] || return $rc
  if [ $had_server -eq 0 ] && [ -e /lib/systemd/system/firebird3.0.service ]; then
    # Newly installed here: not enabled for the next boot either.
    if command -v systemctl >/dev/null; then as_root systemctl disable --quiet firebird3.0.service 2>/dev/null || true; fi
    as_root update-rc.d firebird3.0 disable >/dev/null 2>&1 || true
  fi
}

# Scratch folders go when the command ends, however it ends.
SCRATCH=()
trap 'rm -rf "${SCRATCH[@]}"; [ -z "${HOLDING_SERVICES:-}" ] || release_services' EXIT
# scratch_dir VAR: a new private folder in VAR.
scratch_dir() {
  local d
  d="$(mktemp -d "${TMPDIR:-/tmp}/profityear.XXXXXX")"
  SCRATCH+=("$d")
  printf -v "$1" '%s' "$d"
}

# Quiet runs: Qt wants a private runtime folder and says so when there is none.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR}" ]; then
  scratch_dir XDG_RUNTIME_DIR
  export XDG_RUNTIME_DIR
fi

# The embedded engine's locks in a folder of this checkout: the system's
# /tmp/firebird belongs to the firebird group.
export FIREBIRD_LOCK="${FIREBIRD_LOCK:-$ROOT/build/firebird-lock}"
mkdir -p "$FIREBIRD_LOCK"

# build DIR [--target T...] [-- extra cmake args...]: configures and builds,
# folding the progress into one line (VERBOSE=1 shows it all).
build() {
  local dir="$1"; shift
  local targets=() args=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --target) targets+=(--target "$2"); shift 2 ;;
      --) shift; args+=("$@"); break ;;
      *) args+=("$1"); shift ;;
    esac
  done
  if [ -n "${VERBOSE:-}" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "${args[@]}"
    cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
    return
  fi
  mkdir -p "$dir"
  local log="$dir/build.log" start=$SECONDS
  if ! { cmake -S "$ROOT" -B "$dir" -G Ninja "${args[@]}" && cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"; } >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "build in ${dir#"$ROOT"/} failed; the whole log is $log" >&2
    return 1
  fi
  local steps
  steps=$(grep -c '^\[[0-9]*/[0-9]*\]' "$log" || true)
  if [ "$steps" -eq 0 ]; then
    echo "${dir#"$ROOT"/} is up to date"
  else
    echo "built ${dir#"$ROOT"/} ($steps steps, $((SECONDS - start)) s; log: ${log#"$ROOT"/})"
  fi
}

# The test command runs the suite once more under a decimal-comma locale, so
# that no number text comes to depend on the process locale unseen; and the
# host tests run a host in the Turkish locale, whose dotless i breaks case
# rules that assume English.
TEST_LOCALE=de_DE.UTF-8
HOST_LOCALES=(de_DE.UTF-8 tr_TR.UTF-8)
ensure_test_locales() { ensure_locales "${HOST_LOCALES[@]}"; }
