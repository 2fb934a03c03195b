#!/usr/bin/env bash
# What the packaging scripts and the CI steps share.  Sourced, it defines functions and sets one
# EXIT trap, which runs what at_exit was given and removes the scratch folders; each script keeps
# its own set options.

# fail MESSAGE...: says why on standard error and ends the script.
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# rejects WHAT WANT COMMAND...: the command fails, and what it says matches WANT (grep -E).
rejects() {
    local what=$1 want=$2 said
    shift 2
    if said=$("$@" 2>&1); then fail "$what passed: $said"; fi
    grep -q -E -- "$want" <<<"$said" || fail "$what failed without naming '$want': $said"
    printf '%s fails, as it should:\n%s\n' "$what" "$said"
}

# logged LOG COMMAND...: the command's output goes to LOG, which is shown if it fails, ending the
# script.
logged() {
    local into=$1
    shift
    "$@" >>"$into" 2>&1 || { cat "$into" >&2; fail "$1 failed (its output is above)"; }
}

# at_exit COMMAND: runs COMMAND (a line of shell) when the script ends, however it ends; the last
# one added runs first, so that a server stops before its folder goes.
exits=()
at_exit() { exits=("$1" "${exits[@]}"); }
run_exits() {
    local command
    for command in "${exits[@]}"; do eval "$command" || true; done
    rm -rf "${TMPDIR:-/tmp}/scratch.$$."*
}
trap run_exits EXIT

# scratch: prints the name of a new temporary folder, removed when the script ends.
scratch() { mktemp -d "${TMPDIR:-/tmp}/scratch.$$.XXXXXX"; }

# gpg_signs TIME KEY: the gpg command that signs with KEY at TIME (seconds since 1970), in the
# array gpg_sign, empty until then; a key with a passphrase unlocks through
# NEAREST_FACTORIAL_GPG_PASSPHRASE_FILE (gpg's loopback pinentry, never a command-line argument),
# or through an agent already unlocked.
gpg_sign=()
gpg_signs() {
    gpg_sign=(gpg --batch --yes --no-tty --faked-system-time "$1!" --local-user "$2")
    if [[ -n ${NEAREST_FACTORIAL_GPG_PASSPHRASE_FILE:-} ]]; then
        gpg_sign+=(--pinentry-mode loopback
            --passphrase-file "$NEAREST_FACTORIAL_GPG_PASSPHRASE_FILE")
    fi
}

# gpg_signature MODE OUTPUT INPUT: INPUT signed, armoured, into OUTPUT (a path relative to the
# release), MODE --detach-sign or --clearsign: by the key gpg_signs chose; or, for a release
# rebuilt without the secret key, the signature at the same path in the signed release that
# NEAREST_FACTORIAL_SIGNED_RELEASE names, fitted to this INPUT, which must then be what it signed;
# or, with neither, no signature at all.
gpg_signature() {
    local mode=$1 output=$2 input=$3 from=${NEAREST_FACTORIAL_SIGNED_RELEASE:-}
    if [[ -z $from ]]; then
        ((${#gpg_sign[@]} == 0)) || "${gpg_sign[@]}" --armor "$mode" --output "$output" "$input"
        return
    fi
    [[ -f $from/$output ]] || fail "the signed release $from has no $output"
    if [[ $mode == --clearsign ]]; then  # its armour header, this text dash-escaped, its signature
        {
            sed -n '1,/^$/p' "$from/$output"
            sed 's/^-/- -/' "$input"
            sed -n '/^-----BEGIN PGP SIGNATURE-----$/,$p' "$from/$output"
        } >"$output"
    else
        cp "$from/$output" "$output"
    fi
}

# key_fingerprints FILE: the fingerprint of each primary key in the keyring or armoured keys FILE.
key_fingerprints() {
    gpg --batch --show-keys --with-colons -- "$1" 2>/dev/null |
        awk -F: '$1 == "pub" { getline; print $10 }'
}

# needs PATH STEP: PATH, which the CI step STEP makes, is there; or fail saying to run STEP first.
needs() {
    [[ -e $1 ]] || fail "no $1: run .ci/steps/$2 first"
}
