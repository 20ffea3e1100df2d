#!/usr/bin/env bash
# Checks C and C++ sources against .clang-format: every tracked .c, .cpp and
# .h file, or the files given. Lists each file whose formatting differs (with
# the differences under -v) and fails; --fix formats the files in place.
#
#   tools/check-format.sh [-v | --fix] [FILE...]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
if ! command -v "$CLANG_FORMAT" >/dev/null; then
  echo "check-format: $CLANG_FORMAT not found (Debian package clang-format)" >&2
  exit 2
fi
Mode=check
case "${1:-}" in
  -v) Mode=verbose; shift ;;
  --fix) Mode=fix; shift ;;
esac
if [ $# -gt 0 ]; then
  Files=("$@")
else
  mapfile -t Files < <(git ls-files '*.c' '*.cpp' '*.h')
fi
if [ "$Mode" = fix ]; then
  "$CLANG_FORMAT" -i --style=file "${Files[@]}"
  exit 0
fi
Bad=0
for F in "${Files[@]}"; do
  if ! "$CLANG_FORMAT" --style=file "$F" | cmp -s "$F" -; then
    echo "$F"
    [ "$Mode" = verbose ] && "$CLANG_FORMAT" --style=file "$F" | diff -u "$F" - | tail -n +3 || true
    Bad=$((Bad + 1))
  fi
done
if [ "$Bad" -gt 0 ]; then
  echo "check-format: $Bad file(s) differ from .clang-format (tools/check-format.sh --fix formats them)" >&2
  exit 1
fi
echo "Format: ${#Files[@]} files as .clang-format says."
