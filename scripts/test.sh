#!/usr/bin/env bash
# Builds and runs the whole test suite twice: warnings as errors, then under AddressSanitizer and
# UndefinedBehaviorSanitizer. Builds are incremental: a build/ left by scripts/setup.sh is reused.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
cmake -S . -B build -DNANDALGO_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
cmake -S . -B build-asan -DNANDALGO_WERROR=ON -DNANDALGO_SANITIZE=ON -DNANDALGO_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
