#!/usr/bin/env bash
# Installs the Debian packages the project needs when any is missing, then configures
# and builds the project. Sourced by ./run and ./test; BUILD_DIR and BUILD_TYPE choose
# the build, CMAKE_EXTRA_ARGS adds configuration options, BUILD_TARGETS limits what is
# built (default: everything) and BUILD_WHAT names it in the progress line. The build's
# output is one progress line; every other line it writes (warnings, errors) is shown whole.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
BUILD_TYPE="${BUILD_TYPE:-Release}"

PACKAGES=(
  g++ cmake make pkg-config
  qt6-base-dev libqt6test6 libgl-dev
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  libjpeg62-turbo-dev libpng-dev
  libhwy-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk
  desktop-file-utils
  dpkg-dev file appstream lintian
  clang-format
  xvfb openbox xdotool libx11-dev
  qt6-svg-dev chromium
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

# Reads the build's output: make's "[ 42%] Building ..." lines become one line that rewrites
# itself on a terminal (nothing elsewhere); every other line is passed on whole.
show_progress() {
  local line percent="" tty=0 pending=0
  [[ -t 1 ]] && tty=1
  while IFS= read -r line; do
    if [[ $line =~ ^\[\ *([0-9]+)%\]\  ]]; then
      percent=${BASH_REMATCH[1]}
      if ((tty)); then
        printf '\r\033[KBuilding %s: %s%%' "${BUILD_WHAT:-everything}" "$percent"
        pending=1
      fi
    elif [[ $line =~ ^(Consolidate\ compiler\ generated|Scanning\ dependencies) ]]; then
      continue
    else
      if ((pending)); then printf '\n'; pending=0; fi
      printf '%s\n' "$line"
    fi
  done
  if ((pending)); then printf '\r\033[K'; fi
}

started=$SECONDS
[[ -t 1 ]] || echo "Building ${BUILD_WHAT:-everything}..."
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" ${CMAKE_EXTRA_ARGS:-} >/dev/null
# pipefail (above) makes the pipeline fail when the build fails.
# shellcheck disable=SC2086  # BUILD_TARGETS is a list of target names
if ! cmake --build "$BUILD_DIR" --parallel "$JOBS" ${BUILD_TARGETS:+--target $BUILD_TARGETS} 2>&1 |
  show_progress; then
  echo "The build of ${BUILD_WHAT:-everything} failed (the errors are above)." >&2
  exit 1
fi
if ((SECONDS - started > 5)); then
  echo "Built ${BUILD_WHAT:-everything} in $((SECONDS - started)) s."
fi
