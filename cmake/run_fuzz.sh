#!/usr/bin/env bash
# Runs one libFuzzer target of the project for a bounded time.
#   run_fuzz.sh SOURCE_ROOT WORK_DIR TARGET SECONDS [SEED_DIR] [REGRESSION_DIR]
#
# The targets are built with clang (ASan and UBSan) in their own CMake build
# tree under WORK_DIR, shared by every target and guarded by a lock, so that
# the libraries are compiled once for all of them. Then the target
#  - runs every input of REGRESSION_DIR once (each a fault found before),
#  - writes its generated seeds (VZ_FUZZ_SEED_DIR) and adds those of SEED_DIR,
#  - fuzzes for SECONDS on them.
# Exit 0: no crash, leak, hang or oversized allocation. Exit 77: skipped
# because clang or its fuzzer runtime is missing (an error instead when
# VZ_REQUIRE_SERVERS=1).
set -u
SRC=$1
WORK=$2
TARGET=$3
SECS=${4:-20}
SEEDS=${5:-}
REGRESS=${6:-}

skip() {
  echo "SKIPPED: $*"
  if [ "${VZ_REQUIRE_SERVERS:-0}" = 1 ]; then exit 1; fi
  exit 77
}

CXX=$(command -v clang++-14 || command -v clang++) || skip "clang++ is not installed"
CC=$(command -v clang-14 || command -v clang) || skip "clang is not installed"

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# The fuzzer runtime ships separately from the compiler on some systems.
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$TMP/probe.cpp"
"$CXX" -fsanitize=fuzzer "$TMP/probe.cpp" -o "$TMP/probe" 2> "$TMP/probe.log" ||
  skip "clang's libFuzzer runtime is missing: $(head -1 "$TMP/probe.log")"

BUILD=$WORK/build
mkdir -p "$WORK"
(
  flock 9
  if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$SRC" -B "$BUILD" -G Ninja -DVZ_FUZZ=ON -DVZ_BUILD_BENCH=OFF \
      -DCMAKE_BUILD_TYPE= "-DCMAKE_CXX_FLAGS=-O1 -g" "-DCMAKE_C_FLAGS=-O1 -g" \
      -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_C_COMPILER="$CC" > "$WORK/configure.log" 2>&1 ||
      { cat "$WORK/configure.log"; exit 2; }
  fi
  # Every target at once: the first runner builds them all, in parallel.
  cmake --build "$BUILD" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target vz_fuzz_targets > "$WORK/build.log" 2>&1 ||
    { tail -n 60 "$WORK/build.log"; exit 3; }
) 9> "$WORK/build.lock"
case $? in
  0) ;;
  2) echo "FAILED: the fuzz build does not configure"; exit 1 ;;
  *) echo "FAILED: the fuzz targets do not build"; exit 1 ;;
esac

BIN=$(find "$BUILD" -type f -name "$TARGET" -perm -u+x | head -1)
[ -n "$BIN" ] || { echo "FAILED: no fuzz target $TARGET was built"; exit 1; }
OPTS=(-rss_limit_mb=1024 -malloc_limit_mb=256 -timeout=10 -max_len=8192)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$SRC/cmake/fuzz-lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

if [ -n "$REGRESS" ] && [ -d "$REGRESS" ]; then
  mapfile -t inputs < <(find "$REGRESS" -type f ! -name '*.md' | sort)
  if [ "${#inputs[@]}" -gt 0 ]; then
    echo "Replaying ${#inputs[@]} regression inputs"
    "$BIN" "${OPTS[@]}" "${inputs[@]}" > "$TMP/regress.log" 2>&1 ||
      { tail -n 60 "$TMP/regress.log"; echo "FAILED: a regression input of $REGRESS faults again"; exit 1; }
  fi
fi

mkdir -p "$TMP/seeds" "$TMP/corpus"
VZ_FUZZ_SEED_DIR="$TMP/seeds" ASAN_OPTIONS=detect_leaks=0 "$BIN" -runs=0 > "$TMP/seed.log" 2>&1 || { cat "$TMP/seed.log"; echo "FAILED: seeds"; exit 1; }
[ -n "$SEEDS" ] && [ -d "$SEEDS" ] && find "$SEEDS" -maxdepth 1 -type f -exec cp -t "$TMP/seeds" {} +
echo "Fuzzing $TARGET for $SECS s on $(ls "$TMP/seeds" | wc -l) seeds"
"$BIN" "${OPTS[@]}" -max_total_time="$SECS" -print_final_stats=1 -artifact_prefix="$WORK/$TARGET-" \
  "$TMP/corpus" "$TMP/seeds" > "$TMP/fuzz.log" 2>&1
rc=$?
tail -n 40 "$TMP/fuzz.log"
if [ "$rc" != 0 ]; then
  echo "FAILED: the fuzzer found a fault (exit $rc); the input is kept in $WORK/"
  exit 1
fi
echo "PASSED"
