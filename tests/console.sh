#!/usr/bin/env bash
# Runs the program as a process of its own on each case and judges the exact bytes it writes and
# its exit status.  Usage: console.sh [EMULATOR...] PROGRAM
set -u
program=("$@")
# Every run ends by itself: a program still running after a minute is hanging (status 124).
run=(timeout -k 5 60 "${program[@]}")
# Windows has no SIGPIPE and no ptys under wine; WASI has no signals, and Node opens /dev/null
# in place of a closed standard stream before the program starts.
case ${program[-1]} in
    *.exe) system=windows ;;
    *.wasm) system=wasi ;;
    *) system=unix ;;
esac
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0

# judge NAME STATUS WANT_STATUS WANT_OUT [WANT_ERR]: the run just made wrote exactly WANT_OUT and
# exited WANT_STATUS; its standard error is empty, or one line matching the glob WANT_ERR.
judge() {
    local name=$1 status=$2 want_status=$3 want_out=$4 want_err=${5:-} why=
    local err got err_like=false
    err=$(<"$tmp/err")
    got=$(cat "$tmp/out" && printf x)  # keeps any trailing line end in sight
    # shellcheck disable=SC2053  # WANT_ERR is a glob
    [[ $err == $want_err && $(wc -l <"$tmp/err") -eq 1 ]] && err_like=true
    if [[ $status -ne $want_status ]]; then
        why="exit status $status, want $want_status"
    elif ! printf '%s' "$want_out" | cmp -s - "$tmp/out"; then
        why="wrote $(printf %q "${got%x}"), want $(printf %q "$want_out")"
    elif [[ -z $want_err && -s $tmp/err ]]; then
        why="wrote to standard error: $err"
    elif [[ -n $want_err ]] && ! $err_like; then
        why="standard error '$err', want one line like '$want_err'"
    fi
    if [[ -n $why ]]; then
        printf 'FAIL %s: %s\n' "$name" "$why"
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
    fi
}

# check IN OUT [ARG...]: fed the bytes IN (printf %b escapes), the program writes OUT, exits 0.
check() {
    local in=$1 want=$2
    shift 2
    printf '%b' "$in" >"$tmp/in"
    "${run[@]}" "$@" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
    judge "input '$in' ${*:+args $*}" $? 0 "$want"
}

#     input                        output
check '100\n'                      120
check '  42 word'                  24
check '+7'                         6
check '007'                        6
check '016'                        24  # octal 14 would give 6
check '5 1000'                     6
check '12abc'                      6
check '\t\n\v\f\r 720\r\n'         720
check '000000000000000000000120'   120
check '2'                          2
check '4'                          2  # tie between 2! and 3!
check '5'                          6
check '15'                         6  # tie
check '16'                         24
check '259459200'                  39916800  # tie
check '259459201'                  479001600
check '479001600'                  479001600
check '+2147483647'                479001600
check '-2147483648'                2
# Ordinary negative numbers: read as their absolute value, each would give another answer.
check '-5'                         2
check '-100'                       2
check '-479001600'                 2
# Out of the int range: the nearest bound.
check '2147483648'                 479001600
check '99999999999999999999999'    479001600
check '-2147483649'                2
check '-99999999999999999999999'   2
# Not a number: read as 0.
check 'word'                       2
check '-'                          2
check '- 5'                        2
check '+-5'                        2
check '0x20'                       2
check '1e9'                        2
check '\xef\xbb\xbf100'            2
check '\0'                         2
# No number at all.
check ''                           2
check ' \t\n\r\n  '                2
# Arguments are ignored.
check '100'                        120  --help
check '100'                        120  -v 5000 ''

# Input that cannot be read gets no answer: one line on standard error says why.
"${run[@]}" <&- >"$tmp/out" 2>"$tmp/err"
status=$?
if [[ $system == wasi ]]; then
    judge 'closed standard input (under Node, /dev/null)' $status 0 2
else
    judge 'closed standard input' $status 1 '' 'nearest-factorial: cannot read the input: *'
fi
"${run[@]}" <"$tmp" >"$tmp/out" 2>"$tmp/err"
judge 'a directory as standard input' $? 1 '' 'nearest-factorial: cannot read the input: *'

# Only the number is read: endless input after it does not keep the program waiting.
yes 5 | "${run[@]}" >"$tmp/out" 2>"$tmp/err"
judge 'endless input after the number' $? 0 6

# Read a character at a time, the white space takes a read each: 1 MiB, far more than any
# buffer, still ends in seconds under valgrind, qemu or wine.
{ yes $' \t\n' | head -c $((1 << 20)); printf 100; } | "${run[@]}" >"$tmp/out" 2>"$tmp/err"
judge '1 MiB of white space before the number' $? 0 120

