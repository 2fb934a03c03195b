#!/bin/sh
# The program must keep the protections its platform's toolchain gives it today: on ELF a stack
# that cannot execute and relocations made read-only after start (RELRO); on Windows ASLR
# (DYNAMIC_BASE), DEP (NX_COMPAT) and TERMINAL_SERVICE_AWARE, which Visual Studio sets on every
# console program.
# Usage: protections.sh elf READELF PROGRAM | protections.sh pe OBJDUMP PROGRAM.exe
kind=$1 tool=$2 program=$3 failed=0
fail() { echo "$program: $1"; failed=1; }
case $kind in
elf)
    headers=$("$tool" -lW "$program") || { echo "$program: its headers cannot be read"; exit 1; }
    stack=$(echo "$headers" | awk '$1 == "GNU_STACK" { print $7 }')
    case $stack in
        "") fail "no GNU_STACK header: the stack is executable" ;;
        *E*) fail "its stack is executable (GNU_STACK $stack)" ;;
    esac
    echo "$headers" | grep -q GNU_RELRO || fail "no GNU_RELRO: no read-only relocations"
    ;;
pe)
    headers=$("$tool" -p "$program") || { echo "$program: its headers cannot be read"; exit 1; }
    for flag in DYNAMIC_BASE NX_COMPAT TERMINAL_SERVICE_AWARE; do
        echo "$headers" | grep -q -w "$flag" || fail "no $flag in its DllCharacteristics"
    done
    ;;
*) echo "usage: protections.sh elf|pe TOOL PROGRAM"; exit 2 ;;
esac
[ $failed -eq 0 ] && echo "$program: $kind protections in place"
exit $failed
