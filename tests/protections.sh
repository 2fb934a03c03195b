#!/bin/sh
# The program must keep its protections, read from its file.  Any ELF program (elf): a stack that
# cannot execute and relocations made read-only after start (RELRO), which every toolchain gives.
# The release's Linux programs (hardened), as the distributions build theirs, also: position-
# independent (a static program as a static PIE); relocations bound at start (BIND_NOW, so that
# RELRO covers them all); relative relocations packed (DT_RELR); and, in the switches the
# compiler recorded (.GCC.command.line) for each thing it compiled, the stack protector,
# stack-clash protection and control-flow protection (x86's -fcf-protection, AArch64's branch
# protection); and where the program still has its symbols (the build's, not the release's
# stripped one), in main's own code, a check of the stack's canary and the instruction that
# control-flow protection begins a function with (x86's endbr, AArch64's paciasp or bti), which no
# switch recorded, pragma or later switch can take away unseen.  What Debian 12's
# toolchains cannot give, by machine: a static PIE on 32-bit ARM, RISC-V and IBM Z, which have no
# static-pie start file (rcrt1.o); packed relocations but on x86 (binutils 2.40).
# On Windows: ASLR (DYNAMIC_BASE), DEP (NX_COMPAT) and terminal-server awareness, which Visual
# Studio sets on every console program: bits of DllCharacteristics, read as the number, since
# MinGW's objdump and llvm-objdump spell the last one differently.
# A missing tool is said, and the test skipped (exit status 77).
# Usage: protections.sh elf|hardened READELF PROGRAM | protections.sh pe OBJDUMP PROGRAM.exe
kind=$1 tool=$2 program=$3 failed=0
fail() { echo "$program: $1"; failed=1; }
for needed in "$tool" awk sed grep; do
    command -v "$needed" >/dev/null || { echo "skipped: no $needed to read $program with"; exit 77; }
done

# hardened HEADERS: what the release adds, read from readelf's HEADERS and the recorded switches.
hardened() {
    machine=$(echo "$1" | sed -n 's/^ *Machine: *//p')
    if echo "$1" | grep -q 'Type: *DYN'; then
        echo "$1" | grep -q -E '\(FLAGS\) +.*BIND_NOW' ||
            fail "no BIND_NOW: relocations bound lazily"
        case $machine in
            *X86-64 | *80386)
                echo "$1" | grep -q '(RELR)' ||
                    fail "no DT_RELR: relative relocations not packed" ;;
        esac
    elif echo "$1" | grep -q INTERP; then
        fail "not position-independent"
    else
        case $machine in
            ARM | RISC-V | *S/390) ;;  # no static-pie start file
            *) fail "a static program, but not position-independent (no static PIE)" ;;
        esac
    fi
    switches=$("$tool" -p .GCC.command.line "$program" 2>/dev/null |
        sed -n 's/^ *\[ *[0-9a-f]*\] *//p')
    if [ -z "$switches" ]; then
        fail "no .GCC.command.line: it was not compiled with -frecord-gcc-switches"
        return
    fi
    # Each rule: the switches of one kind, the form the last of them must take, and what it gives.
    rules='-f(no-)?stack-protector(-[a-z]+)?:-fstack-protector-(strong|all):stack protector
-f(no-)?stack-clash-protection:-fstack-clash-protection:stack-clash protection'
    case $machine in
        *X86-64 | *80386) rules="$rules
-f(no-)?cf-protection(=[a-z]+)?:-fcf-protection(=full)?:control-flow protection" ;;
        AArch64) rules="$rules
-mbranch-protection=[a-z+-]+:-mbranch-protection=standard:control-flow protection" ;;
    esac
    set -f  # a record a line, its words not file names
    ifs=$IFS IFS='
'
    lto=false
    for compiled in $switches; do
        # Under LTO the code is made at the link, whose record shows only some of the switches:
        # the stack protector then shows in the code alone.
        case $compiled in "GNU GIMPLE "*) lto=true && continue ;; esac
        while IFS=: read -r family wanted protection; do
            last=$(echo "$compiled" | tr ' ' '\n' | grep -E -x -- "$family" | tail -n 1)
            echo "$last" | grep -q -E -x -- "$wanted" ||
                fail "no $protection: the last switch of its kind is ${last:-none}, not $wanted"
        done <<EOF
$rules
EOF
    done
    IFS=$ifs
    set +f
    symbols=false
    if "$tool" -SW "$program" | grep -q '\.symtab'; then symbols=true; fi
    if $lto && ! $symbols; then
        fail "made with LTO and stripped: neither its switches nor its code show its protections"
    fi
    main_code
}

# main_code: where the program has its symbols, main's code checks the stack's canary (it calls
# __stack_chk_fail), and on x86 and AArch64 begins as control-flow protection has functions
# begin.
main_code() {
    objdump=${tool%readelf}objdump
    $symbols || return 0
    command -v "$objdump" >/dev/null || { echo "$program: no $objdump to read main with"; return; }
    code=$("$objdump" -d --no-show-raw-insn "$program" |
        awk '/^[0-9a-f]+ <main>:$/ { on = 1; next } on && /^$/ { exit } on')
    [ -n "$code" ] || { fail "no main in its code"; return; }
    echo "$code" | grep -q '<__stack_chk_fail' ||
        fail "no stack protector in main's code: it never calls __stack_chk_fail"
    first=$(echo "$code" | awk -F'\t' 'NF > 1 { print $2; exit }')
    case $machine in
        *X86-64) entry=endbr64 ;;
        *80386) entry=endbr32 ;;
        AArch64) entry='paciasp|bti' ;;
        *) return ;;
    esac
    echo "$first" | grep -q -E "^($entry)" ||
        fail "no control-flow protection in main's code: it begins with '$first', not $entry"
}

case $kind in
elf | hardened)
    headers=$("$tool" -hldW "$program") || { echo "$program: its headers cannot be read"; exit 1; }
    # Its flags, which readelf spaces out as R, RW, R E or RWE, between the sizes and the align.
    stack=$(echo "$headers" |
        awk '$1 == "GNU_STACK" { for (i = 7; i < NF; i++) flags = flags $i; print flags }')
    case $stack in
        "") fail "no GNU_STACK header: the stack is executable" ;;
        *E*) fail "its stack is executable (GNU_STACK $stack)" ;;
    esac
    echo "$headers" | grep -q GNU_RELRO || fail "no GNU_RELRO: no read-only relocations"
    [ "$kind" = elf ] || hardened "$headers"
    ;;
pe)
    headers=$("$tool" -p "$program") || { echo "$program: its headers cannot be read"; exit 1; }
    bits=$(echo "$headers" | awk '$1 == "DllCharacteristics" { print $2 }')
    case $bits in
        *[!0-9a-fA-F]* | "") echo "$program: no DllCharacteristics in its headers"; exit 1 ;;
    esac
    for flag in 0040:DYNAMIC_BASE 0100:NX_COMPAT 8000:TERMINAL_SERVER_AWARE; do
        bit=${flag%%:*}
        [ $((0x$bits & 0x$bit)) -ne 0 ] || fail "no ${flag#*:} (0x$bit) in DllCharacteristics 0x$bits"
    done
    ;;
*) echo "usage: protections.sh elf|hardened|pe TOOL PROGRAM"; exit 2 ;;
esac
[ $failed -eq 0 ] && echo "$program: $kind protections in place"
exit $failed
