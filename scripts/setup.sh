#!/usr/bin/env bash
# Installs what is missing, builds nandhost (only what the sample job needs), and runs the sample
# job (outputs in out/sample). The build is configured as scripts/test.sh configures it, so the
# test suite's build reuses it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DNANDALGO_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target nandhost
./build/tools/nandhost/nandhost gen-image examples/sample.img 16
./build/tools/nandhost/nandhost run examples/sample.json --out out/sample
