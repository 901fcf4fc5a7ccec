#!/usr/bin/env bash
# Builds the libFuzzer programs (clang, VX_FUZZ: the CMake targets <name>_fuzzer
# of fuzz/CMakeLists.txt, linked with the folder libraries) and runs each for a
# bounded time.
#   fuzz/run.sh [seconds per target, default 60] [target ...]
# Seeds come from fuzz/corpus/<target>/ (committed); what the fuzzer adds goes
# to build/fuzz/corpus/<target>/, crashes to build/fuzz/crashes/<target>/.
# Copy a crash (and small new interesting inputs) into fuzz/corpus/<target>/
# so the test build replays it (the tests FuzzReplay.<target>).
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(sed -n 's/^  \([a-z_0-9]*\):[a-z0-9_]*$/\1/p' "$root/fuzz/CMakeLists.txt")
fi
out=${VX_FUZZ_BUILD:-$root/build/fuzz}
CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DVX_SANITIZE=ON -DVX_FUZZ=ON >/dev/null
cmake --build "$out" -j"$(nproc)" --target "${targets[@]/%/_fuzzer}"
# libFuzzer's own libstdc++ is loaded before the shared sanitizer runtime; nothing there allocates first.
export ASAN_OPTIONS=${ASAN_OPTIONS:-verify_asan_link_order=0:detect_leaks=1}
status=0
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/crashes/$t"
  echo "== $t: run ${seconds}s"
  if ! "$out/bin/${t}_fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$out/crashes/$t/" \
      "$out/corpus/$t" "$root/fuzz/corpus/$t" 2>"$out/$t.log"; then
    echo "!! $t found a problem; see $out/$t.log and $out/crashes/$t/" >&2
    status=1
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$out/$t.log" || true
done
exit $status
