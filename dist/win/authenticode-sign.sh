#!/usr/bin/env bash
# Signs Windows programs, libraries and Installer packages in place with an
# Authenticode signature (SHA-256), time-stamped when a server is named. The
# build signs its outputs with it, and the signing test the copies it checks.
# usage: authenticode-sign.sh --cert CERT --key KEY [--password-file FILE]
#                             [--timestamp URL] FILE...
set -euo pipefail

cert='' key='' password_file='' timestamp=''
while [ $# -gt 0 ]; do
  case "$1" in
    --cert) cert=$2; shift 2 ;;
    --key) key=$2; shift 2 ;;
    --password-file) password_file=$2; shift 2 ;;
    --timestamp) timestamp=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "authenticode-sign: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ -z "$cert" ] || [ -z "$key" ] || [ $# -eq 0 ]; then
  echo "usage: $0 --cert CERT --key KEY [--password-file FILE] [--timestamp URL] FILE..." >&2
  exit 2
fi

options=(-h sha256 -certs "$cert" -key "$key" -n "Korvantel touchpad tools")
[ -n "$password_file" ] && options+=(-readpass "$password_file")
# RFC 3161: the signature stays valid after the certificate expires.
[ -n "$timestamp" ] && options+=(-ts "$timestamp")

for file in "$@"; do
  # osslsigncode writes a new file; the signed one replaces the original only
  # when signing succeeded, so a failure never leaves a half-written program.
  signed="$file.signing"
  rm -f "$signed"
  if ! osslsigncode sign "${options[@]}" -in "$file" -out "$signed" >"$signed.log" 2>&1; then
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    echo "authenticode-sign: could not sign $file" >&2
    exit 1
  fi
  rm -f "$signed.log"
  mv -f "$signed" "$file"
done
