#!/usr/bin/env bash
# Scaling of vzreport with shards: 1,000,000 postcards (the demo's postcard
# form) and a 1,000,000-row grouped list with sums, rendered by one process
# and by 2, 4 and 8 shard processes run at once on this machine (each a
# stand-in for a shard on a machine of its own), then joined.
#
#   bench/vzreport_scaling.sh [BUILD_DIR] [RECORDS]     (defaults: build, 1000000)
#   SHARDS="1 2 4 8" to choose the shard counts; THREADS=N the export threads of
#   each process (default 1: one thread a shard, as on machines of their own;
#   0 for every core, to find the best mix of shards and threads).
#
# Prints per run: wall time, CPU time of all processes and of the slowest
# (the wall time it would take on a machine of its own, which a loaded
# machine does not show in the wall time), the peak resident
# memory of the largest process, the bytes written, and for the list the
# phases of one shard (page count, laying out and drawing its pages, writing).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
N=${2:-1000000}
SHARDS=${SHARDS:-1 2 4 8}
THREADS=${THREADS:-1}
VZ=$BUILD/batch/vzreport
[ -x "$VZ" ] || { echo "build vzreport first: $VZ" >&2; exit 2; }
W=$(mktemp -d /tmp/vzreport-bench.XXXXXX)
trap 'rm -rf "$W"' EXIT
export QT_QPA_PLATFORM=offscreen CUPS_SERVER=$W/no-print-server.sock

echo "generating $N orders and $N customers..."
sqlite3 "$W"/data.sqlite "
create table orders(Id integer primary key, Region text, Customer text, Amount integer, Zip text);
with recursive n(i) as (select 1 union all select i + 1 from n where i < $N)
insert into orders select i,
  case (i * 7) % 6 when 0 then '北海道' when 1 then '東北' when 2 then '関東' when 3 then '中部'
                   when 4 then '近畿' else '九州' end,
  '得意先' || printf('%07d', i) || ' 株式会社', (i * 37) % 1000 + 1,
  printf('%03d-%04d', 100 + i % 900, i % 10000) from n;
create index orders_region on orders(Region, Id);
create table customer(CustNo integer primary key, Company text, Zip text, Addr1 text, Country text, Phone text);
with recursive n(i) as (select 1 union all select i + 1 from n where i < $N)
insert into customer select 1000 + i, '得意先' || printf('%07d', i) || ' 株式会社',
  printf('%03d-%04d', 100 + i % 900, i % 10000), '東京都中央区銀座 ' || (i % 9 + 1) || '丁目 ' || i,
  '日本', '03-' || printf('%08d', i) from n;
"

run() {  # NAME SHARDS RENDER-ARGS...
  local name=$1 n=$2; shift 2
  rm -f "$W"/part-*.pdf "$W"/time-*.txt "$W"/json-*.txt
  local start end i
  start=$(date +%s.%N)
  for i in $(seq 0 $((n - 1))); do
    # One process is the one-shot run, without the page count of a shard.
    local shard=(--shard "$i/$n")
    [ "$n" = 1 ] && shard=()
    /usr/bin/time -f "%e %U %S %M" -o "$W/time-$i.txt" \
      "$VZ" "$@" "${shard[@]}" --threads "$THREADS" -o "$W/part-$i.pdf" --json > "$W/json-$i.txt" &
  done
  wait
  end=$(date +%s.%N)
  local cpu rss bytes slowest
  cpu=$(awk '{ s += $2 + $3 } END { printf "%.1f", s }' "$W"/time-*.txt)
  # The CPU time of the slowest process: its wall time on a machine of its own.
  slowest=$(awk '{ c = $2 + $3; if (c > m) m = c } END { printf "%.1f", m }' "$W"/time-*.txt)
  rss=$(awk '{ if ($4 > m) m = $4 } END { printf "%.0f", m / 1024 }' "$W"/time-*.txt)
  bytes=$(cat "$W"/part-*.pdf | wc -c)
  printf '%-9s %2d shard(s)  wall %7.1f s  cpu %7.1f s  slowest shard cpu %6.1f s  peak %5d MB/process  %6.1f MB written\n' \
    "$name" "$n" "$(echo "$end - $start" | bc)" "$cpu" "$slowest" "$rss" "$(echo "$bytes / 1048576" | bc -l)"
  if [ "${name%+plan}" = list ]; then
    echo "          shard 0 phases: $(grep -o '"timings":{[^}]*}' "$W/json-0.txt")"
  fi
  if [ "$n" -gt 1 ]; then
    local parts=()
    for i in $(seq 0 $((n - 1))); do parts+=("$W/part-$i.pdf"); done
    /usr/bin/time -f "%e %M" -o "$W/time-merge.txt" "$VZ" merge "${parts[@]}" -o "$W/joined.pdf"
    printf '          merge: %s s, peak %d MB\n' "$(cut -d' ' -f1 "$W/time-merge.txt")" \
      "$(( $(cut -d' ' -f2 "$W/time-merge.txt") / 1024 ))"
    rm -f "$W/joined.pdf"
  fi
}

echo "machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo)"
for n in $SHARDS; do
  run postcards "$n" render "$ROOT/demo/Unit1.dfm.txt" --component vzTackPrev1 --data "$W/data.sqlite"
done
for n in $SHARDS; do
  run list "$n" render "$ROOT/batch/tests/fixtures/orders.dfm.txt" --component OrdersList --data "$W/data.sqlite"
done
# List shards that take the page count from a plan made once.
LIST=(render "$ROOT/batch/tests/fixtures/orders.dfm.txt" --component OrdersList --data "$W/data.sqlite")
/usr/bin/time -f "%e %U %S %M" -o "$W/time-plan.txt" "$VZ" plan "${LIST[@]:1}" -o "$W/plan.json"
printf 'plan      wall %s s, cpu %s s\n' "$(cut -d' ' -f1 "$W/time-plan.txt")" \
  "$(awk '{ printf "%.1f", $2 + $3 }' "$W/time-plan.txt")"
for n in $SHARDS; do
  [ "$n" = 1 ] && continue
  run list+plan "$n" "${LIST[@]}" --plan "$W/plan.json"
done
