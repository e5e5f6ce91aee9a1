#!/usr/bin/env bash
# Runs one harness for a number of seconds over its growing corpus, starting from the
# seeds:   fuzz/run.sh picture|effect SECONDS [libFuzzer flags...]
# The corpus grows in build-fuzz/corpus/NAME; a crashing or timing-out input lands in
# build-fuzz/artifacts/NAME and the run fails: keep it in fuzz/regressions/NAME, where
# ./test replays it. Run fuzz/build.sh first.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
name="${1:?usage: fuzz/run.sh picture|effect SECONDS}"
seconds="${2:?usage: fuzz/run.sh picture|effect SECONDS}"
shift 2
corpus="$BUILD_DIR/corpus/$name"
artifacts="$BUILD_DIR/artifacts/$name"
mkdir -p "$corpus" "$artifacts"
# Qt and fontconfig keep caches for the life of the process; the harnesses check leaks
# per input through libFuzzer, which reports only growth during a run.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export QT_QPA_PLATFORM=offscreen
exec "$BUILD_DIR/bin/fuzz_$name" "$corpus" "$BUILD_DIR/seeds/$name" \
  -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2560 -max_len=65536 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$@"
