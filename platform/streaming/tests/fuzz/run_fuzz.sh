#!/usr/bin/env bash
# Builds the component-stream reader's fuzz target with clang's libFuzzer and
# runs it for a bounded time on a seed corpus that the target writes itself.
#   run_fuzz.sh SOURCE_ROOT WORK_DIR [SECONDS]
# Exit 0: no crash, leak or oversized allocation. Exit 77: skipped because
# clang or its fuzzer runtime is missing (an error instead when
# VZ_REQUIRE_SERVERS=1).
set -u
SRC=$1
WORK=$2
SECS=${3:-20}

skip() {
  echo "SKIPPED: $*"
  if [ "${VZ_REQUIRE_SERVERS:-0}" = 1 ]; then exit 1; fi
  exit 77
}

CXX=$(command -v clang++-14 || command -v clang++) || skip "clang++ is not installed"
pkg-config --exists Qt6Core || skip "pkg-config does not know Qt6Core"

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# The fuzzer runtime ships separately from the compiler on some systems.
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$TMP/probe.cpp"
"$CXX" -fsanitize=fuzzer "$TMP/probe.cpp" -o "$TMP/probe" 2> "$TMP/probe.log" ||
  skip "clang's libFuzzer runtime is missing: $(head -1 "$TMP/probe.log")"

mkdir -p "$WORK/obj"
BIN=$WORK/stream_reader_fuzz
SOURCES=("$SRC"/platform/core/src/*.cpp "$SRC"/platform/streaming/src/*.cpp "$SRC"/platform/streaming/tests/fuzz/ReaderFuzz.cpp)
INPUTS=("${SOURCES[@]}" "$SRC"/platform/core/*.h "$SRC"/platform/streaming/*.h "$SRC"/platform/streaming/src/*.h
        "$SRC"/platform/streaming/tests/Fixture.h "$0")
FLAGS=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$SRC" -I"$SRC/platform")
read -r -a QT_CFLAGS <<< "$(pkg-config --cflags Qt6Core)"
read -r -a QT_LIBS <<< "$(pkg-config --libs Qt6Core)"

stale=0
[ -x "$BIN" ] || stale=1
for f in "${INPUTS[@]}"; do [ "$f" -nt "$BIN" ] && stale=1; done
if [ "$stale" = 1 ]; then
  echo "Building $BIN"
  pids=()
  objs=()
  for s in "${SOURCES[@]}"; do
    o="$WORK/obj/$(basename "$(dirname "$s")")_$(basename "$s" .cpp).o"
    objs+=("$o")
    "$CXX" "${FLAGS[@]}" "${QT_CFLAGS[@]}" -c "$s" -o "$o" 2> "$o.log" &
    pids+=($!)
  done
  failed=0
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || { failed=1; cat "${objs[$i]}.log"; }
  done
  [ "$failed" = 0 ] || { echo "FAILED: the fuzz target does not compile"; exit 1; }
  "$CXX" "${FLAGS[@]}" "${objs[@]}" "${QT_LIBS[@]}" -o "$BIN.tmp" || { echo "FAILED: the fuzz target does not link"; exit 1; }
  mv "$BIN.tmp" "$BIN"
fi

VZ_FUZZ_SEED_DIR="$TMP/seeds" "$BIN" > "$TMP/seed.log" 2>&1 || { cat "$TMP/seed.log"; echo "FAILED: seeds"; exit 1; }
mkdir -p "$TMP/corpus"
echo "Fuzzing for $SECS s on $(ls "$TMP/seeds" | wc -l) seeds"
"$BIN" -max_total_time="$SECS" -rss_limit_mb=1024 -malloc_limit_mb=256 -timeout=10 \
  -max_len=8192 -print_final_stats=1 -artifact_prefix="$WORK/" "$TMP/corpus" "$TMP/seeds" > "$TMP/fuzz.log" 2>&1
rc=$?
tail -n 40 "$TMP/fuzz.log"
if [ "$rc" != 0 ]; then
  echo "FAILED: the fuzzer found a fault (exit $rc); the input is kept in $WORK/"
  exit 1
fi
echo "PASSED"
