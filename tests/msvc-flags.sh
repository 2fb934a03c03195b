#!/usr/bin/env bash
# Visual C++ cannot run here, but clang-cl takes its switches: configured with it (and nothing
# built), the build shows the flags an MSVC build gets.  Each program must get /W4-level warnings
# and the runtime NEAREST_FACTORIAL_STATIC asks for, and no GNU-only flag.
# Usage: tests/msvc-flags.sh [BUILD_DIR]   (default: build/msvc-flags)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/msvc-flags}
llvm=/usr/lib/llvm-14/bin  # Debian's clang-tools-14 keeps clang-cl here, off the PATH
clang_cl=$(command -v clang-cl || echo "$llvm/clang-cl")
failed=0
fail() { echo "FAIL $program, static $static: $1"; failed=1; }

for static in ON OFF; do
    dir=$out/static-$static
    rm -rf "$dir" && mkdir -p "$out"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNEAREST_FACTORIAL_STATIC=$static \
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=X86 \
        -DCMAKE_C_COMPILER="$clang_cl" -DCMAKE_CXX_COMPILER="$clang_cl" \
        -DCMAKE_C_COMPILER_TARGET=i686-pc-windows-msvc -DCMAKE_CXX_COMPILER_TARGET=i686-pc-windows-msvc \
        -DCMAKE_LINKER=lld-link -DCMAKE_RC_COMPILER=llvm-rc -DCMAKE_MT=llvm-mt \
        -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY -DGTEST_SOURCE_DIR=/usr/src/googletest \
        >"$dir.log" 2>&1 || { cat "$dir.log" >&2; exit 1; }
    runtime=$([[ $static == ON ]] && echo -MT || echo -MD)
    for program in nearest-factorial det_test; do
        commands=$(ninja -C "$dir" -t commands "$program.exe")
        ours=$(grep -E -- "-c -- .*/(main|tests/det_test)\.cpp$" <<<"$commands")
        [[ -n $ours ]] || fail "no compile command found"
        grep -v -q -- " /W4 /permissive- " <<<"$ours" && fail "compiled without /W4 /permissive-"
        grep -- " -c -- " <<<"$commands" | grep -v -q -- " $runtime " && fail "compiled without $runtime"
        gnu=$(grep -o -E -- " (-W(all|extra|pedantic|conversion|shadow)|-static|-Wl,[^ ]*)" \
            <<<"$commands" | sort -u | tr -d '\n' || true)
        [[ -z $gnu ]] || fail "GNU-only flags:$gnu"
    done
done

((failed)) || echo "MSVC flags: /W4 /permissive-, -MT static, -MD otherwise, no GNU flags"
exit $failed
