#!/usr/bin/env bash
# Signs copies of the build's programs, KorCom.dll and package with a
# certificate made for this run alone, by the script the build signs with, and
# checks them as a verifier on Windows would: each carries a signature made with
# that certificate and trusted through it, no other certificate vouches for it,
# and a file changed after signing is refused.
# usage: signing-test.sh SIGN_SCRIPT FILE...
set -euo pipefail
sign=$1
shift

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The certificate and a stranger's, made here and gone with the folder.
subject="Korvantel Test Signing $$-$RANDOM"
for who in signer stranger; do
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$subject $who" \
    -addext "extendedKeyUsage=codeSigning" \
    -keyout "$scratch/$who.key" -out "$scratch/$who.pem" 2>"$scratch/openssl.log" ||
    { cat "$scratch/openssl.log" >&2; exit 1; }
done

verify() {  # verify FILE CA: osslsigncode's verdict, its report in FILE.verify
  osslsigncode verify -CAfile "$2" -in "$1" >"$1.verify" 2>&1
}

# A byte of the file's content that the signature covers, changed. Programs:
# the code (the headers hold the fields a signature leaves out). Packages: a
# text of the package's string table.
tamper() {
  local file=$1 offset
  case "$file" in
    *.msi) offset=$(grep -obaF "Korvantel Touchpad Tools" "$file" | head -n 1 | cut -d: -f1) ;;
    *) offset=$((0x1000 + 64)) ;;
  esac
  [ -n "$offset" ] || { echo "no place to change in $file" >&2; return 1; }
  local byte
  byte=$(od -An -tu1 -j "$offset" -N1 "$file" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" |
    dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}

for original in "$@"; do
  name=$(basename "$original")
  file="$scratch/$name"
  cp "$original" "$file"
  if osslsigncode verify -in "$file" >/dev/null 2>&1; then
    fail "$name is signed before signing"
  fi
  "$sign" --cert "$scratch/signer.pem" --key "$scratch/signer.key" "$file" ||
    { fail "could not sign $name"; continue; }

  if ! verify "$file" "$scratch/signer.pem"; then
    fail "$name: signature not verified"; cat "$file.verify" >&2
  elif ! grep -q "Subject: /CN=$subject signer" "$file.verify"; then
    fail "$name: signed by another certificate"; cat "$file.verify" >&2
  fi
  if verify "$file" "$scratch/stranger.pem"; then
    fail "$name: a certificate that did not sign it vouches for it"
  fi

  changed="$scratch/changed-$name"
  cp "$file" "$changed"
  tamper "$changed"
  cmp -s "$file" "$changed" && fail "$name: the change did not change it"
  if verify "$changed" "$scratch/signer.pem"; then
    fail "$name: changed after signing, yet its signature verified"
  elif ! grep -q MISMATCH "$changed.verify"; then
    fail "$name: refused once changed, but not for its content"; cat "$changed.verify" >&2
  fi
  echo "$name: signed, verified, and refused once changed"
done

# A time-stamp server that does not answer: the signing fails, and the file
# stays as it was rather than half-signed or without its time stamp.
first=$(basename "$1")
cp "$1" "$scratch/unstamped-$first"
if "$sign" --cert "$scratch/signer.pem" --key "$scratch/signer.key" \
  --timestamp http://127.0.0.1:9/ "$scratch/unstamped-$first" 2>/dev/null; then
  fail "$first: signed although the time-stamp server did not answer"
fi
cmp -s "$1" "$scratch/unstamped-$first" || fail "$first: changed by a signing that failed"
if compgen -G "$scratch/*.signing*" >/dev/null; then
  fail "a failed signing left its files behind: $(ls "$scratch" | tr '\n' ' ')"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
