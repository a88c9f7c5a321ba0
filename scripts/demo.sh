#!/bin/sh
# Builds the monitor and runs it in the demo working directory build/bin-TVX.
# With a display it opens in a window; without one it runs on Qt's VNC
# platform (connect a VNC viewer to port 5900 of this machine, for example
# through "ssh -L 5900:localhost:5900"). Host actions are never live here:
# where the monitor would reboot, it ends and this script starts it again.
set -e
cd "$(dirname "$0")/.."
./scripts/build.sh
cd "${BUILD_DIR:-build}/bin-TVX"
unset MOULD_HOST_ACTIONS
if [ -z "$QT_QPA_PLATFORM" ] && [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
  export QT_QPA_PLATFORM="vnc:size=1920x1080"
  echo "No display: the monitor runs on Qt's VNC platform, port 5900."
fi
while :; do
  rc=0
  ./mouldmonitor "$@" || rc=$?
  [ "$rc" -eq 77 ] || exit "$rc"
  echo "The monitor asked for a reboot; restarting it."
done
