#!/usr/bin/env bash
# Runs the program as a process of its own on each case and judges the exact bytes it writes and
# its exit status: from files and pipes, or with --terminal, typed at a pseudo-terminal, which
# needs script (util-linux) and is skipped (status 77) without it, saying so; a case that needs
# python3 is left out without it, saying so.
# Usage: console.sh [--terminal] [EMULATOR...] PROGRAM
set -u
part=files
if [[ ${1:-} == --terminal ]]; then
    part=terminal
    shift
fi
program=("$@")
# Run under another program (an emulator, valgrind) that is missing, it cannot be judged; nor
# without the tools that judge it.
if ((${#program[@]} > 1)) && ! command -v "${program[0]}" >/dev/null; then
    echo "SKIP: no ${program[0]} to run ${program[-1]} with"
    exit 77
fi
for tool in timeout mkfifo cmp; do
    command -v $tool >/dev/null || { echo "SKIP: the cases need $tool, which is missing" && exit 77; }
done
# Every run ends by itself: a program still running after a minute is hanging (status 124).
run=(timeout -k 5 60 "${program[@]}")
# Windows has no SIGPIPE, and under wine a pty becomes wine's own console, which these cannot type
# into; WASI has no signals, and Node opens /dev/null in place of a closed standard stream before
# the program starts.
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

# The rules for reading a number, the same from a file as typed at a terminal: each a line, and
# the answer to it.
lines=(
    '  42 word'                  24
    '+7'                         6
    '007'                        6
    '016'                        24  # octal 14 would give 6
    '5 1000'                     6
    '12abc'                      6
    # Ordinary negative numbers: read as their absolute value, each would give another answer.
    '-5'                         2
    # Out of the int range: the nearest bound.
    '2147483648'                 479001600
    '99999999999999999999999'    479001600
    '-2147483649'                2
    '-99999999999999999999999'   2
    # Not a number: read as 0.
    'word'                       2
    '-'                          2
    '- 5'                        2
    '+-5'                        2
    '0x20'                       2
    '1e9'                        2
)

# typed NAME SETTINGS INPUT COMMAND WANT [PAUSE]: the line INPUT (printf %b escapes) typed at a
# terminal that stty SETTINGS has set, and then the line next, whose shell runs COMMAND, in which
# nf runs the program, and then reads a line: the terminal shows WANT, then that line in
# brackets, and nothing else, not even a failed run's status.  Once the terminal is set, INPUT
# and next come all at once; or, with PAUSE, once the program has had PAUSE seconds to start
# reading, INPUT comes a key at a time, each read finding one, and next only once the answer has
# been shown.  A program that hangs three times ends the cases typed.
printf -v nf "%q " "${program[@]}"  # the limit is the outer timeout
hung=0
typed() {
    local name=$1 settings=$2 input=$3 command=$4 want=$5 pause=${6:-} status
    : >"$tmp/typed"
    type_in "$input" "$pause" | timeout -k 5 30 script -qec "nf() { $nf || printf ' (status %s)' \$?; }
        stty -echo $settings; echo ready; $command; stty min 1; read -r rest
        printf ' [%s]' \"\$rest\"" /dev/null >"$tmp/typed" 2>"$tmp/err"
    status=$?
    if ((status == 124 || status == 137)); then
        name+=" (status $status: still running after 30 s)"
        hung=$((hung + 1))
    fi
    # Wine's console hides the cursor and shows it again around everything it writes.
    sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\r//g' "$tmp/typed" | sed '0,/^ready$/d' >"$tmp/out"
    judge "typed at a terminal${settings:+ (stty $settings)}: $name" $status 0 "$want [next]"
    if ((hung == 3)); then
        printf 'FAIL the program hangs at a terminal: the other cases typed are left out\n'
        failed=$((failed + 1))
        finish
    fi
}
# type_in INPUT PAUSE: INPUT and next for typed, once the terminal's shell says that it is ready;
# then it waits for the shell to finish, since script takes the end of its input for Ctrl-D,
# which would come while the program may still be reading.
type_in() {
    local text i
    printf -v text '%b' "$1"
    shown '^ready'
    if [[ -n $2 ]]; then
        sleep "$2"
        for ((i = 0; i < ${#text}; i++)); do
            printf '%s' "${text:i:1}"
            sleep 0.05
        done
        shown '^ready' .  # the answer
        printf 'next\n'
    else
        printf '%s' "${text}next"$'\n'
    fi
    shown '\]'
}
# shown PATTERN [AFTER]: waits until the terminal has shown a line that matches PATTERN (grep's),
# and after it one that matches AFTER; at most as long as script is given.
shown() {
    local i
    for ((i = 0; i < 1500; i++)); do
        if [[ -z ${2:-} ]]; then
            grep -q "$1" "$tmp/typed" && return
        else
            sed "0,/$1/d" "$tmp/typed" | grep -q "$2" && return
        fi
        sleep 0.02
    done
}
# hung_up SETTINGS: the terminal, set by stty SETTINGS, hangs up after 100 has been typed: the
# input cannot be read to the end of the line.
hung_up() {
    python3 - "$1" "${run[@]}" >"$tmp/out" 2>"$tmp/err" <<'PY'
import os, subprocess, sys, time
settings, program = sys.argv[1], sys.argv[2:]
main, terminal = os.openpty()
if settings:
    subprocess.run(["stty"] + settings.split(), stdin=terminal, check=True)
child = subprocess.Popen(program, stdin=terminal)
os.close(terminal)
os.write(main, b"100")
time.sleep(1)
os.close(main)
sys.exit(child.wait())
PY
    judge "a terminal${1:+ (stty $1)} that hangs up mid-line" $? 1 '' \
        'nearest-factorial: cannot read the input: *'
}

# At a terminal the line typed is the program's whole, however long, whatever the terminal's
# mode: what follows the number on it never reaches the shell that reads next (here, read, which
# must get the next line), whatever the answer goes to.  In canonical mode an end of input
# (Ctrl-D, \004) typed mid-line ends the run at once; otherwise Ctrl-D is a key like any other.
# Where a terminal hands over each key as it comes, a key typed late is waited for (min 0, where
# a read may return nothing), and the answer comes at Enter (min 2, which makes poll wait for
# two keys).  Enter sends a CR where the terminal is raw, and ends a line, blank or not, where it
# is the eol character.
terminal() {
    local settings enter i m long tool python=true
    for tool in script stty; do
        command -v $tool >/dev/null ||
            { echo "SKIP: the cases typed at a terminal need $tool, which is missing" && exit 77; }
    done
    command -v python3 >/dev/null ||
        { python=false && echo "SKIP the terminals that fail: they need python3, which is missing"; }
    typed 'a pipe read, the answer to the terminal' '' '' "printf '5\\n100\\n' | { nf; nf; }" 6120
    [[ $system != windows ]] || return 0

    #         settings          Enter
    local modes=(''             '\n'
        -icanon                 '\n'
        raw                     '\r'
        '-icanon min 0'         '\n'
        '-icanon min 2'         '\n'
        '-icrnl eol ^M'         '\r'
        extproc                 '\n')
    for ((m = 0; m < ${#modes[@]}; m += 2)); do
        settings=${modes[m]} enter=${modes[m + 1]}
        # Under WASI, which cannot see min, the answer to a line waits for one more key.
        [[ $system != wasi || $settings != *'min 2'* ]] || continue
        typed 'a line typed a key at a time' "$settings" "100;touch x$enter" nf 120 1
        typed 'blank lines, then the number' "$settings" "$enter  \t\v\f${enter}100 x$enter" nf 120
        # The reading rules, in the three modes that read them differently.
        for ((i = 0; i < ${#lines[@]} && m < 6; i += 2)); do
            typed "'${lines[i]}'" "$settings" "${lines[i]}$enter" nf "${lines[i + 1]}"
        done
        if [[ $settings == *min* || $settings == raw ]]; then
            typed 'Ctrl-D, a key like any other' "$settings" "100\004 rm x$enter" nf 120
        fi
        if [[ $settings == *'min 0'* ]]; then
            typed 'the first key 3 s late' "$settings" "100 x$enter" nf 120 3
        fi
        # Under Node, which aborts when it cannot set a hung-up terminal back.
        if $python && [[ $system != wasi ]]; then hung_up "$settings"; fi
    done
    long=$(printf '%*s' 5000 '')
    typed 'a short line' '' '100 rm x\n' nf 120
    typed 'a line of 1,100 characters' '' "100${long:0:1100}touch x\n" nf 120
    # Linux's terminal keeps 4,095 characters of a canonical line, and drops the rest.
    typed 'a line of 5,000 characters' '' "100${long}rm x\n" nf 120
    typed 'a line with no number' '' "word${long:0:3000}rm x\n" nf 2
    typed 'the answer into a pipe' '' '100 rm x\n' 'nf | cat' 120
    typed 'the answer into a file' '' '100 rm x\n' "nf >'$tmp/answer'; cat '$tmp/answer'" 120
    if [[ $system == wasi ]]; then  # which cannot tell the terminal's mode: see main.cpp
        typed 'Ctrl-D twice mid-line' '' '100 rm x\004\004' nf 120
    else
        typed 'Ctrl-D mid-line' '' '100 rm x\004' nf 120
        # Where the buffer's size, a power of two, divides the line, a read fills it.
        typed 'Ctrl-D after 2,048 characters' '' "100${long:0:2045}\004" nf 120
        typed 'Ctrl-D mid-line, the answer into a file' '' '100 rm x\004' \
            "nf >'$tmp/answer'; cat '$tmp/answer'" 120
    fi
    # A terminal that fails: the far end of a pseudo-terminal closed (EIO).
    if $python; then
        python3 -c 'import os, sys; m, s = os.openpty(); os.close(s); os.dup2(m, 0)
os.execvp(sys.argv[1], sys.argv[1:])' "${run[@]}" >"$tmp/out" 2>"$tmp/err"
        judge 'a terminal that fails' $? 1 '' 'nearest-factorial: cannot read the input: *'
    fi
}

finish() {
    printf '%d passed, %d failed\n' "$passed" "$failed"
    [[ $failed -eq 0 ]]
    exit
}
if [[ $part == terminal ]]; then
    terminal
    finish
fi

for ((i = 0; i < ${#lines[@]}; i += 2)); do
    check "${lines[i]}" "${lines[i + 1]}"
done
#     input                        output
check '100\n'                      120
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
check '-100'                       2
check '-479001600'                 2
check '\xef\xbb\xbf100'            2
check '\0'                         2
# No number at all.
check ''                           2
check ' \t\n\r\n  '                2
# Arguments are ignored.
check '100'                        120  --help
check '100'                        120  -v 5000 ''
"${run[@]}" </dev/null >"$tmp/out" 2>"$tmp/err"
judge 'standard input from /dev/null (NUL on Windows), an empty file' $? 0 2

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

finish
