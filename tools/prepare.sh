# Sourced by the top-level scripts: go to the checkout's root, set up the
# machine when run as root, and stop the wine prefix's wineserver on exit
# (a CI run must leave no wineserver or Xvfb behind).
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if [ "$(id -u)" = 0 ]; then
  tools/setup.sh
fi
stop_wine() {
  WINEPREFIX=${STUB_WINEPREFIX:-/var/tmp/stub-wine/prefix} wineserver -k >/dev/null 2>&1 || true
}
trap stop_wine EXIT
jobs=$(nproc)
