#!/usr/bin/env bash
# Installs OpenCV for the side-by-side benchmark of the effect (not needed by ./test),
# then configures and builds the project so that bench_effect_opencv exists.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
if ! dpkg-query -W -f='${Status}' libopencv-dev 2>/dev/null | grep -q "install ok installed"; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "Install OpenCV first:  sudo apt-get install -y libopencv-dev" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends libopencv-dev
fi
source "$ROOT/scripts/setup.sh"
echo "Built $BUILD_DIR/bin/bench_effect_opencv"
