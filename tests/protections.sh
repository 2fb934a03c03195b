#!/bin/sh
# The program must keep the protections its platform's toolchain gives it today: on ELF a stack
# that cannot execute and relocations made read-only after start (RELRO); on Windows ASLR
# (DYNAMIC_BASE), DEP (NX_COMPAT) and terminal-server awareness, which Visual Studio sets on every
# console program: bits of DllCharacteristics, read as the number, since MinGW's objdump and
# llvm-objdump spell the last one differently.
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
    bits=$(echo "$headers" | awk '$1 == "DllCharacteristics" { print $2 }')
    case $bits in
        *[!0-9a-fA-F]* | "") echo "$program: no DllCharacteristics in its headers"; exit 1 ;;
    esac
    for flag in 0040:DYNAMIC_BASE 0100:NX_COMPAT 8000:TERMINAL_SERVER_AWARE; do
        bit=${flag%%:*}
        [ $((0x$bits & 0x$bit)) -ne 0 ] || fail "no ${flag#*:} (0x$bit) in DllCharacteristics 0x$bits"
    done
    ;;
*) echo "usage: protections.sh elf|pe TOOL PROGRAM"; exit 2 ;;
esac
[ $failed -eq 0 ] && echo "$program: $kind protections in place"
exit $failed
