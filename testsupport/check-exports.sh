#!/usr/bin/env bash
# Fails when a shared library exports a defined symbol outside its interface.
#   check-exports.sh LIBRARY ERE
# ERE matches every demangled name that may leave the library.
set -euo pipefail
lib=$1
allowed=$2
names=$(nm -D --defined-only "$lib" | awk '{ print $3 }' | c++filt)
if [ -z "$names" ]; then
  echo "$lib exports nothing"
  exit 1
fi
extra=$(printf '%s\n' "$names" | grep -Ev -- "$allowed" || true)
if [ -n "$extra" ]; then
  echo "$lib exports more than its interface:"
  printf '%s\n' "$extra"
  exit 1
fi
echo "$lib: $(printf '%s\n' "$names" | wc -l) symbols, all of its interface"
