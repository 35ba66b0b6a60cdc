#!/usr/bin/env bash
# Every kernel of the given OpenCL texts was launched on Oclgrind at least once: the kernel entries of
# the texts against the names that the tests wrote into the files of LAUNCHES, one a launch. The kernels
# of UNLAUNCHED (names joined by ',') are left out, and must be in the texts.
#   check-launches.sh LAUNCHES UNLAUNCHED TEXT...
set -euo pipefail
launches=$1
unlaunched=$(tr ',' '\n' <<<"$2" | sed '/^$/d' | sort -u)
shift 2
listed=$(grep -ohP '__kernel\s+(__attribute__\s*\(\([^;{]*?\)\)\s*)*void\s+\K\w+' "$@" | sort -u)
if [[ -n $unlaunched ]] && [[ -n $(comm -23 <(echo "$unlaunched") <(echo "$listed")) ]]; then
    echo "not in the texts: $(comm -23 <(echo "$unlaunched") <(echo "$listed") | tr '\n' ' ')"
    exit 1
fi
expected=$(comm -23 <(echo "$listed") <(echo "$unlaunched"))
launched=$(cat "$launches"/*.txt 2>/dev/null | sort -u)
missing=$(comm -23 <(echo "$expected") <(echo "$launched"))
echo "$(wc -l <<<"$expected") kernels in $# texts, $(wc -l <<<"$launched") kernels launched"
if [[ -n $missing ]]; then
    echo "never launched on Oclgrind:"
    echo "$missing"
    exit 1
fi
