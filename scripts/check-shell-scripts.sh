#!/usr/bin/env bash
# Runs shellcheck over every committed shell script (by name or by its first line)
# and over the session scripts the end-to-end tests write out and run on the
# virtual display (their text between <<'SESSION' and SESSION).
#   scripts/check-shell-scripts.sh [source-dir]
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$src"
scripts=()
while IFS= read -r -d '' file; do
  case $file in
  *.sh | *.sh.in) scripts+=("$file") ;;
  *) if head -n 1 "$file" | grep -Eq '^#!.*\b(ba)?sh\b'; then scripts+=("$file"); fi ;;
  esac
done < <(git ls-files -z)
status=0
shellcheck --external-sources --source-path=SCRIPTDIR "${scripts[@]}" || status=1

# The sessions, each checked in its own script's folder so that what they
# source is followed; the other lines are left blank, so that line numbers
# are the script's.
sessions=$(mktemp -d)
trap 'rm -rf "$sessions"' EXIT
for file in "${scripts[@]}"; do
  grep -q "<<'SESSION'\$" "$file" || continue
  session=$sessions/$(basename "$file" .sh).session.sh
  awk "/^SESSION\$/ { inside = 0 } { print inside ? \$0 : \"\" } /<<'SESSION'\$/ { inside = 1 }" \
    "$file" >"$session"
  echo "the session of $file (its line numbers):"
  shellcheck --shell=bash --external-sources --source-path="$(dirname "$file")" "$session" || status=1
done
exit "$status"
