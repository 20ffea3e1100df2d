#!/usr/bin/env bash
# The layering check: every #include in the sources of a library names only
# directories (layers) that the library's CMake target depends on, and the
# system libraries (CUPS, HarfBuzz, fontconfig) only where the target links
# them. Reads layering.txt, which the CMake configuration writes into the
# build directory. Prints each offending #include line and fails.
#
#   tools/check-layering.sh [BUILD_DIR]      (default: ./build)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
LAYERS=$BUILD/layering.txt
if [ ! -f "$LAYERS" ]; then
  echo "check-layering: $LAYERS not found; configure the build first" >&2
  exit 2
fi

declare -A DirLib    # layer directory -> its library
declare -A LibDirs   # library -> its directories, bottom-up
declare -A LibDeps   # library -> what it links publicly
declare -A LibOwn    # library -> what it links privately
Libs=()
while read -r Kind Lib Rest; do
  case "$Kind" in
    dir)
      [ -n "${LibDirs[$Lib]+x}" ] || Libs+=("$Lib")
      DirLib[$Rest]=$Lib
      LibDirs[$Lib]="${LibDirs[$Lib]:-} $Rest" ;;
    deps) LibDeps[$Lib]="${LibDeps[$Lib]:-} $Rest" ;;
    private) LibOwn[$Lib]="${LibOwn[$Lib]:-} $Rest" ;;
  esac
done < "$LAYERS"

# What the sources of a library reach: what it links itself, and what those
# link publicly, on down.
closure() {
  local -A Seen=()
  local Todo=(${LibDeps[$1]:-} ${LibOwn[$1]:-}) L D
  for D in "${Todo[@]}"; do Seen[$D]=1; done
  while [ ${#Todo[@]} -gt 0 ]; do
    L=${Todo[0]}
    Todo=("${Todo[@]:1}")
    for D in ${LibDeps[$L]:-}; do
      [ -n "${Seen[$D]+x}" ] && continue
      Seen[$D]=1
      Todo+=("$D")
    done
  done
  echo "${!Seen[@]}"
}

# The layer directory an #include "..." names, or nothing for a file beside
# the including one.
layer_of() {
  local Path=$1 First=${1%%/*}
  [ "$Path" = "$First" ] && return 0
  if [ -n "${DirLib[$First]+x}" ]; then echo "$First"; return 0; fi
  if [ -n "${DirLib[platform/$First]+x}" ]; then echo "platform/$First"; return 0; fi
  if [ "$First" = platform ]; then
    local Rest=${Path#platform/}
    echo "platform/${Rest%%/*}"
  fi
}

# The link target a system header needs, or nothing.
system_target() {
  case "$1" in
    cups/*) echo vz_cups ;;
    hb-subset.h) echo PkgConfig::HARFBUZZ_SUBSET ;;
    hb.h|hb-*.h|harfbuzz/*) echo PkgConfig::HARFBUZZ ;;
    fontconfig/*) echo PkgConfig::FONTCONFIG ;;
  esac
}

Failed=0
for Lib in "${Libs[@]}"; do
  Links=" $(closure "$Lib") "
  Allowed=" "
  for D in $Links; do
    for Dir in ${LibDirs[$D]:-}; do Allowed+="$Dir "; done
  done
  for Dir in ${LibDirs[$Lib]}; do
    # A directory may include itself and the directories of its library that
    # come before it (below it), never those after it.
    Allowed+="$Dir "
    shopt -s nullglob
    Files=("$ROOT/$Dir"/*.h "$ROOT/$Dir"/src/*.h "$ROOT/$Dir"/src/*.cpp)
    shopt -u nullglob
    for F in "${Files[@]}"; do
      Rel=${F#"$ROOT"/}
      while IFS=: read -r No Line; do
        if [[ $Line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
          Target=$(layer_of "${BASH_REMATCH[1]}")
          [ -z "$Target" ] && continue
          if [[ $Allowed != *" $Target "* ]]; then
            echo "$Rel:$No: $Line"
            echo "  $Dir ($Lib) does not depend on $Target"
            Failed=1
          fi
        elif [[ $Line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
          Need=$(system_target "${BASH_REMATCH[1]}")
          [ -z "$Need" ] && continue
          if [[ $Links != *" $Need "* ]]; then
            echo "$Rel:$No: $Line"
            echo "  $Dir ($Lib) does not link $Need"
            Failed=1
          fi
        fi
      done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$F" || true)
    done
  done
done
if [ "$Failed" = 0 ]; then echo "Layering: every include of the libraries stays within their dependencies."; fi
exit "$Failed"
