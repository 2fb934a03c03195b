#!/usr/bin/env bash
# What the packaging scripts and the CI steps share.  Sourced, it defines functions and sets one
# EXIT trap, which ends the processes in_background started, runs what at_exit was given and
# removes the scratch folders; each script keeps its own set options.

# The scratch folders lie where the caller's TMPDIR names, though the script moves to another
# folder.
TMPDIR=$(realpath -m -- "${TMPDIR:-/tmp}")
export TMPDIR
# Their names hold this run's own tag, not its pid alone, which a run that was killed may have
# left on folders of another user's.
scratch_tag=$$.$SRANDOM

# read_as_written: every tool's output read as it is written, whatever the caller's locale, and
# the archivers taking none of the caller's options, which would change what they read.
read_as_written() {
    export LC_ALL=C
    unset UNZIP ZIPOPT GZIP TAR_OPTIONS
}

# fail MESSAGE...: says why on standard error and ends the script.
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# stdlib_python ARGUMENT...: python3 with the standard library alone: no module that the caller's
# environment or site adds (PYTHONPATH, user or site packages) changes what a script here reads,
# and it starts in about half the time, which check, running one for each RPM, feels.
stdlib_python() { python3 -I -S "$@"; }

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
    trap '' HUP INT TERM  # a second signal does not cut the clean-up short
    end_background
    for command in "${exits[@]}"; do eval "$command" || true; done
    rm -rf "$TMPDIR/scratch.$scratch_tag."*
}
trap run_exits EXIT
# A signal ends the script as exit does, through the trap above; a script waiting on a command
# takes it once the command ends, or at once in wait.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# in_background COMMAND...: runs COMMAND in the background, in a process group of its own, whose
# id (the process's, as for $!) goes at the end of the array background.  Every process of those
# groups, like every other the script started, is ended when the script ends: a compiler that a
# build left running would outlive it.
background=()
in_background() {
    set -m
    "$@" &
    set +m
    background+=($!)
}
# held: every live process descended from the script, or in one of in_background's groups, or
# descended from those, in any group (timeout, say, takes one of its own), one a line; but not
# the ones that find them.
held() {
    local self=$BASHPID  # the subshell that runs this, whose ps and awk are no one's to end
    # ps may fail on a process that ends while it reads it: what it read is still the list.
    { ps -e -o pid=,ppid=,pgid=,stat= 2>/dev/null || true; } |
        awk -v groups=" ${background[*]} " -v top=$$ -v self="$self" '
        $4 !~ /^Z/ { parent[$1] = $2; if (index(groups, " " $3 " ")) held[$1] = 1 }
        END {
            held[top] = 1
            do {
                more = 0
                for (p in parent)
                    if (!(p in held) && p != self && (parent[p] in held)) { held[p] = 1; more = 1 }
            } while (more)
            for (p in held) if (p != top) print p
        }'
}
# ended LISTER: ends every process that the function LISTER prints, a pid a line, and waits until
# it prints none: each is sent TERM once, and ends through its own traps, which may start
# processes of their own to clean up; any still there after 10 s is killed.
ended() {
    local pids tries=0
    # Any of them may have ended by the time kill runs: that is no failure, under set -e either.
    pids=$("$1")
    # shellcheck disable=SC2086  # one process a word
    [[ -z $pids ]] || kill -TERM $pids 2>/dev/null || true
    while pids=$("$1") && [[ -n $pids ]]; do
        # shellcheck disable=SC2086  # one process a word
        ((++tries < 100)) || kill -KILL $pids 2>/dev/null || true
        sleep 0.1
    done
}
# end_background: ends every process that held finds.
end_background() {
    ended held
    background=()
}

# scratch: prints the name of a new temporary folder, removed when the script ends.
scratch() { mktemp -d "$TMPDIR/scratch.$scratch_tag.XXXXXX"; }

