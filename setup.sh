#!/usr/bin/env bash
# The one set-up script: installs the Debian packages that are missing (as
# root; otherwise names them), configures and builds, then runs what was asked
# (see usage below).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"

PACKAGES=(
  cmake g++ ninja-build pkg-config ccache
  lld  # links the sanitizer build's programs in a fraction of ld.bfd's time
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libssl-dev libcairo2-dev
  libgl-dev libglu1-mesa-dev libosmesa6-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  clang clang-format libclang-rt-14-dev
  python3-ezdxf python3-matplotlib libdxflib-dev
  python3-shapely  # GEOS, which the curve library's comparison test and region_bench measure against
  locales  # the Czech locale source a number-format test compiles
)

install_missing() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup.sh: missing packages; install them as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "setup.sh: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

jobs() { nproc 2>/dev/null || echo 2; }

# build <test|release> [target]: configure and build into build/<kind>
# (everything, or only the target).
build() {
  local kind=$1 dir=build/$1 target=()
  [ $# -ge 2 ] && target=(--target "$2")
  local args=(-S . -B "$dir" -G Ninja)
  if [ "$kind" = test ]; then
    args+=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DVX_SANITIZE=ON)
  else
    args+=(-DCMAKE_BUILD_TYPE=Release -DVX_BENCH=ON)
  fi
  cmake "${args[@]}" >/dev/null
  cmake --build "$dir" -j "$(jobs)" "${target[@]}"
}

usage() {
  cat <<'EOF'
usage: ./setup.sh run | test | build [test|release] | --help
  run                    builds the main job's programs in build/release (optimised) and runs the
                         main job (tools/main_job.sh): four sessions of the companion against the
                         stand-in CAD, in build/release/mainjob
  test                   builds everything in build/test (AddressSanitizer and UBSan) and runs
                         every test (ctest)
  build [test|release]   only configures and builds build/test (the default) or build/release
Each first installs the Debian packages that are missing (as root; otherwise it names them).
EOF
}

cmd=${1:-}
case "$cmd" in
  -h | --help | help)
    usage
    exit 0
    ;;
  run)
    install_missing
    build release main_job  # only what the main job runs, no tests
    exec tools/main_job.sh build/release
    ;;
  test)
    install_missing
    build test
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    cd build/test
    # Twice as many tests as cores: the end-to-end tests spend most of their
    # time waiting on other processes. The time-out only ends a hung test: the
    # slowest took two minutes on an overloaded machine.
    ctest -j "$(($(jobs) * 2))" --output-on-failure --timeout 900
    ;;
  build)
    kind=${2:-test}
    if [ "$kind" != test ] && [ "$kind" != release ] || [ $# -gt 2 ]; then
      echo "setup.sh: unknown build kind: ${*:2}" >&2
      usage >&2
      exit 2
    fi
    install_missing
    build "$kind"
    ;;
  *)
    [ -n "$cmd" ] && echo "setup.sh: unknown command: $cmd" >&2
    usage >&2
    exit 2
    ;;
esac
