#!/usr/bin/env bash
# Starts the built app; without a display it says so and uses Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
app=build/host/zarel
# The web engine's sandbox refuses to run as root.
if [[ $(id -u) -eq 0 ]]; then
  echo "Running as root: the web view's sandbox is turned off for this run."
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: starting Zarel under Xvfb (a virtual display)."
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$app" "$@"
fi
exec "$app" "$@"