# signature_block FILE: the armoured signature in FILE, from its first line to its last, and
# nothing before or after it.
signature_block() {
    awk '/^-----BEGIN PGP SIGNATURE-----$/ { on = 1 }
        on { print }
        on && /^-----END PGP SIGNATURE-----$/ { exit }' "$1"
}

# plain_signature FILE KIND: FILE is one armoured signature (KIND SIGNATURE), or one signed
# message (KIND SIGNED MESSAGE) and its signature, as gpg makes them, holding nothing that a
# signature's check passes over: nothing before or after them, no armour header but a message's
# Hash, and a signature that packet_plain finds plain.  Or it says why not.
plain_signature() {
    local file=$1 kind=$2 blocks=1 said
    [[ $kind == SIGNATURE ]] || blocks=2
    if [[ $(head -n 1 "$file") != "-----BEGIN PGP $kind-----" ]]; then
        said="it does not begin with -----BEGIN PGP $kind-----"
    elif [[ $(tail -n 1 "$file") != "-----END PGP SIGNATURE-----" || -n $(tail -c 1 "$file") ]]
    then
        said="there is text after its signature"
    elif (($(grep -c -e '^-----BEGIN PGP ' -e '^-----END PGP ' "$file") != blocks + 1)); then
        said="it holds $(grep -c '^-----[A-Z]* PGP ' "$file") armour lines, not $((blocks + 1))"
    elif [[ $kind != SIGNATURE ]] &&
        sed -n '2,/^$/p' "$file" | grep -q -v -x -e 'Hash: [A-Z0-9, ]*' -e ''; then
        said="its message has an armour header but Hash: $(sed -n '2,/^$/p' "$file" | head -n 3)"
    elif [[ -n $(signature_block "$file" | sed -n 2p) ]]; then
        said="its signature has an armour header: $(signature_block "$file" | sed -n 2p)"
    else
        signature_block "$file" | packet_plain
        return
    fi
    echo "$said" && return 1
}

# packet_plain: the OpenPGP data on standard input, armoured or not, is one signature packet that
# gpg reads whole, of version 4, whose unsigned part holds nothing but the issuer's key ID, in 8
# bytes, and whose RSA value is no longer than its key (rsa_overlong).  Or it says why not.
packet_plain() {
    local packets unsigned overlong
    packets=$(gpg --batch --no-autostart --list-packets 2>&1) ||
        { echo "gpg cannot read it: $(grep '^gpg: ' <<<"$packets" | head -n 1)" && return 1; }
    unsigned=$(grep -E '^\s+(critical )?subpkt [0-9]+' <<<"$packets" |
        grep -v -E '^\s+subpkt 16 len 8 ' | sed 's/^\s*//')
    if [[ $(grep -c '^:' <<<"$packets") -ne 1 || $packets != *$'\n:signature packet:'* ]]; then
        echo "it holds other packets than one signature: $(grep '^:' <<<"$packets" |
            paste -sd ' ')"
    elif [[ $packets != *$'\n\tversion 4, '* ]]; then
        echo "its signature is not of version 4, which gpg makes:" \
            "$(grep -m 1 -E '^\s+version ' <<<"$packets" | sed 's/^\s*//; s/,.*//')"
    elif [[ -n $unsigned ]]; then
        echo "its signature's unsigned part holds more than the issuer's key ID:" \
            "$(head -n 1 <<<"$unsigned")"
    elif ! key_id_plain <<<"$packets"; then
        echo "its signature's unsigned part holds more than the issuer's key ID: $(grep -c \
            -E '^\s+subpkt 16 ' <<<"$packets") key IDs, or one that is not its signer's"
    elif overlong=$(rsa_overlong <<<"$packets") && [[ -n $overlong ]]; then
        echo "its RSA signature is a value of $overlong"
    else
        return 0
    fi
    return 1
}
# rsa_overlong: where the packets gpg --list-packets lists on standard input are an RSA signature
# whose value has more bits than its signer's key in GnuPG's keyring, those bits and the key's;
# nothing if not, or if the key is not there.  A value above the key's modulus checks as that
# value less a multiple of it, of anyone's choosing.
rsa_overlong() {
    local packets key length bits
    packets=$(cat)
    key=$(sed -n 's/^:signature packet: algo 1, keyid \([0-9A-F]*\)$/\1/p' <<<"$packets")
    [[ -n $key ]] || return 0
    length=$(gpg --batch --no-autostart --with-colons --list-keys -- "$key" 2>/dev/null |
        awk -F: -v key="$key" '($1 == "pub" || $1 == "sub") && $5 == key { print $3; exit }')
    bits=$(sed -n 's/^\s*data: \[\([0-9]*\) bits\]$/\1/p' <<<"$packets" | head -n 1)
    [[ -z $length || ${bits:-0} -le $length ]] || echo "$bits bits, more than its key's $length"
}

