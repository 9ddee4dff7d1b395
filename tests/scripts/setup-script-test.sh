#!/usr/bin/env bash
# Runs scripts/setup.sh against stand-ins on PATH: dpkg-query reports the
# packages named in $MISSING as not installed, id gives $UID_SEEN, and sudo and
# apt-get record how they were called (with DEBIAN_FRONTEND) instead of acting.
set -uo pipefail
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stubs=$work/stubs
mkdir -p "$stubs"
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
for p in $MISSING; do [ "$p" = "$3" ] && exit 1; done
printf 'install ok installed'
STUB
cat >"$stubs/id" <<'STUB'
#!/bin/sh
echo "$UID_SEEN"
STUB
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $* [DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-}]" >>"$CALLS"
STUB
cat >"$stubs/sudo" <<'STUB'
#!/bin/sh
echo "sudo $1" >>"$CALLS"
# sudo resets the environment: only what its command line names gets through.
env -u DEBIAN_FRONTEND "$@"
STUB
chmod +x "$stubs"/*

failures=0
check() {
  local name=$1 condition=$2
  if ! eval "$condition"; then
    echo "FAIL: $name: $condition" >&2
    echo "--- output:" >&2; cat "$work/out" >&2
    echo "--- calls:" >&2; cat "$work/calls" 2>/dev/null >&2
    failures=$((failures + 1))
  fi
}
# Only these tools and the stand-ins are on PATH, so a real sudo never is.
tools=$work/tools
mkdir -p "$tools" "$work/nosudo"
for t in bash sh env grep cat; do ln -s "$(command -v "$t")" "$tools/$t"; done
for t in dpkg-query id apt-get; do ln -s "$stubs/$t" "$work/nosudo/$t"; done

# run UID MISSING with-sudo|no-sudo
run() {
  rm -f "$work/calls"
  local path=$stubs:$tools
  [ "$3" = no-sudo ] && path=$work/nosudo:$tools
  env -i PATH="$path" MISSING="$2" UID_SEEN="$1" CALLS="$work/calls" DEBIAN_FRONTEND=readline \
    "$tools/bash" "$setup" >"$work/out" 2>&1
  status=$?
}

run 0 "" with-sudo
check "nothing missing" '[ $status -eq 0 ] && [ ! -f "$work/calls" ]'

run 0 "cmake xvfb" with-sudo
check "root: names the packages" 'grep -q "cmake xvfb" "$work/out"'
check "root: apt without sudo, non-interactive" \
  'grep -qx "apt-get install -y --no-install-recommends cmake xvfb \[DEBIAN_FRONTEND=noninteractive\]" "$work/calls"'
check "root: progress shown (no -qq, nothing silenced)" '! grep -q -- "-qq" "$work/calls"'
check "root: no sudo" '! grep -q "^sudo" "$work/calls"'

run 1000 "cmake" with-sudo
check "sudo: the front end reaches apt" \
  'grep -qx "apt-get install -y --no-install-recommends cmake \[DEBIAN_FRONTEND=noninteractive\]" "$work/calls"'
check "sudo: apt runs through sudo" 'grep -q "^sudo DEBIAN_FRONTEND=noninteractive" "$work/calls"'

run 1000 "cmake" no-sudo
check "no sudo: stops" '[ $status -ne 0 ]'
check "no sudo: installs nothing" '[ ! -f "$work/calls" ]'
check "no sudo: prints the command" 'grep -q "apt-get install -y --no-install-recommends cmake" "$work/out"'

[ "$failures" -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
echo "setup script checks passed"
