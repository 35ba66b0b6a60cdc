#!/usr/bin/env bash
# Installs the build into a fresh prefix, then builds and runs a separate project against it: the
# README's example, and a fill read back, with the kernel modules copied beside them as the README says.
#   check-package.sh BUILD_DIR WORK_DIR [CMAKE_ARGUMENTS...]   (the build's own flags, e.g. its sanitizers)
set -euo pipefail
build=$1 work=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
# The README's C++ example as a program: its includes, then its statements as the body of main.
example=$(awk '/^```cpp$/ { inside = 1; next } /^```$/ { if (inside) exit } inside' "$here/../../README.md")
{
    grep '^#include' <<<"$example"
    echo 'int main()'
    echo '{'
    grep -v '^#include' <<<"$example"
    echo '}'
} >"$work/readme-example.cpp"
cmake -S "$here" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DREADME_EXAMPLE="$work/readme-example.cpp" "$@" >/dev/null
cmake --build "$work/consumer" >/dev/null
# Every module of the build lies where the library looks for it.
diff <(cd "$build/bin/PTX" && find . | sort) <(cd "$work/consumer/PTX" && find . | sort)
"$work/consumer/readme-example"
output=$("$work/consumer/korrin-consumer")
grep -q "Finished gpu initialization in " <<<"$output"
grep -q "filled and read back" <<<"$output"
echo "package check: passed"
