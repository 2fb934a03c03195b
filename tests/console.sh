#!/usr/bin/env bash
# Runs the program as a process of its own on each case and judges the exact bytes it writes and
# its exit status: from files and pipes, or with --terminal, typed at a pseudo-terminal by
# terminal.py, which needs python3, stty and Linux's /proc, and is skipped (status 77) without
# them, saying so.
# Usage: console.sh [--terminal] [EMULATOR...] PROGRAM
set -u
shopt -s extglob  # in the reasons that judge takes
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
# Windows has no SIGPIPE; WASI has no signals, and Node opens /dev/null in place of a closed
# standard stream before the program starts.
case ${program[-1]} in
    *.exe) system=windows ;;
    *.wasm) system=wasi ;;
    *) system=unix ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
at=$tmp  # where judge finds the run's out and err
passed=0 failed=0

# judge NAME STATUS WANT_STATUS WANT_OUT [WANT_ERR]: the run just made wrote exactly WANT_OUT and
# exited WANT_STATUS; its standard error is empty, or one line matching the glob WANT_ERR.
judge() {
    local name=$1 status=$2 want_status=$3 want_out=$4 want_err=${5:-} why=
    local err got err_like=false
    err=$(<"$at/err")
    err=${err%$'\r'}  # the line end of Windows' text mode
    got=$(cat "$at/out" && printf x)  # keeps any trailing line end in sight
    # shellcheck disable=SC2053  # WANT_ERR is a glob
    [[ $err == $want_err && $(wc -l <"$at/err") -eq 1 ]] && err_like=true
    if [[ $status -ne $want_status ]]; then
        why="exit status $status, want $want_status"
    elif ! printf '%s' "$want_out" | cmp -s - "$at/out"; then
        why="wrote $(printf %q "${got%x}"), want $(printf %q "$want_out")"
    elif [[ -z $want_err && -s $at/err ]]; then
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

# The cases typed at a terminal, each by tests/terminal.py, which waits for the events they depend
# on, never for the clock: queued, then run side by side and judged in order.
# queue NAME WANT_STATUS WANT_OUT WANT_ERR TERMINAL_ARGS...: a case that terminal.py runs.
names=() wants=() commands=()
queue() {
    local command
    # The standard library alone, whatever the environment or the site's start-up files say: each
    # case starts a Python of its own, and site set-up can take most of its time.
    printf -v command '%q ' python3 -I -S "$here/terminal.py" "${@:5}"
    names+=("$1") wants+=("$2" "$3" "$4") commands+=("$command")
}
# typed NAME SETTINGS INPUT COMMAND WANT [--keys]: the line INPUT (printf %b escapes) typed at a
# terminal that stty SETTINGS has set, and then the line next, whose shell runs COMMAND, in which
# nf runs the program, and then reads a line: the terminal shows WANT, then that line in
# brackets, and nothing else, not even a failed run's status.  INPUT and next come all at once;
# or, with --keys, INPUT comes a key at a time, each once the program waits for it, and next once
# the answer has been shown and the shell reads.
printf -v nf "%q " "${program[@]}"  # the limit is terminal.py's
typed() {
    local input
    printf -v input '%b' "$3"
    queue "typed at a terminal${2:+ (stty $2)}: $1" 0 "$5 [next]" '' type "$2" "$input" \
        "nf() { $nf || printf ' (status %s)' \$?; }; $4" ${6:+"$6"}
}
# hung_up SETTINGS WHEN: the terminal, set by stty SETTINGS, hangs up before the program starts,
# mid-line, once it has taken 100 and waits for more, or between two reads: input that cannot be
# read.
hung_up() {
    local -A told=([before]='before the program reads' [mid-line]=mid-line
        [between-reads]='between two reads')
    queue "a terminal${1:+ (stty $1)} that hangs up ${told[$2]}" 1 '' "$eio" \
        hang-up "$1" "$2" "${program[@]}"
}
eio='nearest-factorial: cannot read the input: Input/output error'
# run_queued: every case queued, a few at a time, each judged once all have run.  A program that
# hangs three times leaves the cases not yet started out, saying so.
run_queued() {
    local i jobs hung
    jobs=$(nproc)
    for ((i = 0; i < ${#names[@]}; i++)); do
        while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
        hung=$(cat "$tmp"/case-*/status 2>/dev/null | grep -c '^124$')
        ((hung < 3)) || break
        mkdir "$tmp/case-$i"
        at=$tmp/case-$i
        (export answer=$at/answer && eval "${commands[i]}" >"$at/typed" 2>"$at/err"
            echo $? >"$at/status") &
    done
    wait
    for ((i = 0; i < ${#names[@]}; i++)); do
        if [[ ! -e $tmp/case-$i/status ]]; then
            printf 'FAIL the program hangs at a terminal: %d cases typed are left out\n' \
                $((${#names[@]} - i))
            failed=$((failed + 1))
            break
        fi
        at=$tmp/case-$i
        # Wine's console hides the cursor and shows it again around everything it writes.
        sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\r//g' "$at/typed" >"$at/out"
        judge "${names[i]}" "$(<"$at/status")" "${wants[@]:i*3:3}"
    done
}

# At a terminal the line typed is the program's whole, however long, whatever the terminal's
# mode: what follows the number on it never reaches the shell that reads next (here, read, which
# must get the next line), whatever the answer goes to.  In canonical mode an end of input
# (Ctrl-D, \004) typed mid-line ends the run at once; otherwise Ctrl-D is a key like any other.
# Where a terminal hands over each key as it comes, a key typed only once the program waits is
# waited for (min 0, where a read may return nothing), and the answer comes at Enter (min 2,
# which makes poll wait for two keys).  Enter sends a CR where the terminal is raw, and ends a
# line, blank or not, where it is an eol character.  A terminal that has hung up, before the
# program starts, mid-line or between two reads, is input that cannot be read.
terminal() {
    local settings enter cr i m long when
    for tool in python3 stty; do
        command -v $tool >/dev/null ||
            { echo "SKIP: the cases typed at a terminal need $tool, which is missing" && exit 77; }
    done
    [[ -r /proc/self/wchan ]] || { echo "SKIP: the cases typed at a terminal need Linux's /proc" &&
        exit 77; }
    typed 'a pipe read, the answer to the terminal' '' '' "printf '5\\n100\\n' | { nf; nf; }" 6120
    # Wine's console, which takes a pseudo-terminal for its own, answers keys typed at it only
    # when they come within a second or so of a moment that nothing here can see: typed once it
    # reads the terminal, they may be lost.  Only the answer goes to a terminal here.
    if [[ $system == windows ]]; then
        run_queued
        return
    fi

    #         settings          Enter
    local modes=(''             '\n'
        -icanon                 '\n'
        raw                     '\r'
        '-icanon min 0'         '\n'
        '-icanon min 2'         '\n'
        '-icanon -icrnl'        '\r'
        '-icrnl eol ^M'         '\r'
        '-icrnl eol2 ^M'        '\r'
        -icrnl                  '\n'
        extproc                 '\n'
        extproc                 '\r')  # which hands a CR over as it is
    for ((m = 0; m < ${#modes[@]}; m += 2)); do
        settings=${modes[m]} enter=${modes[m + 1]} cr=
        [[ $enter == '\n' ]] || cr=', Enter a CR'
        # Under WASI, which cannot see min, the answer to a line waits for one more key.
        [[ $system != wasi || $settings != *'min 2'* ]] || continue
        typed "a line typed a key at a time$cr" "$settings" "100;touch x$enter" nf 120 --keys
        if [[ $settings == -icrnl && $system != wasi ]]; then  # WASI takes a CR for Enter
            typed 'a CR, which ends no line' "$settings" "100\r rm x$enter" nf 120
            typed 'white space and a CR, then Ctrl-D' "$settings" '  \r\004' nf 2
        fi
        typed "blank lines, then the number$cr" "$settings" "$enter  \t\v\f${enter}100 x$enter" nf \
            120
        # The reading rules, in the three modes that read them differently.
        for ((i = 0; i < ${#lines[@]} && m < 6; i += 2)); do
            typed "'${lines[i]}'" "$settings" "${lines[i]}$enter" nf "${lines[i + 1]}"
        done
        if [[ $settings == *min* || $settings == raw ]]; then
            typed 'Ctrl-D, a key like any other' "$settings" "100\004 rm x$enter" nf 120
        fi
        # Where a CR ends a line, so does Ctrl-J.
        [[ -z $cr ]] || typed 'Ctrl-J, a line feed' "$settings" '100 rm x\n' nf 120
        # Under Node, which aborts when it cannot set a hung-up terminal back; once a mode.
        if [[ $system != wasi && ( -z $cr || $settings != extproc ) ]]; then
            for when in before mid-line between-reads; do hung_up "$settings" $when; done
        fi
    done
    long=$(printf '%*s' 5000 '')
    typed 'a short line' '' '100 rm x\n' nf 120
    typed 'a line of 1,100 characters' '' "100${long:0:1100}touch x\n" nf 120
    # Linux's terminal keeps 4,095 characters of a canonical line, and drops the rest: the line
    # then fills the buffer, 4,096 bytes with its end, exactly.
    typed 'a line of 4,095 characters' '' "100${long:0:4085}rm x\n" nf 120
    typed 'a line of 5,000 characters' '' "100${long}rm x\n" nf 120
    typed 'a line with no number' '' "word${long:0:3000}rm x\n" nf 2
    typed 'the answer into a pipe' '' '100 rm x\n' 'nf 2>/dev/null | cat' 120
    # shellcheck disable=SC2016  # the case's shell expands it: its own file
    local into_file='nf >"$answer" 2>/dev/null; cat "$answer"'
    typed 'the answer into a file' '' '100 rm x\n' "$into_file" 120
    # Ctrl-D at each point of a line.  WASI, which cannot tell the terminal's mode, takes the line
    # a key at a time: there Ctrl-D mid-line ends it only when pressed twice (see main.cpp).
    local twice='\004'
    [[ $system != wasi ]] || twice='\004\004'
    #      Ctrl-D                 typed
    local ctrl_d=('on an empty line' '\004'                           2
        'after white space'          "  \t$twice"                     2
        'after a blank line'         '\n\004'                         2
        'right after the number'     "100$twice"                      120
        'mid-line'                   "100 rm x$twice"                 120
        # Where the buffer's size divides the line, a read fills it and the next one waits.
        'after 1,000 characters'     "100${long:0:997}$twice"         120
        'after 2,000 characters'     "100${long:0:1997}$twice"        120
        'after 2,048 characters'     "100${long:0:2045}$twice"        120
        'after 3,000 characters'     "100${long:0:2997}$twice"        120
        'after 4,000 characters'     "100${long:0:3997}$twice"        120
        'after 4,095 characters'     "100${long:0:4092}$twice"        120)
    for ((i = 0; i < ${#ctrl_d[@]}; i += 3)); do
        typed "Ctrl-D ${ctrl_d[i]}" '' "${ctrl_d[i + 1]}" nf "${ctrl_d[i + 2]}"
    done
    typed 'Ctrl-D mid-line, the answer into a file' '' "100 rm x$twice" "$into_file" 120
    [[ $system == wasi ]] ||
        queue 'a terminal that fails' 1 '' "$eio" fail "${program[@]}"
    run_queued
}

finish() {
    if ((passed + failed == 0)); then
        echo 'FAIL no case was judged'
        failed=1
    fi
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

# Input that cannot be read gets no answer: one line on standard error says why, in the words of
# the system's C library.  Wine takes a closed or a directory standard input, and a reader gone,
# for EINVAL; Windows itself may say otherwise.
case $system in
    unix) closed='Bad file descriptor' directory='Is a directory' gone='' ;;
    windows) closed='@(Invalid argument|Bad file descriptor)' directory=$closed
        gone='@(Invalid argument|Broken pipe)' ;;
    wasi) closed='' directory='Capabilities insufficient' gone='Broken pipe' ;;
esac
"${run[@]}" <&- >"$tmp/out" 2>"$tmp/err"
status=$?
if [[ $system == wasi ]]; then
    judge 'closed standard input (under Node, /dev/null)' $status 0 2
else
    judge 'closed standard input' $status 1 '' "nearest-factorial: cannot read the input: $closed"
fi
"${run[@]}" <"$tmp" >"$tmp/out" 2>"$tmp/err"
judge 'a directory as standard input' $? 1 '' "nearest-factorial: cannot read the input: $directory"

# Only the number is read: endless input after it does not keep the program waiting.
yes 5 | "${run[@]}" >"$tmp/out" 2>"$tmp/err"
judge 'endless input after the number' $? 0 6

# From a pipe a character at a time, the white space takes a read each: 1 MiB, far more than any
# buffer, still ends in seconds under valgrind, qemu or wine.  From a file, read in blocks.
{ yes $' \t\n' | head -c $((1 << 20)); printf 100; } >"$tmp/in"
"${run[@]}" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
judge '1 MiB of white space before the number, from a file' $? 0 120
# shellcheck disable=SC2002  # the cat makes it a pipe
cat "$tmp/in" | "${run[@]}" >"$tmp/out" 2>"$tmp/err"
judge '1 MiB of white space before the number, from a pipe' $? 0 120

# What follows the number is left for the next reader, from a pipe as from a file: two runs
# sharing one input each get their own number, the first taking its number and the one
# character that ends it, whatever that is.  A CR is an ordinary character, on Windows too.
#        input            answers
shared=('5\n100\n'        6120
    '5\r100'              6120
    '5\r\n100'            6120
    '5 100'               6120
    '5'                   62    # nothing left: the second finds no number
    'x100'                2120
    '-x100'               2120  # the sign and the x
    '+-100'               2120
    '0x100'               2120
    '12345678901234567890\n5' 4790016006)
for ((i = 0; i < ${#shared[@]}; i += 2)); do
    printf '%b' "${shared[i]}" | { "${run[@]}" && "${run[@]}"; } >"$tmp/out" 2>"$tmp/err"
    judge "two runs reading one pipe of '${shared[i]}'" $? 0 "${shared[i + 1]}"
    printf '%b' "${shared[i]}" >"$tmp/in"
    { "${run[@]}" && "${run[@]}"; } <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
    judge "two runs reading one file of '${shared[i]}'" $? 0 "${shared[i + 1]}"
done
# A third run starts where the second left off; and a run after the end of a file that has grown
# since reads what was added.
printf '5\n100\n24\n' | { "${run[@]}" && "${run[@]}" && "${run[@]}"; } >"$tmp/out" 2>"$tmp/err"
judge 'three runs reading one pipe' $? 0 612024
printf '5\n100\n24\n' >"$tmp/in"
{ "${run[@]}" && "${run[@]}" && "${run[@]}"; } <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
judge 'three runs reading one file' $? 0 612024
printf 5 >"$tmp/in"
{ "${run[@]}" && printf 100 >>"$tmp/in" && "${run[@]}"; } <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
judge 'two runs reading one file, 100 added after the first' $? 0 6120
# The first number ends, and the second starts, on either side of where a block may end.
for before in 4094 4095 4096 65535 65536 $((1 << 20)); do
    { head -c "$before" /dev/zero | tr '\0' ' '; printf '5 100'; } >"$tmp/in"
    { "${run[@]}" && "${run[@]}"; } <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
    judge "two runs reading one file, the first number after $before spaces" $? 0 6120
done
"${run[@]}" </dev/zero >"$tmp/out" 2>"$tmp/err"
judge 'a device that is not a terminal: /dev/zero, endless NULs' $? 0 2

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
cannot_write='nearest-factorial: cannot write the answer:'
: >"$tmp/out"
printf 100 | "${run[@]}" >/dev/full 2>"$tmp/err"
judge 'standard output full' $? 1 '' "$cannot_write No space left on device"
printf 100 | "${run[@]}" >&- 2>"$tmp/err"
status=$?
if [[ $system == wasi ]]; then
    judge 'standard output closed (under Node, /dev/null)' $status 0 ''
else
    judge 'standard output closed' $status 1 '' "$cannot_write Bad file descriptor"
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
    judge 'reader gone before the answer' $status 1 '' "$cannot_write $gone"
else
    judge 'reader gone before the answer (141: SIGPIPE)' $status 141 ''
fi

finish
