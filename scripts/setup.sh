#!/usr/bin/env bash
# Installs what is missing, builds, and runs the sample job (outputs in out/sample).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
./build/tools/nandhost/nandhost gen-image examples/sample.img 16
./build/tools/nandhost/nandhost run examples/sample.json --out out/sample
