#!/usr/bin/env bash
# What the CI steps and the gates' rows share beside packaging/lib.sh, which it sources: helpers
# of tests, which no release script needs.
# shellcheck source=packaging/lib.sh
. packaging/lib.sh

# failures_named: under set -e, a command that fails, and so ends the script (or a subshell of
# it), says so, with where it stood: one whose own words went nowhere would end it silently.
failures_named() {
    set -o errtrace
    trap 'said_failed $? "$LINENO" "$BASH_COMMAND"' ERR
}
# said_failed STATUS LINE COMMAND: says so of the command, which failed with STATUS in the caller's
# file; not where set -e is off, as in a command substitution, whose caller may take a failure.
said_failed() {
    [[ $- != *e* ]] || echo "FAIL: ${BASH_SOURCE[1]}, line $2: $3 (exit $1)" >&2
}

# rejects WHAT WANT COMMAND...: the command fails, and what it says matches WANT (grep -E).
rejects() {
    local what=$1 want=$2 said
    shift 2
    if said=$("$@" 2>&1); then fail "$what passed: $said"; fi
    grep -q -E -- "$want" <<<"$said" || fail "$what failed without naming '$want': $said"
    printf '%s fails, as it should:\n%s\n' "$what" "$said"
}

# flip FILE [OFFSET]: the byte at OFFSET (by default 100 before the end) changed, whatever it was:
# its bits inverted.  Setting a fixed value would change nothing where the byte already held it.
flip() {
    local at=${2:-$(($(stat -c %s "$1") - 100))} byte
    byte=$(od -An -tu1 -j "$at" -N 1 -- "$1" | tr -d ' ')
    # shellcheck disable=SC2059  # the format is the escape of the new byte
    printf "\\$(printf %03o $((255 - byte)))" | dd of="$1" bs=1 seek="$at" conv=notrunc status=none
}

# needs PATH STEP: PATH, which the CI step STEP makes, is there; or fail saying to run STEP first.
needs() {
    [[ -e $1 ]] || fail "no $1: run .ci/steps/$2 first"
}