# What follows the number is left for the next reader, from a pipe as from a file: two runs
# sharing one input each get their own number.
# A CR is an ordinary character that ends the number, on Windows too.
for between in '\n' '\r' '\r\n' ' '; do
    printf '5%b100\n' "$between" | { "${run[@]}" && "${run[@]}"; } >"$tmp/out" 2>"$tmp/err"
    judge "two runs reading one pipe, the numbers apart by '$between'" $? 0 6120
    printf '5%b100\n' "$between" >"$tmp/in"
    { "${run[@]}" && "${run[@]}"; } <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
    judge "two runs reading one file, the numbers apart by '$between'" $? 0 6120
done

# Nor does a writer that sends a line and then waits, as a person at a console does.  The writer
# holds the pipe open far longer than the limit, which only a program that reads on reaches.
mkfifo "$tmp/fifo"
{ printf '5\n'; exec sleep 600; } >"$tmp/fifo" 2>/dev/null </dev/null &
writer=$!
timeout -k 5 120 "${program[@]}" <"$tmp/fifo" >"$tmp/out" 2>"$tmp/err"
status=$?
kill "$writer"
judge 'input left open after the number (status 124: still reading after 120 s)' $status 0 6

# At a terminal the line typed is the program's whole, however long: what follows the number on
# it never reaches the shell that reads next (here, read, which must get the next line, typed
# ahead), whatever the answer goes to.  An end of input (Ctrl-D, \004) typed mid-line ends the
# run at once.  Under wine a pty becomes wine's own console, which these cannot type into.
# typed NAME INPUT COMMAND WANT: INPUT typed at a terminal whose shell runs COMMAND, in which nf
# runs the program, then reads a line: the terminal shows WANT and then that line in brackets.
printf -v nf "%q " "${program[@]}"  # the limit is the outer timeout
typed() {
    local status
    printf '%b' "$2" | timeout -k 5 120 script -qec "nf() { $nf; }; stty -echo; $3;
        read -r rest; printf ' [%s]' \"\$rest\"" /dev/null >"$tmp/typed"
    status=$?
    tr -d '\r' <"$tmp/typed" | grep -o '[0-9]* \[.*\]$' >"$tmp/out"
    : >"$tmp/err"
    judge "typed at a terminal: $1" $status 0 "$4 [next]"$'\n'
}
if command -v script >/dev/null && [[ $system != windows ]]; then
    long=$(printf '%*s' 5000 '')
    typed 'a short line' '100 rm x\nnext\n' nf 120
    typed 'a line of 1,100 characters' "100${long:0:1100}touch x\nnext\n" nf 120
    typed 'a line of 5,000 characters' "100${long}rm x\nnext\n" nf 120
    typed 'a line with no number' "word${long:0:3000}rm x\nnext\n" nf 2
    typed 'blank lines, then the number' '\n  \t\n100 x\nnext\n' nf 120
    typed 'Ctrl-D mid-line' '100 rm x\004next\n' nf 120
    typed 'the answer into a pipe' '100 rm x\nnext\n' 'nf | cat' 120
    typed 'the answer into a file' '100 rm x\nnext\n' "nf >'$tmp/answer'; cat '$tmp/answer'" 120
    typed 'a pipe read, the answer to the terminal' 'next\n' \
        "printf '5\\n100\\n' | { nf; nf; }" 6120
    # A terminal that fails: the far end of a pseudo-terminal closed (EIO).
    python3 -c 'import os, sys; m, s = os.openpty(); os.close(s); os.dup2(m, 0)
os.execvp(sys.argv[1], sys.argv[1:])' "${run[@]}" >"$tmp/out" 2>"$tmp/err"
    judge 'a terminal that fails' $? 1 '' 'nearest-factorial: cannot read the input: *'
fi

# An answer that cannot be written fails the run, with one line on standard error.
: >"$tmp/out"
printf 100 | "${run[@]}" >/dev/full 2>"$tmp/err"
judge 'standard output full' $? 1 '' 'nearest-factorial: *'
printf 100 | "${run[@]}" >&- 2>"$tmp/err"
status=$?
if [[ $system == wasi ]]; then
    judge 'standard output closed (under Node, /dev/null)' $status 0 ''
else
    judge 'standard output closed' $status 1 '' 'nearest-factorial: *'
fi

# A reader that has gone before the answer: the other end opens the pipe, closes it, and only
# then sends the number.  Unix programs end quietly by SIGPIPE (status 141), as filters do;
# Windows has no such signal, and the program reports the failed write.
mkfifo "$tmp/gone"
# shellcheck disable=SC2094  # one side opens the pipe to read, the other writes to it
{ exec 3<"$tmp/gone" 3<&-; printf 100; } | "${run[@]}" >"$tmp/gone" 2>"$tmp/err"
status=$?
: >"$tmp/out"
if [[ $system != unix ]]; then
    judge 'reader gone before the answer' $status 1 '' 'nearest-factorial: *'
else
    judge 'reader gone before the answer (141: SIGPIPE)' $status 141 ''
fi

printf '%d passed, %d failed\n' "$passed" "$failed"
[[ $failed -eq 0 ]]
