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
# The system files the monitor reads come from the demo's own system root.
export MOULD_SYSTEM_ROOT="${MOULD_SYSTEM_ROOT-$PWD/sysroot}"
# Two simulated cameras (demo/cameras.md); set MOULD_CAMERA_SIM= to run without.
export MOULD_CAMERA_SIM="${MOULD_CAMERA_SIM-cameras.json}"
if [ -z "$QT_QPA_PLATFORM" ] && [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
  export QT_QPA_PLATFORM="vnc:size=1920x1080"
  echo "No display: the monitor runs on Qt's VNC platform, port 5900."
fi
# The simulated moulding machine and its IO board on a pseudo-terminal
# (tools/machinesim/README.md); its event lines appear here. It ends with this
# script. Set MOULD_IO_DEVICE to use another board instead.
if [ -z "$MOULD_IO_DEVICE" ]; then
  rm -f machinesim.dev
  # At an alarm the operator takes the part out and waits 20 s at the screen
  # for "Re-detected" before he goes to the safety door.
  ./machinesim --screen-wait-ms 20000 &
  machine=$!
  trap 'kill "$machine" 2>/dev/null || :' EXIT
  trap 'exit 130' INT TERM
  tries=0
  until [ -s machinesim.dev ]; do
    kill -0 "$machine" 2>/dev/null || { echo "machinesim did not start."; exit 1; }
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || { echo "machinesim wrote no device file."; exit 1; }
    sleep 0.1
  done
  MOULD_IO_DEVICE=$(cat machinesim.dev)
  export MOULD_IO_DEVICE
fi
while :; do
  rc=0
  ./mouldmonitor "$@" || rc=$?
  [ "$rc" -eq 77 ] || exit "$rc"
  echo "The monitor asked for a reboot; restarting it."
done
