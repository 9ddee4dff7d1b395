#!/usr/bin/env bash
# Runs a program inside a private headless Wayland session: sway, PipeWire and
# the Screenshot portal (xdg-desktop-portal with its wlr and gtk back ends) on a
# private runtime folder and session bus, under an unprivileged account when
# started as root (sway refuses root). Every process it starts is ended on the
# way out, whatever the program's outcome.
#
#   wayland-session.sh PROGRAM [FILE...]
#
# PROGRAM and the FILEs are copied into the session's folder, which the account
# can read wherever the build tree lives; PROGRAM runs there with
# KORVANTEL_SESSION_FILES naming that folder and SWAYSOCK, WAYLAND_DISPLAY set.
# KORVANTEL_BARE_BUS names a second session bus that offers no portal.
set -euo pipefail

readonly account=korvantel-gui
readonly here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"

log() { echo "wayland-session: $*" >&2; }

# The session's own half, on its private bus.
inner() {
  local files=$2 base=$2/state program=$3
  shift 3
  export WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1
  export XDG_CURRENT_DESKTOP=sway:gnome XDG_SESSION_TYPE=wayland
  export GDK_BACKEND=wayland GTK_USE_PORTAL=0 NO_AT_BRIDGE=1
  # Global, not local: the EXIT trap runs after inner() has returned, when a
  # local list would be gone and every process of the session left running.
  session_pids=()
  cleanup() {
    local pid
    for pid in "${session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${session_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  }
  trap cleanup EXIT

  # The compositor draws its pointer into the output's picture here (no
  # hardware cursor plane), so the portal's screenshot would hold it: an empty
  # cursor theme keeps the screen the pattern alone.
  mkdir -p "$base/icons/korvantel-none/cursors"
  python3 - "$base/icons/korvantel-none/cursors" <<'PY'
import struct, sys
# Xcursor: file header, one table entry, one 1x1 fully transparent image.
image = struct.pack("<9I", 36, 0xFFFD0002, 24, 1, 1, 1, 0, 0, 0) + struct.pack("<I", 0)
data = struct.pack("<4sIII", b"Xcur", 16, 0x10000, 1) + struct.pack("<III", 0xFFFD0002, 24, 28) + image
for name in ("left_ptr", "default"):
    open(sys.argv[1] + "/" + name, "wb").write(data)
PY
  export XCURSOR_PATH="$base/icons" XCURSOR_THEME=korvantel-none XCURSOR_SIZE=24
  cat > "$base/sway.conf" <<CONF
output HEADLESS-1 mode 1024x768 position 0 0 scale 1 bg #000000 solid_color
default_border none
focus_follows_mouse no
xwayland disable
seat * xcursor_theme korvantel-none 24
CONF
  sway -c "$base/sway.conf" > "$base/sway.log" 2>&1 &
  session_pids+=($!)
  local i socket=""
  for i in $(seq 100); do
    socket=$(cd "$XDG_RUNTIME_DIR" && ls wayland-[0-9]* 2>/dev/null | grep -v lock | head -1 || true)
    SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -1 || true)
    if [ -n "$socket" ] && [ -n "$SWAYSOCK" ] && swaymsg -s "$SWAYSOCK" -t get_outputs > /dev/null 2>&1; then break; fi
    sleep 0.1
  done
  if [ -z "$socket" ] || [ -z "$SWAYSOCK" ]; then
    log "sway did not start:"; cat "$base/sway.log" >&2; return 1
  fi
  export WAYLAND_DISPLAY=$socket SWAYSOCK
  # Without input devices the seat offers clients no pointer: a virtual one.
  if [ -x "$files/session_input" ]; then
    "$files/session_input" pointer > "$base/session_input.log" 2>&1 &
    session_pids+=($!)
    for i in $(seq 50); do grep -q ready "$base/session_input.log" && break; sleep 0.1; done
  fi
  dbus-update-activation-environment WAYLAND_DISPLAY SWAYSOCK XDG_CURRENT_DESKTOP \
    XDG_SESSION_TYPE GDK_BACKEND GTK_USE_PORTAL NO_AT_BRIDGE TMPDIR

  pipewire > "$base/pipewire.log" 2>&1 &
  session_pids+=($!)
  /usr/libexec/xdg-desktop-portal-wlr > "$base/portal-wlr.log" 2>&1 &
  session_pids+=($!)
  /usr/libexec/xdg-desktop-portal-gtk > "$base/portal-gtk.log" 2>&1 &
  session_pids+=($!)
  /usr/libexec/xdg-desktop-portal > "$base/portal.log" 2>&1 &
  session_pids+=($!)
  # A bus without the portal, for the program's case of none.
  cat > "$base/bare-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$base/bare-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$base/bare-bus.conf" --nofork > /dev/null 2>&1 &
  session_pids+=($!)
  export KORVANTEL_BARE_BUS="unix:path=$base/bare-bus"
  for i in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.portal.Desktop 2> /dev/null \
      | grep -q true && [ -S "$base/bare-bus" ] && break
    sleep 0.1
  done

  local status=0
  # Within the test's own time limit, so the session is always ended from here.
  KORVANTEL_SESSION_FILES=$files timeout --kill-after=10 420 "$program" "$@" || status=$?
  if [ "$status" -ne 0 ]; then
    local f
    for f in sway portal portal-wlr portal-gtk; do
      log "--- $f.log (last lines)"; tail -n 15 "$base/$f.log" >&2 || true
    done
  fi
  return "$status"
}

