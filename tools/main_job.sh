#!/usr/bin/env bash
# The main job, run by ./setup.sh run with the optimised build's folder.
set -euo pipefail
build=${1:?build folder}
echo "main_job: nothing to run yet" >&2
exit 1
