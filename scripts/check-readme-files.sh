#!/usr/bin/env bash
# Fails when a source file (.c, .cpp, .h) of a product folder is not named in
# that folder's README: its base name, without the extension, as a whole word
# in a row of a table (a line starting with "|"). Test programs (tests/,
# fuzz/) and benchmarks (bench/) are left out.
#   scripts/check-readme-files.sh [source-dir]
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$src"
folders=(app camera filemanager ofdbridge common standins/morvimage standins/suwellconvert)
status=0
for folder in "${folders[@]}"; do
  readme=$folder/README.md
  if [ ! -f "$readme" ]; then
    echo "$readme: missing" >&2
    status=1
    continue
  fi
  rows=$(grep '^|' "$readme" || true)
  while IFS= read -r -d '' file; do
    case /${file#"$folder"/} in
    */tests/* | */fuzz/* | */bench/*) continue ;;
    esac
    name=$(basename "$file")
    name=${name%.*}
    if ! grep -qw -- "$name" <<<"$rows"; then
      echo "$readme: no table row names $file" >&2
      status=1
    fi
  done < <(git ls-files -z -- "$folder/*.c" "$folder/*.cpp" "$folder/*.h")
done
if [ "$status" -ne 0 ]; then
  echo "name each file in its folder's README table (file and job)" >&2
fi
exit "$status"
