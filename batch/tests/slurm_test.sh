#!/usr/bin/env bash
# vzreport on a real cluster engine: a private one-node Slurm cluster (munged,
# slurmctld and slurmd on loopback, with their own configuration, key, ports,
# spool, state and logs in a temporary directory; the machine's /etc/slurm and
# /etc/munge are never read) runs two job arrays of four shards each (20,000
# postcards of the demo's form, a 50,000-row grouped list with sums), and a
# merge job that depends on each array. The merged files are compared with
# one-shot runs: the text of every page, and the pixels of sample pages. Every
# daemon started here is stopped again.
#
#   slurm_test.sh VZREPORT SOURCE_ROOT
# Exit 77 (skipped) when Slurm or munge is not installed, a failure instead
# when VZ_REQUIRE_SERVERS=1.
set -uo pipefail
VZ=$1
SRC=$2
CARDS=${VZ_SLURM_CARDS:-20000}
ROWS=${VZ_SLURM_ROWS:-50000}

skip() {
  echo "SKIPPED: $*"
  if [ "${VZ_REQUIRE_SERVERS:-0}" = 1 ]; then echo "FAILED: VZ_REQUIRE_SERVERS=1 and $*"; exit 1; fi
  exit 77
}
fail() {
  echo "FAILED: $*"
  for f in "$T"/log/*.log "$T"/work/logs/*.log; do
    [ -f "$f" ] && { echo "--- $f"; tail -n 30 "$f"; }
  done
  exit 1
}

for tool in munged munge slurmctld slurmd sbatch squeue scontrol sinfo sqlite3 pdftotext pdftoppm pdfinfo; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (./dev test installs slurmctld slurmd slurm-client munge)"
done

[ "$(id -u)" = 0 ] || skip "slurmd runs jobs as their users and must run as root"

T=$(mktemp -d /tmp/vz-slurm.XXXXXX)
# munged's socket must be reachable by the clients: the folders on its way may be entered by others.
chmod 0755 "$T"
mkdir -p "$T"/etc "$T"/munge "$T"/state "$T"/spool "$T"/log "$T"/run "$T"/work/parts "$T"/work/logs
chmod 0755 "$T"/munge
PIDS=()
stop_all() {
  local pid i
  for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}"; do
    for i in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null; fi
    wait "$pid" 2>/dev/null
  done
  PIDS=()
}
cleanup() {
  stop_all
  rm -rf "$T"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- munge ----------------------------------------------------------------------
SOCK=$T/munge/munge.socket.2
head -c 1024 /dev/urandom > "$T"/etc/munge.key
chmod 0400 "$T"/etc/munge.key
munged --foreground --socket="$SOCK" --key-file="$T"/etc/munge.key --pid-file="$T"/run/munged.pid \
  --log-file="$T"/log/munged.log --seed-file="$T"/state/munged.seed >"$T"/log/munged.out.log 2>&1 &
PIDS+=($!)
for i in $(seq 1 50); do [ -S "$SOCK" ] && break; sleep 0.1; done
munge -S "$SOCK" -n | unmunge -S "$SOCK" >/dev/null || fail "munged does not answer"

# ---- Slurm ----------------------------------------------------------------------
export SLURM_CONF=$T/etc/slurm.conf
: > "$T"/etc/plugstack.conf
write_conf() {
  cat > "$SLURM_CONF" <<CONF
ClusterName=vztest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$1
SlurmdPort=$(( $1 + 1 ))
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
AuthType=auth/munge
AuthInfo=socket=$SOCK
CredType=cred/munge
SlurmUser=$(id -un)
SlurmdUser=root
StateSaveLocation=$T/state
SlurmdSpoolDir=$T/spool
SlurmctldPidFile=$T/run/slurmctld.pid
SlurmdPidFile=$T/run/slurmd.pid
SlurmctldLogFile=$T/log/slurmctld.log
SlurmdLogFile=$T/log/slurmd.log
PlugStackConfig=$T/etc/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SwitchType=switch/none
MpiDefault=none
JobCompType=jobcomp/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SchedulerParameters=kill_invalid_depend
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
# Four shards run at once also on a machine of two cores.
SlurmdParameters=config_overrides
NodeName=localhost NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN
PartitionName=batch Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
}
started=0
for attempt in 1 2 3 4 5; do
  port=$(( 20000 + (RANDOM % 20000) * 2 ))
  write_conf "$port"
  slurmctld -D -i -f "$SLURM_CONF" >"$T"/log/slurmctld.out.log 2>&1 &
  CTLD=$!
  slurmd -D -N localhost -f "$SLURM_CONF" >"$T"/log/slurmd.out.log 2>&1 &
  SLURMD=$!
  PIDS+=("$CTLD" "$SLURMD")
  for i in $(seq 1 100); do
    state=$(sinfo -h -o %T 2>/dev/null)
    [ "$state" = idle ] && { started=1; break; }
    kill -0 "$CTLD" 2>/dev/null && kill -0 "$SLURMD" 2>/dev/null || break
    sleep 0.2
  done
  [ $started = 1 ] && break
  echo "Slurm did not start on port $port (attempt $attempt); another port"
  stop_all
  PIDS=()
  munged --foreground --socket="$SOCK" --key-file="$T"/etc/munge.key --pid-file="$T"/run/munged.pid \
    --log-file="$T"/log/munged.log --seed-file="$T"/state/munged.seed >>"$T"/log/munged.out.log 2>&1 &
  PIDS+=($!)
  for i in $(seq 1 50); do [ -S "$SOCK" ] && break; sleep 0.1; done
done
[ $started = 1 ] || fail "slurmctld and slurmd do not reach idle"
echo "Slurm is up on 127.0.0.1:$port"

# ---- Data and jobs ---------------------------------------------------------------
W=$T/work
sqlite3 "$W"/data.sqlite "
create table orders(Id integer primary key, Region text, Customer text, Amount integer, Zip text);
with recursive n(i) as (select 1 union all select i + 1 from n where i < $ROWS)
insert into orders select i,
  case (i * 7) % 6 when 0 then '北海道' when 1 then '東北' when 2 then '関東' when 3 then '中部'
                   when 4 then '近畿' else '九州' end,
  '得意先' || printf('%05d', i) || ' 株式会社', (i * 37) % 1000 + 1,
  printf('%03d-%04d', 100 + i % 900, i % 10000) from n;
create table customer(CustNo integer primary key, Company text, Zip text, Addr1 text, Country text, Phone text);
with recursive n(i) as (select 1 union all select i + 1 from n where i < $CARDS)
insert into customer select 1000 + i, '得意先' || printf('%05d', i) || ' 株式会社',
  printf('%03d-%04d', 100 + i % 900, i % 10000), '東京都中央区銀座 ' || (i % 9 + 1) || '丁目 ' || i,
  '日本', '03-' || printf('%08d', i) from n;
" || fail "cannot make the data"

LIST=(render "$SRC/batch/tests/fixtures/orders.dfm.txt" --component OrdersList --data "$W/data.sqlite")
CARD=(render "$SRC/demo/Unit1.dfm.txt" --component vzTackPrev1 --data "$W/data.sqlite")
q() { printf '%q ' "$@"; }
submit() {  # NAME RENDER-ARGS...: an array of 4 shards and its merge; prints both ids
  local name=$1; shift
  local array merge
  array=$(sbatch --parsable --array=0-3 --chdir="$W" --job-name="$name" -o "logs/$name-%a.log" \
            --wrap "$(q "$VZ" "$@" --shard auto -o "parts/$name-{shard}.pdf" --json)") || fail "sbatch $name"
  merge=$(sbatch --parsable --dependency=afterok:"$array" --chdir="$W" --job-name="$name-merge" \
            -o "logs/$name-merge.log" --wrap "$(q "$VZ" merge) parts/$name-*.pdf -o $name-merged.pdf --json") ||
    fail "sbatch $name merge"
  echo "$array $merge"
}
read -r LIST_ARRAY LIST_MERGE < <(submit list "${LIST[@]}")
read -r CARD_ARRAY CARD_MERGE < <(submit cards "${CARD[@]}")
JOBS="$LIST_ARRAY $LIST_MERGE $CARD_ARRAY $CARD_MERGE"
echo "jobs: $JOBS"

# The one-shot runs, here while the cluster works.
"$VZ" "${LIST[@]}" -o "$W"/list-whole.pdf --json || fail "one-shot list"
"$VZ" "${CARD[@]}" -o "$W"/cards-whole.pdf --json || fail "one-shot postcards"

# Every job (each task of the arrays) in a final state.
final() {
  local id line state
  for id in $JOBS; do
    while read -r line; do
      state=$(sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p' <<<"$line")
      case "$state" in
        COMPLETED|FAILED|CANCELLED|TIMEOUT|NODE_FAIL|OUT_OF_MEMORY|BOOT_FAIL|DEADLINE|PREEMPTED) ;;
        *) return 1 ;;
      esac
    done < <(scontrol show job -o "$id")
  done
  return 0
}
for i in $(seq 1 1500); do final && break; sleep 0.2; done
final || fail "the jobs did not finish in 5 minutes: $(squeue)"
for id in $JOBS; do
  while read -r line; do
    grep -q 'JobState=COMPLETED .*ExitCode=0:0' <<<"$line" || fail "job $id: $(grep -o 'JobId=[^ ]*\|JobName=[^ ]*\|JobState=[^ ]*\|ExitCode=[^ ]*\|Reason=[^ ]*' <<<"$line" | tr '\n' ' ')"
  done < <(scontrol show job -o "$id")
done
echo "all jobs completed"
cat "$W"/logs/*.log

# ---- The merged files are the one-shot reports ---------------------------------------
for name in list cards; do
  whole=$W/$name-whole.pdf merged=$W/$name-merged.pdf
  [ -f "$merged" ] || fail "$name: no merged file"
  pw=$(pdfinfo "$whole" | sed -n 's/^Pages: *//p')
  pm=$(pdfinfo "$merged" | sed -n 's/^Pages: *//p')
  [ "$pw" = "$pm" ] && [ "$pw" -gt 4 ] || fail "$name: $pm pages joined, $pw in the one-shot report"
  for n in 0 1 2 3; do [ -f "$W/parts/$name-$n.pdf" ] || fail "$name: shard $n wrote no file"; done
  pdftotext -layout "$whole" "$W/$name-whole.txt"
  pdftotext -layout "$merged" "$W/$name-merged.txt"
  cmp -s "$W/$name-whole.txt" "$W/$name-merged.txt" || fail "$name: the text of the pages differs"
  for p in 1 $(( pw / 4 )) $(( pw / 4 + 1 )) $(( pw / 2 )) "$pw"; do
    pdftoppm -gray -r 30 -f "$p" -l "$p" "$whole" > "$W/w.pgm"
    pdftoppm -gray -r 30 -f "$p" -l "$p" "$merged" > "$W/m.pgm"
    [ -s "$W/w.pgm" ] && cmp -s "$W/w.pgm" "$W/m.pgm" || fail "$name: page $p differs in its pixels"
  done
  echo "$name: $pm pages, the same as the one-shot run"
done
grep -q '"sums":{"Amount":' "$W"/logs/list-0.log || fail "no sums in the shard summary"

stop_all
for p in $(pgrep -f "$T" || true); do fail "a process of the test is still running: $(ps -o args= -p "$p")"; done
echo "every daemon stopped"
