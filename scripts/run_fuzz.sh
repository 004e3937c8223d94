#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each for a
# bounded time on a scratch copy of its seed corpus (tests/fuzz/corpus/NAME
# is never changed), a few targets at a time. Fails when any target reports a
# crash, a sanitizer error, a leak, a timeout or running out of memory; the
# input that did it is kept in build-fuzz/fuzz-run/NAME/.
# Usage: run_fuzz.sh [SECONDS] [NAME...]   (default: 20 seconds, every target)
# FUZZ_PARALLEL sets how many targets run at once (default 4). FUZZ_MAX_LEN
# sets libFuzzer's -max_len, the largest input it makes, and passes
# -len_control=0 with it, so that inputs up to that size are tried at once
# rather than after the length limit has slowly grown from small inputs.
# Without it libFuzzer makes inputs of up to 4096 bytes, or up to the size of
# the largest seed when a seed is larger (as the projection files of many
# views are).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
[ $# -gt 0 ] && shift
parallel=${FUZZ_PARALLEL:-4}
max_len=${FUZZ_MAX_LEN:-}
if [ -n "$max_len" ] && ! [[ $max_len =~ ^[1-9][0-9]*$ ]]; then
  echo "run_fuzz.sh: FUZZ_MAX_LEN must be a whole number of bytes, at least 1" >&2
  exit 1
fi
# libFuzzer reads a time of 0 as no limit.
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "run_fuzz.sh: the time must be a whole number of seconds, at least 1" >&2
  exit 1
fi
build=$top/build-fuzz

CC=clang CXX=clang++ bash "$top/scripts/build.sh" "$build" -DTOMO_FUZZ=ON

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$top"/tests/fuzz/fuzz_*.cpp; do
    n=$(basename "$f" .cpp)
    names+=("${n#fuzz_}")
  done
fi

run_one() {
  local name=$1 dir=$build/fuzz-run/$1
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/findings"
  cp "$top/tests/fuzz/corpus/$name"/* "$dir/corpus/"
  local opts=()
  [ -f "$top/tests/fuzz/$name.dict" ] && opts=(-dict="$top/tests/fuzz/$name.dict")
  [ -n "$max_len" ] && opts+=(-max_len="$max_len" -len_control=0)
  local rc=0
  (cd "$dir" && "$build/bin/fuzz_$name" "${opts[@]}" -max_total_time="$seconds" -timeout=25 \
      -print_final_stats=1 -artifact_prefix="$dir/findings/" corpus </dev/null >log.txt 2>&1) || rc=$?
  echo "$rc" >"$dir/rc"
}

for name in "${names[@]}"; do
  if [ ! -x "$build/bin/fuzz_$name" ]; then
    echo "run_fuzz.sh: no fuzz target fuzz_$name" >&2
    exit 1
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_one "$name" &
done
wait

failed=0
passed=0
for name in "${names[@]}"; do
  dir=$build/fuzz-run/$name
  rc=$(cat "$dir/rc")
  runs=$(grep -a -o 'stat::number_of_executed_units: [0-9]*' "$dir/log.txt" | grep -o '[0-9]*$' || true)
  if [ "$rc" = 0 ]; then
    echo "fuzz_$name: ${runs:-0} inputs in ${seconds} s, no finding"
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "fuzz_$name: FAILED (exit $rc); its input is in $dir/findings/"
    grep -a -A40 -E '^==[0-9]+==|ERROR: libFuzzer|runtime error' "$dir/log.txt" | head -60
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
