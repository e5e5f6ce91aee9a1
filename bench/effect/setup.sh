#!/usr/bin/env bash
# Installs what the effect's benchmarks and look tools use beyond ./test: OpenCV for the
# side-by-side benchmark, and Debian's free test photographs (python3-skimage) for the
# gallery and the look measure. Then configures and builds the project, so that
# bench_effect_opencv exists.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
missing=()
for p in libopencv-dev python3-skimage; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "Install them first:  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
source "$ROOT/scripts/setup.sh"
echo "Built $BUILD_DIR/bin/bench_effect_opencv"
