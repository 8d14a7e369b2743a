#!/usr/bin/env bash
# Runs every fuzz target built by the fuzz preset for a bounded time from its
# committed seed corpus (new inputs go to a scratch directory). Fails on any
# crash, sanitizer report, leak or time-out; prints the executions per target.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"
build=build/fuzz/fuzz
status=0
for fuzzer in "$build"/*/*Fuzzer; do
    family=$(basename "$(dirname "$fuzzer")")
    name=$(basename "$fuzzer")
    scratch=$(mktemp -d)
    log="$scratch/log"
    artifacts="build/fuzz/artifacts/$name"
    mkdir -p "$artifacts"
    echo "fuzz: $name for ${seconds}s"
    if "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" \
        "$scratch" "fuzz/$family/corpus" >"$log" 2>&1; then
        runs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
        echo "fuzz: $name passed, ${runs:-?} executions"
    else
        echo "fuzz: $name FAILED (inputs kept in $artifacts)"
        tail -n 60 "$log"
        status=1
    fi
    rm -rf "$scratch"
done
exit $status
