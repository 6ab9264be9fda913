#!/bin/bash
# The main job: builds stub.exe and the build tool, packs a demo installer
# (a splash bitmap drawn by tools/demo/make_splash.py, a script, an engine
# placeholder), runs it under wine, and shows its screens with the front
# end's own window code, leaving build/demo/splash.png and gradient.png.
# Sets up a fresh machine first (needs root for that).
set -euo pipefail
. "$(dirname "$0")/prepare.sh"
cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs" --target stubpack
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs" --target stub showcase

out=build/demo
mkdir -p "$out"
python3 tools/demo/make_splash.py "$out/splash.dib" 360 200
printf 'demo script: copy nothing, say hello\n' >"$out/script.txt"
printf 'engine placeholder\n' >"$out/engine.dll"
# Window mode 0 with a caption; a blue fade from (0,0,255) down to black.
build/host/tools/stubpack --stub build/win32/frontend/stub.exe --out "$out/setup.exe" \
  --splash "$out/splash.dib" --script "$out/script.txt" --engine "$out/engine.dll" \
  --flags 0x8 --gradient 0,0,255,0,0,-255 --font Arial --points 12 \
  --title "KTVR Demo Setup" --line "Preparing the installation..."
echo "demo: packed $out/setup.exe ($(stat -c %s "$out/setup.exe") bytes)"

set +e
STUB_SCREEN=1024x768x24 tools/wine-run.sh "$out/setup.exe"
rc=$?
set -e
echo "demo: setup.exe read its payload header and ended with exit code $rc"

winout="Z:$(realpath "$out" | tr / '\\')"
STUB_SCREEN=1024x768x24 tools/wine-run.sh build/win32/tools/showcase.exe "$out/setup.exe" "$winout"
for shot in splash gradient; do
  bmptopnm "$out/$shot.bmp" 2>/dev/null | pnmtopng >"$out/$shot.png"
  rm -f "$out/$shot.bmp"
  echo "demo: wrote $out/$shot.png"
done
