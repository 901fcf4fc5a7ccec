#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   fuzz/run.sh [seconds per target, default 60] [target ...]
# Seeds come from fuzz/corpus/<target>/ (committed); what the fuzzer adds goes
# to build/fuzz/corpus/<target>/, crashes to build/fuzz/crashes/<target>/.
# Copy a crash (and small new interesting inputs) into fuzz/corpus/<target>/
# so the unit tests replay it under the normal test build.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(dxf_text dxf_binary text_conv lin_file shape_file hatch_pattern layer_map)
out=$root/build/fuzz
mkdir -p "$out"
CXX=${CXX:-clang++}
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root")
# The code under test, without unit tests and programs. Its literals are plain
# ASCII with escapes, so clang's UTF-8 execution charset gives the same bytes.
srcs=()
for f in "$root"/dxf/*.cpp; do
  case "$f" in *_test.cpp|*_main.cpp|*_fuzz.cpp) ;; *) srcs+=("$f") ;; esac
done
srcs+=("$root"/platform/text/cp1250.cpp "$root"/platform/resource/resource_module.cpp)
# The support-file readers find and read files through the platform's file layer.
for f in "$root"/platform/fs/*.cpp "$root"/platform/os/*.cpp "$root"/platform/runtime/*.cpp "$root"/platform/msgbox/*.cpp; do
  case "$f" in *_test.cpp) ;; *) srcs+=("$f") ;; esac
done
status=0
for t in "${targets[@]}"; do
  echo "== $t: build"
  "$CXX" "${flags[@]}" "$root/fuzz/${t}_fuzz.cpp" "${srcs[@]}" -o "$out/${t}_fuzz"
  mkdir -p "$out/corpus/$t" "$out/crashes/$t"
  echo "== $t: run ${seconds}s"
  if ! "$out/${t}_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$out/crashes/$t/" \
      "$out/corpus/$t" "$root/fuzz/corpus/$t" 2>"$out/$t.log"; then
    echo "!! $t found a problem; see $out/$t.log and $out/crashes/$t/" >&2
    status=1
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$out/$t.log" || true
done
exit $status
