#!/usr/bin/env bash
# Installs what is missing, then builds the suite twice (plain, and with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test on both;
# then builds the fuzz targets with clang and runs each for 20 seconds.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install_deps.sh"
jobs=$(nproc)

bash "$top/scripts/build.sh" "$top/build"
(cd "$top/build" && ctest --output-on-failure -j"$jobs")

bash "$top/scripts/build.sh" "$top/build-asan" -DTOMO_SANITIZE=ON
(cd "$top/build-asan" && ctest --output-on-failure -j"$jobs")

bash "$top/scripts/run_fuzz.sh" 20
