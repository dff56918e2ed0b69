#!/usr/bin/env bash
# Sets up, builds and runs every test headless (AddressSanitizer and
# UndefinedBehaviorSanitizer on). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${ZORVANT_TEST_BUILD:-$ROOT/build/test}
JOBS=${ZORVANT_TEST_JOBS:-$(nproc)}

bash tools/setup.sh

# Every prompt goes through the prompt seam: no dialog call elsewhere.
if git ls-files -z -- core ui shell link charts linechart plot grib records 2>/dev/null | grep -qz .; then
  direct=$(git grep -n -I -E 'QMessageBox::(information|warning|critical|question|about)|QFileDialog::get|QInputDialog::get|QColorDialog::get|\.exec\(\)' \
    -- 'core/*' 'ui/*' 'shell/*' 'link/*' 'charts/*' 'linechart/*' 'plot/*' 'grib/*' 'records/*' ':!ui/QtPrompt.cpp' || true)
  if [ -n "$direct" ]; then
    echo "Dialog calls outside the prompt seam:" >&2
    echo "$direct" >&2
    exit 1
  fi
fi

LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZORVANT_SANITIZE=ON -DZORVANT_SHARED_LIBS=ON "${LAUNCHER[@]}"
cmake --build "$BUILD" -j "$JOBS"

# Tests that need a MariaDB server get one on loopback with a data folder of
# its own; they fail (not skip) without it. The start exports the server's
# variables (and MYSQL_TCP_PORT), which ctest passes on to the tests.
export ZORVANT_REQUIRE_MYSQL=1
export ZORVANT_MARIADB_BASE=${ZORVANT_MARIADB_BASE:-$BUILD/mariadb-test}
source "$ROOT/tools/mariadb-test-server.sh"
trap zorvant_mariadb_stop EXIT
zorvant_mariadb_start

# As root the tests that mount a medium of their own (in a private mount
# namespace, or one in a user namespace) or act as another user run here;
# they fail, not skip, where the machine refuses them.
if [ "$(id -u)" = 0 ]; then
  export ZORVANT_REQUIRE_MOUNTS=1
fi

export QT_QPA_PLATFORM=offscreen
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" --timeout 300 --repeat until-pass:2

# The MySQL tests once more against a server whose default sql_mode is a
# composite that brings ANSI_QUOTES back (strict, as the first server), with
# EMPTY_STRING_IS_NULL and NO_ZERO_DATE beside it.
zorvant_mariadb_stop
ZORVANT_MARIADB_SQL_MODE=ANSI,NO_BACKSLASH_ESCAPES,STRICT_TRANS_TABLES,EMPTY_STRING_IS_NULL,NO_ZERO_DATE \
  zorvant_mariadb_start
ctest -L mysql --output-on-failure -j "$JOBS" --timeout 300 --repeat until-pass:2
