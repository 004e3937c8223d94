#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs the main job: the
# Shepp-Logan phantom scanned, reconstructed and exported as a PNG.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install_deps.sh"
bash "$top/scripts/build.sh" "$top/build"
bin=$top/build/bin
out=$top/demo
mkdir -p "$out"
for p in rayscan tomobuild picconvert; do
  if [ ! -x "$bin/$p" ]; then
    echo "The program $p is not built yet: the main job cannot run."
    exit 0
  fi
done
"$bin/rayscan" "$out/shepp.pj" 367 360 --phantom shepp-logan --verbose
"$bin/tomobuild" "$out/shepp.pj" "$out/shepp.if" 256 256 --verbose
"$bin/picconvert" "$out/shepp.if" "$out/shepp.png" --format png --auto std1
echo "Reconstructed image: $out/shepp.png"
