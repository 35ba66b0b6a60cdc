#!/usr/bin/env bash
# Installs the build into a fresh prefix, then builds and runs a separate project against it.
#   check-package.sh BUILD_DIR WORK_DIR [CMAKE_ARGUMENTS...]   (the build's own flags, e.g. its sanitizers)
set -euo pipefail
build=$1 work=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$here" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" "$@" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/korrin-consumer" | grep -q "Finished gpu initialization in "
echo "package check: passed"