# key_id_plain: the packets gpg --list-packets lists on standard input carry, unsigned, one key
# ID, and, where the signed part names the issuer's fingerprint, the key ID it ends in: nothing
# of anyone's choosing.
key_id_plain() {
    awk '/^[ \t]+hashed subpkt 33 / { fpr = $NF; sub(/\)$/, "", fpr) }
        /^[ \t]+subpkt 16 / { ids++; id = $NF; sub(/\)$/, "", id) }
        END { exit !(ids == 1 && (fpr == "" || substr(fpr, length(fpr) - 15) == id)) }'
}

# rpm_signature RPM: the OpenPGP signature in RPM's signature header, in bytes; nothing if it has
# none.
rpm_signature() {
    # From standard input: rpm -qp takes a % or a [ in a path for its own.  And not as a manifest,
    # whose lines rpm would open as the paths of other packages.
    rpm -qp --nomanifest --nosignature \
        --qf '%|RSAHEADER?{%{RSAHEADER}}:{%|DSAHEADER?{%{DSAHEADER}}|}|' - <"$1" |
        tr a-f A-F | basenc --base16 -d
}

# rpm_signature_plain RPM: RPM's OpenPGP signature, where it has one, is plain (packet_plain); or
# it says why not.  The rest of its signature header, a rebuild proves.
rpm_signature_plain() {
    local signature
    signature=$(scratch)/signature
    rpm_signature "$1" >"$signature" || { echo "rpm cannot read its signature" && return 1; }
    [[ ! -s $signature ]] || packet_plain <"$signature"
}

