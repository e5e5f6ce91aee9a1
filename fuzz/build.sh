#!/usr/bin/env bash
# Builds the fuzz harnesses with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, installing clang and libFuzzer when missing,
# and writes the seed corpora into build-fuzz/seeds/{picture,effect}.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
export BUILD_DIR="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
export BUILD_TYPE=RelWithDebInfo
export EXTRA_PACKAGES="clang libclang-rt-14-dev"
export BUILD_TARGETS="fuzz_picture fuzz_effect fuzz_seeds"
export CMAKE_EXTRA_ARGS="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTESSORIN_SANITIZE=ON -DTESSORIN_FUZZ=ON"
source "$ROOT/scripts/setup.sh"
rm -rf "$BUILD_DIR/seeds"
"$BUILD_DIR/bin/fuzz_seeds" "$ROOT/resources/sample.jpg" "$BUILD_DIR/seeds"
echo "Harnesses in $BUILD_DIR/bin, seeds in $BUILD_DIR/seeds"
