# Sourced by the Client benches: moves to the repository root, points
# VEMTRA_BIN_DIR at the build's binaries (an absolute path) and offers
# with_display, which runs a command inside a throw-away desktop session
# when there is no display.
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
bin=${BUILD:-build}/bin
case $bin in /*) ;; *) bin=$PWD/$bin ;; esac
export VEMTRA_BIN_DIR=${VEMTRA_BIN_DIR:-$bin}

with_display() {
  if [ -z "${DISPLAY:-}" ]; then
    exec scripts/with-desktop-session "$@"
  fi
  "$@"
}
