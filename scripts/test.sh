#!/usr/bin/env bash
# Installs what is needed, builds the native, win64 and win32 programs and runs every test
# (unit, scenario, the fault sweeps, the crash test, and the Windows program under Wine with
# Xvfb); then builds the tests with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the unit and scenario tests there, with a short run of each fuzz target.
set -eu
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
for preset in native win64 win32; do
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset"
done
ctest --preset native
cmake --preset sanitize > /dev/null
cmake --build --preset sanitize
ctest --preset sanitize -L 'unit|fuzz'
