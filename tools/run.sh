#!/usr/bin/env bash
# Sets up, builds (Release) and starts Zorvant.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build/release
JOBS=${ZORVANT_RUN_JOBS:-$(nproc)}
bash tools/setup.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVANT_TESTS=OFF -DZORVANT_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS" --target zorvant aeolyx zorvant-sftp 2>/dev/null || cmake --build "$BUILD" -j "$JOBS"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display found; starting offscreen (set DISPLAY to see the window)" >&2
  export QT_QPA_PLATFORM=offscreen
fi
exec "$BUILD/zorvant" "$@"
