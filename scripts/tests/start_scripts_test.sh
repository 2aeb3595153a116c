#!/usr/bin/env bash
# The start scripts on a machine without a display: one line that says what is
# missing, a non-zero status, and nothing installed or built. With a display the
# same scripts reach the build (a control that the stubbed tools would notice).
#   start_scripts_test.sh <scripts-folder>
set -u
scripts=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Stubs for every tool that installs or builds; each records its call, cmake
# fails so that a script that gets past the check stops at its first build step.
mkdir "$tmp/bin"
for tool in cmake apt-get dpkg-query; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/ran"\n[ %s != cmake ]\n' "$tool" "$tmp" "$tool" >"$tmp/bin/$tool"
  chmod +x "$tmp/bin/$tool"
done

for script in install-and-start.sh try-with-simulated-camera.sh; do
  rm -f "$tmp/ran"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY PATH="$tmp/bin:$PATH" bash "$scripts/$script" "$tmp/build" 2>&1)
  status=$?
  echo "$script without a display (status $status): $out"
  [ "$status" -ne 0 ] || fail "$script: status 0 without a display"
  [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "$script: more than one line"
  case $out in
    *DISPLAY*WAYLAND_DISPLAY*) ;;
    *) fail "$script: the line does not name DISPLAY and WAYLAND_DISPLAY" ;;
  esac
  [ ! -e "$tmp/ran" ] || fail "$script: ran $(tr '\n' ';' <"$tmp/ran") without a display"
  [ ! -e "$tmp/build" ] || fail "$script: made its build folder without a display"

  rm -f "$tmp/ran"
  env -u WAYLAND_DISPLAY DISPLAY=:97 PATH="$tmp/bin:$PATH" bash "$scripts/$script" "$tmp/build" >/dev/null 2>&1
  grep -q '^cmake ' "$tmp/ran" 2>/dev/null || fail "$script: with a display it never reached cmake"
done
[ "$failures" -eq 0 ]
