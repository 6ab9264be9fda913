#!/bin/bash
# Builds both presets and runs every test: the host build (ASan, UBSan),
# the win32 build under wine, the checks of stub.exe and a short fuzzing
# run. Sets up a fresh machine first (needs root for that).
set -euo pipefail
. "$(dirname "$0")/prepare.sh"
cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"

ctest --preset host
ctest --preset win32
tools/check-stub.sh build/win32/frontend/stub.exe MainWndProc StubFileWrite

if [ -x build/host/fuzz/run-fuzz.sh ]; then
  build/host/fuzz/run-fuzz.sh "${STUB_FUZZ_SECONDS:-60}"
fi
echo "run-tests: all passed"
