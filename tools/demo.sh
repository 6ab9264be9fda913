#!/bin/bash
# The main job: builds stub.exe, the build tool and the demo engine (the
# test engine, whose script tells it to take pictures), packs a demo
# installer over two payload files (a splash drawn by
# tools/demo/make_splash.py, the script, the engine and four files to
# install), runs it under wine and checks what it installed.
# Leaves build/demo/splash.png, gradient.png and installed.png, and the
# installed files in build/demo/installed/.
# Sets up a fresh machine first (needs root for that).
set -euo pipefail
. "$(dirname "$0")/prepare.sh"
cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs" --target stubpack
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs" --target stub test_engine

out=build/demo
rm -rf "$out"
mkdir -p "$out/installed"
winpath() { echo "Z:$(realpath -m "$1" | tr / '\\')"; }

python3 tools/demo/make_splash.py "$out/splash.dib" 360 200
files=(README.md DEVELOPERS.md tools/demo/make_splash.py "$out/splash.dib")
# The engine installs each further entry into build/demo/installed: the
# second one from handle -1 into memory, so that its payload file is opened
# by the engine's DiskPrompt; the cut below puts its end in the second file.
{
  echo "demo $(winpath "$out")"
  echo "hold 1500"
  echo "disk $(winpath "$out/setup.exe.2")"
  n=4
  for f in "${files[@]}"; do
    dest=$(winpath "$out/installed/$(basename "$f")")
    if [ "$n" = 5 ]; then
      echo "entry $n closed memory:$(stat -c %s "$f") $dest"
    else
      echo "entry $n open file $dest"
    fi
    n=$((n + 1))
  done
} >"$out/script.txt"
entries=()
for f in "${files[@]}"; do entries+=(--entry "$f"); done

# Window mode 0 (the screen), no caption; a blue fade from (0,0,255) down to black.
build/host/tools/stubpack --stub build/win32/frontend/stub.exe --out "$out/setup.exe" \
  --splash "$out/splash.dib" --script "$out/script.txt" --engine build/win32/tests/engine/test_engine.dll \
  "${entries[@]}" --split 5:200 \
  --flags 0 --gradient 0,0,255,0,0,-255 --font Arial --points 12 \
  --title "KTVR Demo Setup" --line "Preparing the installation..."
echo "demo: packed $out/setup.exe ($(stat -c %s "$out/setup.exe") bytes) and $out/setup.exe.2 ($(stat -c %s "$out/setup.exe.2") bytes)"

set +e
STUB_SCREEN=1024x768x24 tools/wine-run.sh "$out/setup.exe"
rc=$?
set -e
echo "demo: setup.exe ended with exit code $rc"

status=0
for f in "${files[@]}"; do
  if cmp -s "$f" "$out/installed/$(basename "$f")"; then
    echo "demo: installed $(basename "$f") ($(stat -c %s "$f") bytes), identical to its source"
  else
    echo "demo: $(basename "$f") was not installed whole" >&2
    status=1
  fi
done
for shot in splash gradient installed; do
  if [ -f "$out/$shot.bmp" ]; then
    bmptopnm "$out/$shot.bmp" 2>/dev/null | pnmtopng >"$out/$shot.png"
    rm -f "$out/$shot.bmp"
    echo "demo: wrote $out/$shot.png"
  else
    echo "demo: no picture of the $shot screen" >&2
    status=1
  fi
done
[ "$rc" = 0 ] || status=1
exit $status