if [ "${1:-}" = "--inner" ]; then
  inner "$@"
  exit $?
fi

[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [FILE...]" >&2; exit 2; }
program=$1
shift
for tool in sway swaymsg grim swaybg dbus-run-session pipewire; do
  command -v "$tool" > /dev/null || { log "$tool is missing (scripts/setup.sh installs it)"; exit 1; }
done

# Outside /tmp, which the session may get a private one of.
parent=/var/tmp
[ -w "$parent" ] || parent=${TMPDIR:-/tmp}
base=$(mktemp -d "$parent/korvantel-wayland.XXXXXX")
trap 'rm -rf "$base"' EXIT
chmod 755 "$base"
mkdir -m 700 "$base/run"
mkdir -m 1777 "$base/tmp"
mkdir "$base/home" "$base/state"
cp "$program" "$base/"
for f in "$@"; do cp "$f" "$base/"; done
cp "$here" "$base/session.sh"
chmod -R a+rX "$base"
inner_program="$base/$(basename "$program")"

session_env=(env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  HOME="$base/home" XDG_RUNTIME_DIR="$base/run" TMPDIR="$base/tmp" LANG=C.UTF-8
  XDG_CONFIG_HOME="$base/home/.config" XDG_CACHE_HOME="$base/home/.cache"
  ${KORVANTEL_SCREENSHOTS:+KORVANTEL_SCREENSHOTS=$KORVANTEL_SCREENSHOTS}
  ${GTEST_FILTER:+GTEST_FILTER=$GTEST_FILTER})
session=(dbus-run-session -- bash "$base/session.sh" --inner "$base" "$inner_program")

if [ "$(id -u)" -ne 0 ]; then
  "${session_env[@]}" "${session[@]}"
  exit $?
fi

if ! id "$account" > /dev/null 2>&1; then
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$account"
fi
chown -R "$account:" "$base/run" "$base/home" "$base/state"
[ -z "${KORVANTEL_SCREENSHOTS:-}" ] || { mkdir -p "$KORVANTEL_SCREENSHOTS"; chmod 1777 "$KORVANTEL_SCREENSHOTS"; }
as_account=(setpriv --reuid="$account" --regid="$account" --clear-groups --reset-env)
# The portal's back end writes its picture to a fixed name in /tmp: a /tmp of
# the session's own keeps two sessions, and other users' files, apart.
status=0
if [[ "$base" != /tmp/* ]] && unshare --mount --propagation private true 2> /dev/null; then
  unshare --mount --propagation private bash -c \
    'mount --bind "$1" /tmp && shift && exec "$@"' _ "$base/tmp" \
    "${as_account[@]}" "${session_env[@]}" "${session[@]}" || status=$?
else
  "${as_account[@]}" "${session_env[@]}" "${session[@]}" || status=$?
fi
# The session ends all it started; what is left of it is a fault of this
# script, and is ended here so that it cannot outlive the test. Its processes
# are the account's that carry its runtime folder in their environment: another
# session of the same account (a second build tree's test) is not this one's.
# (Ended processes that wait for the system to reap them do not count.)
session_processes() {
  local pid
  for pid in $(pgrep -u "$account" || true); do
    if tr '\0' '\n' 2> /dev/null < "/proc/$pid/environ" | grep -qxF "XDG_RUNTIME_DIR=$base/run"; then
      echo "$pid"
    fi
  done
}
sleep 0.5
mapfile -t pids < <(session_processes)
left=
[ "${#pids[@]}" -eq 0 ] ||
  left=$(ps -p "$(IFS=,; echo "${pids[*]}")" -o stat=,pid=,args= | awk '$1 !~ /^Z/' || true)
if [ -n "$left" ]; then
  log "processes the session left running:"; echo "$left" >&2
  kill -KILL "${pids[@]}" 2> /dev/null || true
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
