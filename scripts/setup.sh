#!/usr/bin/env bash
# Installs the Debian packages the project needs when any is missing, then configures
# and builds the project. Sourced by ./run and ./test; BUILD_DIR and BUILD_TYPE choose
# the build, CMAKE_EXTRA_ARGS adds configuration options and BUILD_TARGETS limits what
# is built (default: everything).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
BUILD_TYPE="${BUILD_TYPE:-Release}"

PACKAGES=(
  g++ cmake make pkg-config
  qt6-base-dev libqt6test6 libgl-dev
  libjpeg62-turbo-dev
  libhwy-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk
  desktop-file-utils
)
# Tools only some builds need (the fuzz build's clang) come through EXTRA_PACKAGES.
read -r -a extra <<<"${EXTRA_PACKAGES:-}"
PACKAGES+=("${extra[@]}")

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

JOBS="$(nproc 2>/dev/null || echo 2)"
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" ${CMAKE_EXTRA_ARGS:-} >/dev/null
# shellcheck disable=SC2086  # BUILD_TARGETS is a list of target names
cmake --build "$BUILD_DIR" --parallel "$JOBS" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
