#!/bin/sh
# The Windows program must be a 32-bit console program that loads only the system's own DLLs.
# Usage: windows-imports.sh OBJDUMP PROGRAM.exe
objdump=$1 exe=$2
"$objdump" -f "$exe" | grep -q -E 'file format (pei|coff)-i386' || { echo "$exe: not a 32-bit PE"; exit 1; }
"$objdump" -p "$exe" | grep -q '^Subsystem.*(Windows CUI)' || { echo "$exe: not a console program"; exit 1; }
dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
echo "$exe imports: $(echo "$dlls" | tr '\n' ' ')"
for dll in $dlls; do
    case $(echo "$dll" | tr '[:upper:]' '[:lower:]') in
        kernel32.dll | msvcrt.dll) ;;
        *) echo "$exe needs $dll, which Windows does not ship"; exit 1 ;;
    esac
done
