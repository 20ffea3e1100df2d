#!/usr/bin/env bash
# check-docs.sh DOXYGEN DOXYFILE HEADER...
# Runs Doxygen with the reference's configuration over all installed headers,
# warnings for undocumented members on, and fails when any warning names one
# of the HEADERs (paths as given to Doxygen, under the source folder). Exit
# 77 (skipped) without Doxygen, unless VZ_REQUIRE_SERVERS=1 asks for every
# check to run.
set -euo pipefail
doxygen=${1:-}
doxyfile=${2:?"usage: check-docs.sh DOXYGEN DOXYFILE HEADER..."}
shift 2
if [ -z "$doxygen" ] || ! command -v "$doxygen" >/dev/null 2>&1; then
  if [ "${VZ_REQUIRE_SERVERS:-}" = 1 ]; then
    echo "check-docs: Doxygen is not installed (apt-get install doxygen)" >&2
    exit 1
  fi
  echo "check-docs: Doxygen is not installed; skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  cat "$doxyfile"
  echo "OUTPUT_DIRECTORY = $work"
  echo "EXTRACT_ALL = NO"
  echo "WARN_IF_UNDOCUMENTED = YES"
  echo "WARN_NO_PARAMDOC = NO"
  echo "GENERATE_HTML = NO"
  echo "GENERATE_XML = YES"
  echo "WARN_LOGFILE = $work/warnings.txt"
} | "$doxygen" - >/dev/null
status=0
for header in "$@"; do
  # Warnings name the file by its full path, then ":<line>:".
  if grep -F -- "/$header:" "$work/warnings.txt"; then status=1; fi
done
if [ $status -ne 0 ]; then
  echo "check-docs: the warnings above are in headers whose public members are all documented;" >&2
  echo "document the member with /// (or a ///@{ ... ///@} group)" >&2
else
  echo "check-docs: every public member of $# header(s) is documented"
fi
exit $status
