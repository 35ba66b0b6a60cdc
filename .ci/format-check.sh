#!/usr/bin/env bash
# Fails when a C++ file of the project is not formatted as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.h' '*.cpp' '*.hpp' '*.cl' '*.cu' '*.kr')
clang-format --dry-run --Werror "${files[@]}"
echo "format check: ${#files[@]} files"
