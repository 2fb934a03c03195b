#!/usr/bin/env bash
# Visual C++ cannot run here, but clang-cl takes its switches: configured with it (and nothing
# built), the build shows the flags an MSVC build gets and the tests it would run.  Each program
# must get /W4-level warnings and the runtime NEAREST_FACTORIAL_STATIC asks for, and no GNU-only
# flag; no test may need wine, and the console test must run through a bash that was found.
# Every failure is reported, each with its reason, under set -e too.
# Usage: tests/msvc-flags.sh [BUILD_DIR]   (default: build/msvc-flags)
set -uo pipefail
out=${1:-}
[[ -z $out ]] || { mkdir -p "$out" && out=$(realpath "$out"); } || exit 1  # before the cd
cd "$(dirname "$0")/.." || exit 1
out=${out:-$PWD/build/msvc-flags}
mkdir -p "$out" || exit 1
llvm=/usr/lib/llvm-14/bin  # Debian's clang-tools-14 keeps clang-cl here, off the PATH
clang_cl=$(command -v clang-cl || echo "$llvm/clang-cl")
failed=0
fail() { echo "FAIL static $static${program:+, $program}: $1"; failed=1; }

for static in ON OFF; do
    dir=$out/static-$static program=
    rm -rf "$dir"
    if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNEAREST_FACTORIAL_STATIC=$static \
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=X86 \
        -DCMAKE_C_COMPILER="$clang_cl" -DCMAKE_CXX_COMPILER="$clang_cl" \
        -DCMAKE_C_COMPILER_TARGET=i686-pc-windows-msvc -DCMAKE_CXX_COMPILER_TARGET=i686-pc-windows-msvc \
        -DCMAKE_LINKER=lld-link -DCMAKE_RC_COMPILER=llvm-rc -DCMAKE_MT=llvm-mt \
        -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY -DGTEST_SOURCE_DIR=/usr/src/googletest \
        >"$dir.log" 2>&1; then
        fail "cannot configure with clang-cl: $(cat "$dir.log")"
        continue
    fi
    tests=$(cat "$dir/CTestTestfile.cmake" || true)
    wine=$(grep -i wine <<<"$tests" || true)
    [[ -z $wine ]] || fail "tests that need wine: $wine"
    grep -q -E '^add_test\((\[=\[)?console(\]=\])? "/[^"]*/bash" ' <<<"$tests" ||
        fail "no console test run through a bash that was found"
    runtime=$([[ $static == ON ]] && echo -MT || echo -MD)
    for program in nearest-factorial det_test no-input; do
        if ! commands=$(ninja -C "$dir" -t commands "$program.exe" 2>&1); then
            fail "ninja cannot list its commands: $commands"
            continue
        fi
        ours=$(grep -E -- "-c -- .*/(main|tests/det_test|tests/no-input)\.cpp$" <<<"$commands" || true)
        if [[ -z $ours ]]; then
            fail "no compile command found"
        elif grep -v -q -- " /W4 /permissive- " <<<"$ours"; then
            fail "compiled without /W4 /permissive-"
        fi
        if grep -- " -c -- " <<<"$commands" | grep -v -q -- " $runtime "; then
            fail "compiled without $runtime"
        fi
        gnu=$(grep -o -E -- " (-W(all|extra|pedantic|conversion|shadow)|-static|-Wl,[^ ]*)" \
            <<<"$commands" | sort -u | tr -d '\n' || true)
        [[ -z $gnu ]] || fail "GNU-only flags:$gnu"
    done
done

((failed)) || echo "MSVC: /W4 /permissive-, -MT static, -MD otherwise, no GNU flags, no wine, bash found"
exit $failed
