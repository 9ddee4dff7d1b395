#!/usr/bin/env bash
# Gives the Wine prefix (WINEPREFIX) the faces a Windows system has, so that
# windows are measured and drawn as they are there:
# - Wine's own faces (Tahoma, the dialogs' face, and Marlett, the title bars'
#   symbols), which Debian's fonts-wine puts where Debian's Wine does not look
#   for them: linked into the prefix's font folder;
# - the Japanese system faces (MS UI Gothic, ...), which Tahoma links to for
#   the letters it lacks: answered by IPA Gothic (fonts-ipafont-gothic).
# Usage: wine-fonts.sh WINE
set -euo pipefail
: "${WINEPREFIX:?must name the Wine prefix}"
wine=$1
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for face in /usr/share/wine/fonts/*.ttf; do
  [ -e "$face" ] && ln -sf "$face" "$fonts/"
done
replacements=$(mktemp --suffix=.reg)
trap 'rm -f "$replacements"' EXIT
cat >"$replacements" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"MS UI Gothic"="IPAGothic"
"MS Gothic"="IPAGothic"
"MS PGothic"="IPAPGothic"
"Meiryo"="IPAPGothic"
"Meiryo UI"="IPAPGothic"
"Yu Gothic UI"="IPAPGothic"
REG
"$wine" regedit /S "Z:${replacements//\//\\}" </dev/null >/dev/null 2>&1
