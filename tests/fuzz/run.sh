#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# Usage: tests/fuzz/run.sh [SECONDS_PER_TARGET]   (default 60)
# New inputs that grow coverage are kept in tests/fuzz/corpus/<target>.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
SECONDS_EACH="${1:-60}"
OUT="$ROOT/build-fuzz"
mkdir -p "$OUT"
QT_FLAGS=$(pkg-config --cflags Qt6Core)
QT_LIBS=$(pkg-config --libs Qt6Core)
FLAGS="-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all"

build_target() {
  local name="$1"; shift
  # shellcheck disable=SC2086
  clang++ $FLAGS $QT_FLAGS -I"$ROOT/platform/core" "$@" -o "$OUT/$name" $QT_LIBS
}

build_target fuzz_amount "$ROOT/tests/fuzz/fuzz_amount.cpp" "$ROOT/platform/core/numtext.cpp"
targets=(fuzz_amount)
if [ -f "$ROOT/tests/fuzz/fuzz_ini.cpp" ]; then
  build_target fuzz_ini "$ROOT/tests/fuzz/fuzz_ini.cpp" "$ROOT"/platform/core/inifile.cpp
  targets+=(fuzz_ini)
fi

status=0
for t in "${targets[@]}"; do
  corpus="$ROOT/tests/fuzz/corpus/${t#fuzz_}"
  mkdir -p "$corpus"
  echo "== $t for ${SECONDS_EACH}s"
  if ! "$OUT/$t" -max_total_time="$SECONDS_EACH" -max_len=4096 -artifact_prefix="$OUT/$t-" "$corpus" 2>"$OUT/$t.log"; then
    echo "$t found a crash; see $OUT/$t.log"
    status=1
  fi
  grep -E '^(#[0-9]+ +DONE|Done)' "$OUT/$t.log" | tail -1 || true
  # Keep only the inputs that add coverage.
  merged="$OUT/$t-merged"
  rm -rf "$merged" && mkdir -p "$merged"
  "$OUT/$t" -merge=1 "$merged" "$corpus" 2>>"$OUT/$t.log" >/dev/null
  rm -f "$corpus"/* && cp "$merged"/* "$corpus"/
  echo "$t corpus: $(ls "$corpus" | wc -l) inputs"
done
exit $status
