#!/usr/bin/env bash
# scripts/retry-tracer-crash on a stand-in case that counts its runs: a case that passed and whose
# leak check's tracer crashed runs once more and takes the second run's status; a case that
# failed, or ended otherwise, runs once.
set -euo pipefail
SCRIPT="$(cd "$(dirname "$0")/../.." && pwd)/scripts/retry-tracer-crash"
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The stand-in prints what the first run's lines say ($1) and exits with $2; later runs print
# a plain pass and exit 0.
cat >"$SCRATCH/case" <<'CASE'
#!/usr/bin/env bash
count_file="$(dirname "$0")/runs"
runs=$(($(cat "$count_file" 2>/dev/null || echo 0) + 1))
echo "$runs" >"$count_file"
if [ "$runs" -gt 1 ]; then echo "[  PASSED  ] 1 test."; exit 0; fi
printf '%b' "$1"
exit "$2"
CASE
chmod +x "$SCRATCH/case"

crash='Tracer caught signal 11: addr=0x0 pc=0x1 sp=0x2\n==1==LeakSanitizer has encountered a fatal error.\n'
check() { # what the first run prints, its status, the runs expected, the status expected
  rm -f "$SCRATCH/runs"
  set +e
  "$SCRIPT" "$SCRATCH/case" "$1" "$2" >/dev/null 2>&1
  local status=$?
  set -e
  [ "$(cat "$SCRATCH/runs")" = "$3" ] || fail "'$1' ran $(cat "$SCRATCH/runs") times, not $3"
  [ "$status" = "$4" ] || fail "'$1' ended with $status, not $4"
}
check "[  PASSED  ] 1 test.\n$crash" 1 2 0
check "[  FAILED  ] 1 test.\n$crash" 1 1 1
check "[  PASSED  ] 1 test.\n==1==ERROR: LeakSanitizer: detected memory leaks\n" 1 1 1
check "[  PASSED  ] 1 test.\n" 0 1 0
echo "retry-tracer-crash: all cases pass"
