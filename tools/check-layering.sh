#!/usr/bin/env bash
# The layering check: every #include in the sources of a library names only
# directories (layers) that the library's CMake target depends on, and the
# system libraries (CUPS, HarfBuzz, fontconfig) only where the target links
# them, and the Qt modules the same way: a Qt header only where the target
# reaches its module. Two rules by directory on top: Qt Widgets headers only
# in the directories of windows and dialogs (WidgetDirs), and the file-system
# classes (FileClasses) only in platform/, where the project's file helpers
# live (atomic files, file streams), so the components go through them.
# Reads layering.txt, which the CMake configuration writes into the build
# directory. Prints each offending #include line and fails.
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
declare -A QtDir     # Qt module target -> the directory of its headers
Libs=()
while read -r Kind Lib Rest; do
  case "$Kind" in
    dir)
      [ -n "${LibDirs[$Lib]+x}" ] || Libs+=("$Lib")
      DirLib[$Rest]=$Lib
      LibDirs[$Lib]="${LibDirs[$Lib]:-} $Rest" ;;
    deps) LibDeps[$Lib]="${LibDeps[$Lib]:-} $Rest" ;;
    private) LibOwn[$Lib]="${LibOwn[$Lib]:-} $Rest" ;;
    qt) QtDir[$Lib]=$Rest ;;
  esac
done < "$LAYERS"
# What the Qt modules bring with them.
LibDeps[Qt6::Gui]="${LibDeps[Qt6::Gui]:-} Qt6::Core"
LibDeps[Qt6::Widgets]="${LibDeps[Qt6::Widgets]:-} Qt6::Gui Qt6::Core"
LibDeps[Qt6::Svg]="${LibDeps[Qt6::Svg]:-} Qt6::Gui Qt6::Core"
LibDeps[Qt6::Sql]="${LibDeps[Qt6::Sql]:-} Qt6::Core"
LibDeps[Qt6::Test]="${LibDeps[Qt6::Test]:-} Qt6::Core"

# The directories whose sources may include Qt Widgets headers.
WidgetDirs=" platform/ui preview_window demo "
# The file-system classes kept to platform/.
FileClasses=" QFile QDir QTemporaryDir QSaveFile "
# Sources outside platform/ that must use them directly, each with its
# reason; none today: reading goes through core/InputFile.h, writing through
# core/AtomicFile.h.
FileUsers=" "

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

# The Qt module a system header belongs to (<QtGui/QImage> or <QImage>), or
# nothing for a header of no Qt module we know.
declare -A QtOf
qt_module() {
  local H=$1 M
  if [ -n "${QtOf[$H]+x}" ]; then echo "${QtOf[$H]}"; return 0; fi
  QtOf[$H]=
  if [[ $H =~ ^Qt([A-Za-z]+)/ ]]; then
    [ -n "${QtDir[Qt6::${BASH_REMATCH[1]}]+x}" ] && QtOf[$H]=Qt6::${BASH_REMATCH[1]}
  elif [[ $H =~ ^Q[A-Za-z0-9]+$ ]]; then
    for M in "${!QtDir[@]}"; do
      if [ -f "${QtDir[$M]}/$H" ]; then QtOf[$H]=$M; break; fi
    done
  fi
  echo "${QtOf[$H]}"
}

Failed=0
FileUsed=" "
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
          Header=${BASH_REMATCH[1]}
          Need=$(system_target "$Header")
          [ -z "$Need" ] && Need=$(qt_module "$Header")
          [ -z "$Need" ] && continue
          if [[ $Links != *" $Need "* ]]; then
            echo "$Rel:$No: $Line"
            echo "  $Dir ($Lib) does not link $Need"
            Failed=1
          elif [ "$Need" = Qt6::Widgets ] && [[ $WidgetDirs != *" $Dir "* ]]; then
            echo "$Rel:$No: $Line"
            echo "  Qt Widgets only in the windows' and dialogs' directories ($WidgetDirs)"
            Failed=1
          elif [[ $FileClasses == *" ${Header#QtCore/} "* ]] && [[ $Dir != platform/* ]]; then
            if [[ $FileUsers == *" $Rel "* ]]; then
              FileUsed+="$Rel "
            else
              echo "$Rel:$No: $Line"
              echo "  files and folders only through the helpers of platform/ (core/AtomicFile.h, core/Streams.h)"
              Failed=1
            fi
          fi
        fi
      done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$F" || true)
    done
  done
done
for Rel in $FileUsers; do
  [[ $FileUsed == *" $Rel "* ]] ||
    echo "check-layering: $Rel no longer uses the file-system classes; drop it from FileUsers"
done
if [ "$Failed" = 0 ]; then echo "Layering: every include of the libraries stays within their dependencies."; fi
exit "$Failed"
