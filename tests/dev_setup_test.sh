#!/usr/bin/env bash
# ./dev setup writes a service-policy file that stops every service start on
# the machine while packages install; it must be gone again on every path:
# after a good install, when apt-get fails, and when the run is stopped. A
# policy file that was there before is left alone. Runs ./dev setup against
# stand-ins for id, dpkg-query and apt-get and a policy file in a temporary
# directory: the machine's packages and its own policy file are not touched.
#
#   tests/dev_setup_test.sh SOURCE_DIR
set -u
Src=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir "$T/bin"
printf '#!/bin/sh\necho 0\n' > "$T/bin/id"
# Nothing is installed.
printf '#!/bin/sh\nexit 1\n' > "$T/bin/dpkg-query"
# apt-get notes whether the policy was in force and then does what FAKE_APT says.
cat > "$T/bin/apt-get" <<'APT'
#!/bin/sh
[ -x "$VZ_POLICY_RC" ] && echo "$1" >> "$APT_LOG"
case "$FAKE_APT:$1" in
  fail:install) exit 100 ;;
  stop:install) kill -TERM "$PPID"; exit 0 ;;
esac
exit 0
APT
chmod +x "$T/bin/"*

Failures=0
check() {  # Name Mode ExpectRc(0|nonzero) PolicyBefore(yes|no)
  local Name=$1 Mode=$2 Expect=$3 Before=$4
  local Policy=$T/policy-rc.d Log=$T/apt.log
  rm -f "$Policy" "$Log"
  [ "$Before" = yes ] && printf '#!/bin/sh\nexit 0\n' > "$Policy" && chmod +x "$Policy"
  PATH="$T/bin:$PATH" VZ_POLICY_RC=$Policy APT_LOG=$Log FAKE_APT=$Mode "$Src/dev" setup >/dev/null 2>&1
  local Rc=$?
  local Ok=1
  if [ "$Expect" = 0 ] && [ $Rc -ne 0 ]; then Ok=0; echo "$Name: exit status $Rc, expected 0"; fi
  if [ "$Expect" != 0 ] && [ $Rc -eq 0 ]; then Ok=0; echo "$Name: exit status 0, expected a failure"; fi
  if ! grep -qx install "$Log" 2>/dev/null; then Ok=0; echo "$Name: the policy was not in force during the install"; fi
  if [ "$Before" = no ] && [ -e "$Policy" ]; then Ok=0; echo "$Name: the policy file was left behind"; fi
  if [ "$Before" = yes ] && ! grep -q 'exit 0' "$Policy" 2>/dev/null; then
    Ok=0; echo "$Name: the policy file that was there before was changed or removed"
  fi
  [ $Ok = 1 ] && echo "$Name: ok" || Failures=$((Failures + 1))
}

check "install succeeds" ok 0 no
check "apt-get fails" fail nonzero no
check "run stopped during the install" stop nonzero no
check "policy file there before, apt-get fails" fail nonzero yes

# The job count of a build: -j N after the command, else CMAKE_BUILD_PARALLEL_LEVEL,
# else every core; the builds that tests start get it through the environment.
# Everything is installed here, and cmake is a stand-in that notes its build
# arguments and the environment's job count.
printf '#!/bin/sh\necho "install ok installed"\n' > "$T/bin/dpkg-query"
cat > "$T/bin/cmake" <<'CMAKE'
#!/bin/sh
[ "$1" = --build ] && echo "$* env=${CMAKE_BUILD_PARALLEL_LEVEL:-}" >> "$CMAKE_LOG"
exit 0
CMAKE
chmod +x "$T/bin/cmake"
jobs() {  # Name Expected EnvLevel Args...
  local Name=$1 Expect=$2 Level=$3
  shift 3
  rm -f "$T/cmake.log"
  env -u CMAKE_BUILD_PARALLEL_LEVEL ${Level:+CMAKE_BUILD_PARALLEL_LEVEL=$Level} PATH="$T/bin:$PATH" CMAKE_LOG=$T/cmake.log \
    VZ_BUILD_DIR=$T/build "$Src/dev" build "$@" >/dev/null 2>&1
  if grep -q -- "--parallel $Expect env=$Expect\$" "$T/cmake.log" 2>/dev/null; then
    echo "$Name: ok"
  else
    echo "$Name: expected $Expect jobs, the build was: $(cat "$T/cmake.log" 2>/dev/null)"
    Failures=$((Failures + 1))
  fi
}
jobs "-j 3" 3 "" -j 3
jobs "-j5" 5 "" -j5
jobs "CMAKE_BUILD_PARALLEL_LEVEL" 2 2
jobs "-j wins over the environment" 7 2 -j 7
jobs "every core by default" "$(nproc)" ""
if env -u CMAKE_BUILD_PARALLEL_LEVEL PATH="$T/bin:$PATH" VZ_BUILD_DIR=$T/build "$Src/dev" build -j x >/dev/null 2>&1; then
  echo "-j x: accepted"; Failures=$((Failures + 1))
else
  echo "-j x: refused: ok"
fi
exit $Failures
