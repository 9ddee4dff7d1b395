#!/usr/bin/env bash
# The Windows Installer package as an IT department uses it, in a Wine prefix
# of its own (WINEPREFIX), made anew each run: a silent install, the installed
# program answering, the Start-menu entries, a newer package replacing the
# older one, no going back to the older one, and a silent uninstall that
# leaves only the log behind.
# usage: msi-test.sh WINE OLDER.msi OLDER_VERSION NEWER.msi NEWER_VERSION
set -euo pipefail
wine=$1 older=$2 older_version=$3 newer=$4 newer_version=$5
: "${WINEPREFIX:?must name a Wine prefix for this test alone}"

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
stop() { wineserver -k </dev/null >/dev/null 2>&1 || true; }
trap stop EXIT

# The prefix is wiped first: never one that is not this test's own.
case "$WINEPREFIX" in
  */wineprefix-msi) ;;
  *) echo "msi-test: WINEPREFIX must be the test's build-win/wineprefix-msi" >&2; exit 2 ;;
esac
stop
rm -rf "$WINEPREFIX"
wineboot </dev/null >/dev/null 2>&1

drive_c=$WINEPREFIX/drive_c
folder="$drive_c/Program Files/Korvantel"
programs="$folder/KorTP"
# Windows puts a per-machine package's entries into the common Start menu;
# Wine's Installer into the user's, whichever the package asks for.
menus=("$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Korvantel"
  "$drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Korvantel")
log="$drive_c/ProgramData/Korvantel/KorReflash/KorReflash.log"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

msiexec() { "$wine" msiexec "$@" </dev/null; }
# The packages installed, as Programs and Features lists them: one line each.
installed_versions() {
  "$wine" reg query "$uninstall_key" /s </dev/null 2>/dev/null | tr -d '\r' | awk '
    /^HKEY/ { ours = 0 }
    /DisplayName/ && /Korvantel Touchpad Tools/ { ours = 1 }
    /DisplayVersion/ { version = $NF }
    /^$/ { if (ours) print version; ours = 0 }
    END { if (ours) print version }'
}

echo "== install $older"
msiexec /i "$(winepath -w "$older")" /qn || fail "msiexec /i of the older package ended with $?"
[ "$(ls "$programs" 2>/dev/null | sort | tr '\n' ' ')" = "KorMagn.exe KorvantelReflash.com KorvantelReflash.exe " ] ||
  fail "the program folder holds: $(ls "$programs" 2>&1 | tr '\n' ' ') (expected the two programs and the console launcher only)"
[ "$(installed_versions)" = "$older_version" ] ||
  fail "installed packages after the first install: '$(installed_versions)'"

echo "== the installed program answers --version"
answer=$("$wine" 'C:\Program Files\Korvantel\KorTP\KorvantelReflash.exe' --version </dev/null 2>&1 | tr -d '\r') ||
  fail "KorvantelReflash.exe --version ended with $?"
grep -qF "$older_version" <<<"$answer" || fail "KorvantelReflash.exe --version answered: $answer"
# As a console user types it, in the program folder: the launcher answers.
answer=$(cd "$programs" && "$wine" cmd /c 'KorvantelReflash --version' </dev/null 2>&1 | tr -d '\r') ||
  fail "KorvantelReflash --version in cmd ended with $?"
grep -qF "$older_version" <<<"$answer" || fail "KorvantelReflash --version in cmd answered: $answer"

echo "== installed without debug information"
for program in KorvantelReflash.exe KorvantelReflash.com KorMagn.exe; do
  if "${OBJDUMP:-x86_64-w64-mingw32-objdump}" -h "$programs/$program" | grep -q '\.debug_'; then
    fail "$program is installed with its debug information"
  fi
done

echo "== Start-menu entries"
menu=''
for candidate in "${menus[@]}"; do
  [ -d "$candidate" ] && menu=$candidate
done
for entry in "Korvantel Touchpad Firmware Update:KorvantelReflash.exe" "Korvantel Lens Magnifier:KorMagn.exe"; do
  link="$menu/${entry%%:*}.lnk"
  if [ -z "$menu" ] || [ ! -f "$link" ]; then
    fail "no Start-menu entry ${entry%%:*}"
  elif ! grep -aqF "${entry#*:}" "$link" || ! grep -aqF 'C:\Program Files\Korvantel\KorTP' "$link"; then
    fail "$link does not lead to the installed ${entry#*:}"
  fi
done

# The log the program keeps in the common application data folder is the
# user's record of what was flashed: the package never takes it away.
mkdir -p "$(dirname "$log")"
echo "a reflash of the older version" >"$log"

echo "== upgrade to $newer"
msiexec /i "$(winepath -w "$newer")" /qn || fail "msiexec /i of the newer package ended with $?"
[ "$(installed_versions)" = "$newer_version" ] ||
  fail "installed packages after the upgrade: '$(installed_versions | tr '\n' ' ')' (expected $newer_version alone)"
[ -f "$programs/KorvantelReflash.exe" ] && [ -f "$programs/KorMagn.exe" ] ||
  fail "the programs are gone after the upgrade"
[ -f "$menu/Korvantel Lens Magnifier.lnk" ] || fail "the Start-menu entries are gone after the upgrade"

echo "== the older package does not replace the newer one"
if msiexec /i "$(winepath -w "$older")" /qn; then
  fail "the older package installed over the newer one"
fi
[ "$(installed_versions)" = "$newer_version" ] ||
  fail "installed packages after trying the older one again: '$(installed_versions | tr '\n' ' ')'"

echo "== uninstall"
msiexec /x "$(winepath -w "$newer")" /qn || fail "msiexec /x ended with $?"
[ ! -e "$folder" ] || fail "left behind: $(find "$folder" | tr '\n' ' ')"
for candidate in "${menus[@]}"; do
  [ ! -e "$candidate" ] || fail "left behind in the Start menu: $(find "$candidate" | tr '\n' ' ')"
done
[ -z "$(installed_versions)" ] || fail "still listed as installed: $(installed_versions | tr '\n' ' ')"
if "$wine" reg query 'HKLM\Software\Korvantel' </dev/null >/dev/null 2>&1; then
  fail "HKLM\\Software\\Korvantel is left behind"
fi
[ -f "$log" ] || fail "the uninstall took the log away"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the package installs, upgrades and uninstalls"
