#!/usr/bin/env bash
# Runs one libFuzzer target for a fixed time and ends with one summary line:
# executions, coverage and corpus size from libFuzzer's final statistics.
# The line is also written to SUMMARY_FILE, so `make test` can list every
# target's figures after the run. A finding fails the test with the fuzzer's
# report and the path of the input that caused it.
#
# usage: run-fuzzer.sh NAME FUZZER SECONDS SUMMARY_FILE ARTIFACT_PREFIX CORPUS [SEEDS...] -- [FUZZER OPTIONS...]
set -uo pipefail

name=$1 fuzzer=$2 seconds=$3 summary=$4 artifacts=$5
shift 5
dirs=()
while (($#)) && [[ $1 != -- ]]; do dirs+=("$1"); shift; done
[[ ${1:-} == -- ]] && shift

mkdir -p "${dirs[0]}" "$(dirname "$summary")" "$(dirname "$artifacts")"
rm -f "$summary"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts" "$@" "${dirs[@]}" >"$log" 2>&1
status=$?

execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
# The last progress line holds the final coverage: "... cov: 480 ft: 1479 corp: 234/70Kb ..."
last=$(grep -E ' cov: [0-9]+' "$log" | tail -n 1)
cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
corp=$(sed -nE 's/.* corp: ([0-9]+\/[0-9A-Za-z]+).*/\1/p' <<<"$last")

if ((status != 0)); then
    echo "fuzz $name: FAILED (exit status $status); the fuzzer's report:"
    grep -vE '^#[0-9]+' "$log" | tail -n 60
    ls "$artifacts"* 2>/dev/null | sed 's/^/reproducer: /'
    exit "$status"
fi
line="fuzz $name: ${execs:-?} executions in ${seconds} s (${rate:-?}/s), coverage ${cov:-?} edges, ${ft:-?} features, corpus ${corp:-?}"
echo "$line"
echo "$line" >"$summary"
