#!/usr/bin/env bash
# Signs release files for the program's update check (Ed25519, detached).
#
#   tools/sign-release.sh genkey KEY.pem        make a new private key (mode 0600)
#   tools/sign-release.sh pubkey KEY.pem        print the public key as 64 hex digits
#   tools/sign-release.sh sign KEY.pem FILE...  write FILE.sig (64 bytes) beside each FILE,
#                                               then print the public key
#
# The printed key is the build setting ZORVANT_UPDATE_PUBLIC_KEY
# (cmake -DZORVANT_UPDATE_PUBLIC_KEY=...). Publish each FILE.sig beside FILE
# on the update sites.
set -euo pipefail

usage() {
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

pubkey() {
  # The DER form of an Ed25519 public key ends with the 32 raw key bytes.
  openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \n'
  echo
}

[ $# -ge 2 ] || usage
cmd=$1
key=$2
shift 2
case "$cmd" in
  genkey)
    [ $# -eq 0 ] || usage
    if [ -e "$key" ]; then
      echo "sign-release: $key exists; not overwritten" >&2
      exit 1
    fi
    (umask 077; openssl genpkey -algorithm ed25519 -out "$key")
    pubkey "$key"
    ;;
  pubkey)
    [ $# -eq 0 ] || usage
    pubkey "$key"
    ;;
  sign)
    [ $# -ge 1 ] || usage
    for f in "$@"; do
      openssl pkeyutl -sign -rawin -inkey "$key" -in "$f" -out "$f.sig"
      size=$(stat -c %s "$f.sig")
      if [ "$size" -ne 64 ]; then
        echo "sign-release: $f.sig has $size bytes, not 64" >&2
        rm -f "$f.sig"
        exit 1
      fi
      echo "signed $f -> $f.sig" >&2
    done
    pubkey "$key"
    ;;
  *)
    usage
    ;;
esac
