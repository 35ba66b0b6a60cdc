#!/usr/bin/env bash
# Compiles every source of src/ (and every header of the host's libraries) for Windows, against the real
# Windows headers of the MinGW-w64 toolchain in place of the stand-ins' headers, without linking: the
# library must call the platform exactly as Windows declares it.
#
# usage: .ci/mingw-check.sh [BUILD_DIR]     (default: build; the work files go to BUILD_DIR/mingw-check)
#   MINGW_CHECK_JOBS   the files compiled at once (default 4)
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$top/build}" && cd "${1:-$top/build}" && pwd)
work=$build/mingw-check
compiler=x86_64-w64-mingw32-g++-posix
jobs=${MINGW_CHECK_JOBS:-4}

# Stand-in headers that the Windows SDK provides on Windows: the check leaves them out, so that the real
# headers are used. A stand-in of another Windows interface (Direct3D 12, DXGI, ...) is added here.
windows_sdk_standins=(
    platform/windows/include
)

# Headers of Debian's packages that the library uses as they are on Windows. They are reached through
# a folder of links, so that /usr/include itself (the C library of this system) is never searched.
shared_headers=(boost CL xxhash.h Imath gtest gmock)

command -v "$compiler" >/dev/null || { echo "mingw compile check: $compiler is missing (packages.txt)" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/shim" "$work/logs"
for header in "${shared_headers[@]}"; do
    [ -e "/usr/include/$header" ] && ln -s "/usr/include/$header" "$work/shim/$header"
done

# The include folders are those of the build (its compile commands), within include/, src/ and
# platform/, less the stand-ins of the Windows SDK; the host's libraries are searched in any case.
if [ ! -f "$build/compile_commands.json" ]; then
    cmake -S "$top" -B "$build" -G Ninja >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
fi
includes=()
while IFS= read -r folder; do
    relative=${folder#"$top"/}
    case "$relative" in include | include/* | src | src/* | platform/*) ;; *) continue ;; esac
    for standin in "${windows_sdk_standins[@]}"; do [ "$relative" = "$standin" ] && continue 2; done
    includes+=(-I "$folder")
done < <({
    echo "$top/include"
    echo "$top/src"
    find "$top/platform/host" -mindepth 2 -maxdepth 2 -type d -name include | sort
    grep -o -- '-I[^ "]*' "$build/compile_commands.json" | cut -c3-
} | awk '!seen[$0]++')
includes+=(-I "$work/shim")

flags=(-std=c++20 -fsyntax-only -D_WIN32_WINNT=0x0A00 -DUNICODE -D_UNICODE -DNOMINMAX -DWIN32_LEAN_AND_MEAN
    -DKORRIN_BUILDING "${includes[@]}")
# The compiler reads the flags from a response file, one quoted flag a line.
printf "'%s'\n" "${flags[@]}" >"$work/flags"

# check_one FILE: compiles one file; its messages stay in a log beside the file's name when it fails.
check_one() {
    local file=$1 relative=${1#"$top"/}
    local log="$work/logs/$relative.log"
    mkdir -p "$(dirname "$log")"
    local language=()
    [[ "$file" == *.h ]] && language=(-x c++)
    "$compiler" "@$work/flags" "${language[@]}" "$file" >"$log" 2>&1 && rm -f "$log"
    return 0
}
export -f check_one
export compiler top work

mapfile -d '' files < <({
    find "$top/src" -name '*.cpp' -print0
    find "$top/platform/host" -path '*/include/*' -name '*.h' -print0
} | sort -z)

# shellcheck disable=SC2016 # expanded by the child shell
printf '%s\0' "${files[@]}" | xargs -0 -r -P "$jobs" -n 1 bash -c 'check_one "$1"' check_one

failed=0
while IFS= read -r -d '' log; do
    failed=$((failed + 1))
    relative=${log#"$work/logs/"}
    echo "FAILED ${relative%.log}"
    grep -m 5 -E ' error: |fatal error:' "$log" | sed 's/^/    /' || true
done < <(find "$work/logs" -name '*.log' -print0 | sort -z)

if [ $failed -ne 0 ]; then
    echo "mingw compile check: ${#files[@]} files, $failed failed"
    exit 1
fi
echo "mingw compile check: ${#files[@]} files"