# exe_signature_plain EXE: EXE's Authenticode signature is one signer's, carries the signer's
# certificate and its chain of issuers and no other certificate, and nothing unsigned but a
# timestamp: no signature nested in it, no data that no signature covers (as osslsigncode add
# -addUnauthenticatedBlob puts there).  Or it says what it carries, and fails.
exe_signature_plain() {
    local into carried signers extra
    into=$(scratch)
    osslsigncode extract-signature -pem -in "$1" -out "$into/signature.pem" >/dev/null 2>&1 ||
        { echo "it carries no Authenticode signature" && return 1; }
    carried=$(openssl pkcs7 -print -in "$into/signature.pem" | LC_ALL=C awk '
        /^ *signer_info:$/ { signers++ }
        /^ *unauth_attr:$/ { depth = index($0, "u"); next }
        depth && match($0, /[^ ]/) <= depth { depth = 0 }
        depth && $1 == "object:" && match($0, /[^ ]/) == depth + 4 { print $NF }
        END { print "signers", signers + 0 }' | tr -d '()')
    signers=$(sed -n 's/^signers //p' <<<"$carried")
    carried=$(grep -v -x -e 'signers .*' -e 1.2.840.113549.1.9.6 -e 1.3.6.1.4.1.311.3.3.1 \
        <<<"$carried" | paste -sd ' ')
    extra=$(chain_extra "$1" "$into")
    [[ $signers == 1 && -z $carried && -z $extra ]] && return 0
    {
        [[ $signers == 1 ]] || echo "its signature has $signers signers, not one"
        [[ -z $carried ]] ||
            echo "its signature's unsigned part holds more than a timestamp: attributes $carried"
        [[ -z $extra ]] || echo "it carries certificates outside its signer's chain:" \
            "$(paste -sd ',' <<<"$extra" | sed 's/,/, /g')"
    } | paste -sd ';' | sed 's/;/; /g'
    return 1
}
# chain_extra EXE INTO: the subjects of the certificates that EXE's signature (in
# INTO/signature.pem) carries beside its signer's (by the serial and issuer that osslsigncode
# names) and the chain of its issuers, each one whose key signed the one before, one a line;
# nothing, if it carries no other.
chain_extra() {
    local signer cert at i next names=() ids=() files=() chain=()
    signer=$(osslsigncode verify -in "$1" 2>/dev/null | awk '/Signer #0:/ { on = 1 }
        on && $1 == "Issuer" { sub(/^[^:]*: /, ""); issuer = $0 }
        on && $1 == "Serial" { print $3 "|" issuer; exit }')
    openssl pkcs7 -in "$2/signature.pem" -print_certs |
        awk -v into="$2" '/^-----BEGIN CERTIFICATE-----$/ { n++ } n { print > (into "/cert." n) }'
    for cert in "$2"/cert.*; do  # each: its subject, and its serial and issuer
        files+=("$cert")
        names+=("$(openssl x509 -in "$cert" -noout -subject -nameopt compat | sed 's/^subject=//')")
        ids+=("$(openssl x509 -in "$cert" -noout -serial -issuer -nameopt compat |
            sed 's/^[a-z]*=//' | paste -sd '|')")
    done
    at=''
    for i in "${!files[@]}"; do [[ ${ids[i]} != "$signer" ]] || at=$i; done
    while [[ -n $at && -z ${chain[at]:-} ]]; do
        chain[at]=1 next=''
        for i in "${!files[@]}"; do
            [[ -z ${chain[i]:-} && ${names[i]} == "${ids[at]#*|}" ]] &&
                openssl verify -no_check_time -partial_chain -CAfile "${files[i]}" \
                    "${files[at]}" >/dev/null 2>&1 && next=$i
        done
        at=$next
    done
    for i in "${!files[@]}"; do [[ -n ${chain[i]:-} ]] || echo "${names[i]}"; done
}
# plain_url URL: URL is an http or https address of letters, digits and . _ ~ + - / alone, with
# nothing in it that a shell, YAML, JSON or rpm (which expands %) would read otherwise.
plain_url() { [[ $1 =~ ^https?://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~+/-]*)?$ ]]; }

# withdrawn KEY: why KEY (a key ID or fingerprint, of a key or a subkey), in GnuPG's keyring, may
# sign nothing: it, or its primary key, revoked or expired, with the date and the reason its
# revocation gives.  Nothing, if neither.
withdrawn() {
    [[ -n $1 ]] || return 0  # no key: gpg would list them all
    gpg --batch --no-autostart --no-auto-check-trustdb --with-colons --fixed-list-mode \
        --list-sigs -- "$1" 2>/dev/null |
        LC_ALL=C awk -F: -v key="${1^^}" '
        function day(time) { return strftime("%Y-%m-%d", time, 1) }
        function why(code) {
            return code == "01" ? "superseded" : code == "02" ? "compromised" \
                : code == "03" ? "no longer used" : "no reason given"
        }
        $1 == "pub" || $1 == "sub" {
            kind = $1 == "pub" ? "key" : "subkey"; id = $5; ends = $7; state = $2
        }
        $1 == "fpr" {  # the primary key always counts; a subkey only if it is KEY
            counts = kind == "key" || $10 == key || id == key
            if (counts && ends != "" && ends <= systime())
                said = said "; the " kind " " $10 " expired on " day(ends)
            fpr = $10
        }
        $1 == "uid" { counts = 0 }
        counts && state == "r" && $1 == "rev" && $11 ~ /^(20|28)x/ {  # as gpg itself judged it
            said = said "; the " kind " " fpr " is revoked since " day($6) ": " \
                why(substr($11, 5, 2)) ($21 == "" ? "" : " (" $21 ")")
        }
        END { if (said != "") print substr(said, 3) }'
}
# withheld STATUS: why gpgv, whose --status-fd lines are STATUS, says a good signature was made
# by a key that may sign nothing (revoked or expired, or the signature expired); nothing if not.
withheld() {
    local signer said
    grep -q -E '^\[GNUPG:\] (REVKEYSIG|EXPKEYSIG|KEYREVOKED|KEYEXPIRED|EXPSIG)( |$)' <<<"$1" ||
        return 0
    signer=$(awk '$2 == "VALIDSIG" { print $3 }' <<<"$1")
    said=$(withdrawn "$signer")
    grep -q '^\[GNUPG:\] EXPSIG ' <<<"$1" && said="${said:+$said; }the signature has expired"
    echo "it is signed by the key $signer, which may sign nothing: ${said:-gpgv says so}"
}

# der_sha256 CERTIFICATE: the SHA-256 of the PEM file CERTIFICATE's first certificate, in DER.
der_sha256() { openssl x509 -in "$1" -outform der | sha256sum | cut -d' ' -f1; }
# signer_name CERTIFICATE: the subject of the PEM file CERTIFICATE's first certificate, as
# Windows shows a signer: the most particular part first, parts separated by ", ".
signer_name() {
    openssl x509 -in "$1" -noout -subject -nameopt RFC2253,sep_comma_plus_space |
        sed 's/^subject=//'
}
# release_signer README: the signer of the Windows program that a release's README names.
release_signer() {
    # shellcheck disable=SC2016  # the backquotes are the README's
    sed -n 's/^Its Windows program is signed by `\(.*\)`\.$/\1/p' "$1"
}

# key_states [KEY...]: a line for each key and subkey of KEYs (or of all) in GnuPG's keyring: its
# kind (pub or sub), gpg's verdict on it (r revoked, e expired, ...), its fingerprint, and its
# primary key's.
key_states() {
    gpg --batch --no-autostart --with-colons --list-keys -- "$@" 2>/dev/null |
        awk -F: '$1 == "pub" || $1 == "sub" { kind = $1; state = $2 }
            $1 == "fpr" && kind != "" {
                if (kind == "pub") primary = $10
                print kind, state, $10, primary; kind = ""
            }'
}

# key_fingerprints FILE: the fingerprint of each primary key in the keyring or armoured keys FILE.
key_fingerprints() {
    gpg --batch --no-autostart --show-keys --with-colons -- "$1" 2>/dev/null |
        awk -F: '$1 == "pub" { primary = 1 } $1 == "fpr" && primary { print $10; primary = 0 }'
}

# release_faults DIR: each way in which the release folder DIR is not whole, one a line: every
# path in it, at any depth, is a folder or a regular file (no link, no device), named without a
# line end or another control character; every file but SHA256SUMS and SHA256SUMS.asc is named
# in SHA256SUMS, once; and every name there is a file in DIR with the bytes it gives.  Nothing
# is read through a link.  Nothing, if it is whole.
release_faults() {
    (
        cd "$1" || exit
        [[ -f SHA256SUMS && ! -L SHA256SUMS ]] ||
            { echo "no SHA256SUMS, or not as a file" && exit; }
        # One name a line, below: a name with a line end in it would pass for two.
        if find . -mindepth 1 -name '*[[:cntrl:]]*' -printf . -quit | grep -q .; then
            find . -mindepth 1 -name '*[[:cntrl:]]*' \
                -printf 'a name in %h holds a control character\n'
            exit
        fi
        listed() { grep -E '^[0-9a-f]{64}  ' SHA256SUMS | cut -c 67-; }
        find . -mindepth 1 ! -type d ! -type f -printf '%y %P\n' | awk '{
            kind = $1 == "l" ? "link" : $1 == "p" ? "pipe" : $1 == "s" ? "socket" : "device"
            print substr($0, 3) " is a " kind ", not a file" }'
        find . -mindepth 1 -type d -empty -printf '%P is an empty folder\n'
        grep -n -v -E '^[0-9a-f]{64}  .' SHA256SUMS |
            sed 's/^\([0-9]*\):/SHA256SUMS line \1 is not a SHA-256 and a path: /'
        grep -n -E '^[0-9a-f]{64}  (/|(.*/)?\.\.?(/|$))' SHA256SUMS |
            sed 's/^\([0-9]*\):.\{66\}/SHA256SUMS line \1 names a path outside the release: /'
        comm -3 <(listed | LC_ALL=C sort -u) \
            <(find . -type f ! -path ./SHA256SUMS ! -path ./SHA256SUMS.asc -printf '%P\n' |
                LC_ALL=C sort) |
            sed -e 's/^\t\(.*\)/\1 is not in SHA256SUMS/;t' -e 's/.*/no & (SHA256SUMS names it)/'
        listed | LC_ALL=C sort | uniq -d | sed 's/.*/SHA256SUMS names & twice/'
        # The bytes of the plain files it names within the release, reached through no link; what
        # is missing, or no plain file, is said above: a pipe or a device is never read.
        grep -E '^[0-9a-f]{64}  [^/]' SHA256SUMS | grep -v -E '  (.*/)?\.\.?(/|$)' |
            while IFS= read -r line; do
                [[ ! -f ${line:66} || $(realpath -s -e -- "${line:66}") != $(realpath -e -- \
                    "${line:66}") ]] || printf '%s\n' "$line"
            done | sha256sum --quiet -c - 2>&1 |
            grep -v -e ': FAILED open or read$' -e '^sha256sum: '
        find . -type f ! -readable -printf '%P cannot be read\n'
        true
    ) | LC_ALL=C sort -u
}

# path_settings: the settings that name files or folders, made absolute from the caller's folder,
# before a script moves to its own.
path_settings() {
    local setting
    for setting in NEAREST_FACTORIAL_GPG_PASSPHRASE_FILE NEAREST_FACTORIAL_CODESIGN_CERT \
        NEAREST_FACTORIAL_CODESIGN_KEY NEAREST_FACTORIAL_CODESIGN_PASSWORD_FILE \
        NEAREST_FACTORIAL_SIGNED_RELEASE NEAREST_FACTORIAL_CODESIGN_CA; do
        if [[ -n ${!setting:-} ]]; then export "$setting=$(realpath -m -- "${!setting}")"; fi
    done
}

# misused MESSAGE...: says how the script was called wrongly, and how to call it (its usage
# function), and ends it with status 2.
misused() {
    echo "$(basename "$(dirname "$0")")/${0##*/}: $*" >&2
    usage >&2
    exit 2
}

# checkout_commit: the commit of the checkout in the current folder; in the unpacked source
# archive, which has no git, the one git archive wrote into packaging/commit.
checkout_commit() {
    if [[ -e .git ]]; then git rev-parse HEAD; else cat packaging/commit; fi
}
# release_commit DIR: the commit that the release in DIR names, in its bill of materials, as the
# one commit of its pedigree; nothing, if it names none.
release_commit() {
    stdlib_python - "$1"/*.cdx.json <<'PY' 2>/dev/null
import json, re, sys
[bill] = sys.argv[1:]
[commit] = json.load(open(bill))["metadata"]["component"]["pedigree"]["commits"]
if not re.fullmatch("[0-9a-f]{40}", commit["uid"]): sys.exit(1)
print(commit["uid"])
PY
}
