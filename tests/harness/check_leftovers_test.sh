#!/usr/bin/env bash
# scripts/check-leftovers on processes of a test run of its own: those that carry the run's mark
# are named with their pid and command line and ended, with SIGKILL when SIGTERM does not end
# them; a process with another mark is left alone.
# Usage: check_leftovers_test.sh SOURCE_DIR
set -uo pipefail
check=$1/scripts/check-leftovers
run=check-leftovers-test-$$-$RANDOM
pids=()
cleanup() {
  [ ${#pids[@]} -eq 0 ] || kill -KILL "${pids[@]}" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# The variable a sleeper is started with | whether it ignores SIGTERM | how it ends: by which
# signal, or not at all.
cases=(
  "VEXOLAN_TEST_RUN=$run|no|TERM"
  "VEXOLAN_TEST_RUN=$run|yes|KILL"
  "VEXOLAN_TEST_RUN=${run}0|no|running"
  "OTHER_VEXOLAN_TEST_RUN=$run|no|running"
)
for i in "${!cases[@]}"; do
  IFS='|' read -r variable ignores _ <<<"${cases[$i]}"
  if [ "$ignores" = yes ]; then
    env "$variable" bash -c 'trap "" TERM; exec sleep "$0"' $((3600 + i)) &
  else
    env "$variable" sleep $((3600 + i)) &
  fi
  pids+=($!)
done
# A process shows the environment its program was started with: wait for each one's exec.
for i in "${!cases[@]}"; do
  for _ in $(seq 200); do
    [ "$(tr '\0' ' ' <"/proc/${pids[$i]}/cmdline")" = "sleep $((3600 + i)) " ] && break
    sleep 0.1
  done
done

# Quiet: the shell would also tell of the jobs that were killed.
{
  report=$("$check" "$run" 2>&1)
  [ $? -eq 1 ] || fail "check-leftovers did not fail on leftovers: $report"
  for i in "${!cases[@]}"; do
    IFS='|' read -r variable ignores ending <<<"${cases[$i]}"
    pid=${pids[$i]}
    if [ "$ending" = running ]; then
      grep -qF "pid $pid " <<<"$report" && fail "$variable: named: $report"
      kill -0 "$pid" 2>/dev/null || fail "$variable: ended"
    else
      line="check-leftovers: pid $pid of test run $run is still running: sleep $((3600 + i))"
      grep -qxF "$line" <<<"$report" || fail "$variable: not named as '$line': $report"
      wait "$pid"
      got=$?
      [ "$got" -eq $((128 + $(kill -l "$ending"))) ] || fail "$variable: ended with status $got, not by SIG$ending"
    fi
  done
} 2>/dev/null

report=$("$check" "$run")
[ $? -eq 0 ] && [ -z "$report" ] || fail "check-leftovers with nothing left: $report"
exit $status
