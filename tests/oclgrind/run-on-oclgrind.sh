#!/usr/bin/env bash
# Runs a command with OpenCL on the Oclgrind simulator alone (its ICD library, the only one the loader
# sees), which interprets every kernel and reports out-of-bounds accesses, uses of uninitialised memory,
# data races in local and global memory, barrier divergence and failed API calls. Shows the command's
# output and writes the names of the kernels it launched to LAUNCHES, one a launch. Fails when the
# command fails or Oclgrind reports anything.
#   run-on-oclgrind.sh ICD LAUNCHES COMMAND...
# A caller may set OCLGRIND_UNINITIALIZED empty to leave that check out.
set -uo pipefail
icd=$1
launches=$2
shift 2
if [[ ! -f $icd ]]; then
    echo "Oclgrind is missing: no ICD library '$icd'" >&2
    exit 1
fi
output=$(mktemp)
trap 'rm -f "$output"' EXIT
mkdir -p "$(dirname "$launches")"
: >"$launches"
export OCL_ICD_VENDORS=$icd
export OCLGRIND_CHECK_API=1 OCLGRIND_DATA_RACES=1 OCLGRIND_UNINITIALIZED=${OCLGRIND_UNINITIALIZED-1}
export OCLGRIND_INST_COUNTS=1
# The device's memory, as the library's device requirements ask for (the default is 128 MiB).
export OCLGRIND_GLOBAL_MEM_SIZE=$((2 << 30))
# Oclgrind 21.10 cannot run llvm.experimental.noalias.scope.decl, which its compiler's inliner leaves in
# optimised kernels, so that it would refuse to make them.
export OCLGRIND_BUILD_OPTIONS=-cl-opt-disable
# The instruction counts, printed after each launch, give the kernel's name; the counts are left out.
"$@" 2>&1 | awk -v launches="$launches" -v quote="'" '
    /^Instructions executed for kernel / {
        rest = substr($0, index($0, quote) + 1)
        print substr(rest, 1, index(rest, quote) - 1) >>launches
        counts = 1
        next
    }
    counts && /^ *[0-9]+ - / { next }
    counts && /^$/ { counts = 0; next }
    { counts = 0; print; fflush() }' | tee "$output"
status=${PIPESTATUS[0]}
# Its reports go to the standard error (a log file of its own is begun anew with every context): each
# report of a kernel names the kernel on a line of its own, each failed call the function.
reports=$(grep -c -P '^\tKernel: ' "$output")
grep -q -e 'Oclgrind - OpenCL runtime error detected' -e 'OCLGRIND FATAL ERROR' "$output" && ((reports += 1))
((reports == 0)) || echo "Oclgrind reported the faults above"
echo "$(wc -l <"$launches") kernel launches on Oclgrind"
((status == 0 && reports == 0))
