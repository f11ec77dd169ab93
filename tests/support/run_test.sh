#!/usr/bin/env bash
# Runs one test executable in a fresh temporary HOME, XDG and temporary folder, so no test touches the
# user's files, and executables running at once do not clear each other's files in the system's temporary
# folder (the app keeps its exports and downloads there). TALVIK_TEST_PLATFORM names another Qt platform
# than offscreen (xcb, for the looks the app shows on an X server).
set -u
tmp=$(mktemp -d "${TMPDIR:-/tmp}/talvik-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/cache" "$tmp/state" "$tmp/runtime" "$tmp/tmp"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" \
  XDG_CACHE_HOME="$tmp/cache" XDG_STATE_HOME="$tmp/state" XDG_RUNTIME_DIR="$tmp/runtime" TMPDIR="$tmp/tmp" \
  QT_QPA_PLATFORM="${TALVIK_TEST_PLATFORM:-offscreen}" TZ=Africa/Lagos LANG=en_US.UTF-8 LC_ALL=
unset TALVIK_CLOUD_DIR DBUS_SESSION_BUS_ADDRESS
"$@"
