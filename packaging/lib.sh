#!/usr/bin/env bash
# What the packaging scripts and the CI steps share.  Its EXIT trap ends in_background's processes,
# runs at_exit's commands and removes the scratch folders; set options stay each script's own.

# Absolute: the scratch folders lie in the caller's TMPDIR, though the script moves elsewhere.  Or
# in /tmp, where its path holds what a tool takes for its own syntax: rpm a %, gpgv a :, the linker
# a comma, make a # or a $, a shell a quote, dnf a space or a [.
TMPDIR=$(realpath -m -- "${TMPDIR:-/tmp}")
[[ $TMPDIR =~ ^[A-Za-z0-9._/+-]+$ ]] || TMPDIR=/tmp
export TMPDIR
# Not the pid alone, which a killed run may have left on folders of another user's.
scratch_tag=$$.$SRANDOM

# read_as_written: no locale or archiver option of the caller's changes what the tools read or say.
read_as_written() {
    export LC_ALL=C
    unset UNZIP ZIPOPT GZIP TAR_OPTIONS
}

fail() {
    echo "FAIL: $*" | printable >&2
    exit 1
}
# printable: standard input, a control character (but a tab) in what a release chose shown as ?,
# for a terminal would take it as a command.
printable() { LC_ALL=C tr '\000-\010\013-\037\177' '?'; }
# zip_member ZIP NAME: NAME's bytes in ZIP, up to 64 MiB: a zip of a few KB may hold terabytes.
zip_member() { unzip -p "$1" "$2" 2>/dev/null | head -c 67108864; }

# stdlib_python: python3 with the standard library alone, so that no module of the caller's
# (PYTHONPATH, user or site packages) changes what a script reads; it starts in half the time, too.
stdlib_python() { python3 -I -S "$@"; }
# signature_forms MODE ARGUMENT...: packaging/signature_forms.py, which says what each mode reads.
signature_forms() { stdlib_python "${BASH_SOURCE[0]%/*}/signature_forms.py" "$@"; }

# logged LOG COMMAND...: the command's output goes to LOG, shown if it fails.
logged() {
    local into=$1
    shift
    "$@" >>"$into" 2>&1 || { cat "$into" >&2; fail "$1 failed (its output is above)"; }
}

# at_exit COMMAND: a shell line run however the script ends, the last added first, so that a server
# stops before its folder goes.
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
# A signal exits through that trap, once the running command ends, or at once in wait.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# in_background COMMAND...: COMMAND in a process group of its own, whose id goes at the end of
# background.  All the script started is ended with it: a compiler left running would outlive it.
background=()
in_background() {
    set -m
    "$@" &
    set +m
    background+=($!)
}
# held: the live processes descended from the script or in in_background's groups, and theirs in
# any group (timeout takes one of its own), one a line; not those that find them.
held() {
    local self=$BASHPID  # this subshell: its ps and awk are no one's to end
    # ps may fail on a process that ends as it reads: what it read is still the list.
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
# ended LISTER: ends the processes LISTER prints, a pid a line, until it prints none: TERM once,
# for their traps may start processes of their own to clean up; KILL after 10 s.
ended() {
    local pids tries=0
    # One may have ended by the time kill runs: no failure, under set -e either.
    pids=$("$1")
    # shellcheck disable=SC2086  # one process a word
    [[ -z $pids ]] || kill -TERM $pids 2>/dev/null || true
    while pids=$("$1") && [[ -n $pids ]]; do
        # shellcheck disable=SC2086  # one process a word
        ((++tries < 100)) || kill -KILL $pids 2>/dev/null || true
        sleep 0.1
    done
}
end_background() {
    ended held
    background=()
}

# scratch: a new folder, removed when the script ends.
scratch() { mktemp -d "$TMPDIR/scratch.$scratch_tag.XXXXXX"; }

signature_block() {
    awk '/^-----BEGIN PGP SIGNATURE-----$/ { on = 1 }
        on { print }
        on && /^-----END PGP SIGNATURE-----$/ { exit }' "$1"
}

# plain_signature FILE KIND: FILE is one armoured KIND as gpg makes it, with nothing a check passes
# over: no text around it, no armour header but a message's one Hash, a packet_plain signature.
# Or it says why not.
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
        ! [[ $(sed -n '2,/^$/p' "$file") =~ ^Hash:\ [A-Z0-9]+$ ]]; then
        said="its message's armour header is not the one Hash line gpg writes:"
        said+=" $(sed -n '2,/^$/p' "$file" | head -n 3 | paste -sd ' ')"
    elif [[ -n $(signature_block "$file" | sed -n 2p) ]]; then
        said="its signature has an armour header: $(signature_block "$file" | sed -n 2p)"
    elif ! signature_block "$file" | cmp -s - <(signature_block "$file" |
        gpg --batch --no-autostart --dearmor 2>/dev/null | armoured); then
        said="its signature's armour is not as gpg writes it: its lines, or text within it"
    else
        signature_block "$file" | packet_plain "$((blocks - 1))"  # a message's is of class 1, text
        return
    fi
    echo "$said" && return 1
}

# armoured: the OpenPGP signature on standard input armoured as gpg armours one, with no header.
armoured() {
    gpg --batch --no-autostart --enarmor |
        sed '1s/ARMORED FILE/SIGNATURE/; 2,/^$/{/^$/!d}; $s/ARMORED FILE/SIGNATURE/'
}
# packet_plain [CLASS]: the OpenPGP data on standard input is one version 4 signature of CLASS (0,
# binary, if not given) that gpg reads whole, with nothing unsigned but the issuer's 8-byte key ID,
# and no issuer_faults.  Or it says why not.
packet_plain() {
    local data packets unsigned issuer exact
    data=$(scratch)
    cat >"$data/packet"
    packets=$(gpg --batch --no-autostart --list-packets <"$data/packet" 2>&1) ||
        { echo "gpg cannot read it: $(grep '^gpg: ' <<<"$packets" | head -n 1)" && return 1; }
    unarmoured "$data/packet" "$data/binary" || true
    exact=$(packet_exact "$data/binary" "${1:-0}" 2>&1) || exact=${exact:-it cannot be read}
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
    elif issuer=$(issuer_faults <<<"$packets") && [[ -n $issuer ]]; then
        echo "$issuer"
    elif [[ -n $exact ]]; then
        echo "its signature packet is not as gpg writes it: $exact"
    else
        return 0
    fi
    return 1
}
# packet_exact FILE CLASS: what, if anything, the one signature packet in FILE holds beyond the
# fields gpg writes, in the form it writes them.
packet_exact() { signature_forms openpgp "$@"; }
# unarmoured IN OUT: IN's OpenPGP data in OUT as bytes, its armour taken off if it has one.
unarmoured() {
    if [[ $(head -c 5 "$1" | tr -d '\0') == -----* ]]; then
        gpg --batch --no-autostart --dearmor <"$1" >"$2" 2>/dev/null
    else
        cp "$1" "$2"
    fi
}
# issuer_faults: for gpg --list-packets on standard input, what its issuer's fingerprint gives
# beyond a key held, whose every byte its key ID does not fix and rpm does not read; an algorithm
# other than the key's, which gpg passes over; and an RSA value above that key's modulus, which
# checks as that value less a multiple of it.
issuer_faults() {
    local packets fpr key length algorithm bits
    packets=$(cat)
    fpr=$(sed -n 's/^\s*hashed subpkt 33 len 21 (issuer fpr v4 \([0-9A-F]\{40\}\))$/\1/p' \
        <<<"$packets")
    [[ -n $fpr ]] || return 0  # packet_exact says what the signed part holds instead
    key=$(gpg --batch --no-autostart --with-colons --list-keys -- "$fpr" 2>/dev/null |
        awk -F: -v fpr="$fpr" '$1 == "pub" || $1 == "sub" { key = $3 " " $4 }
            $1 == "fpr" && $10 == fpr { print key; exit }')
    [[ -n $key ]] || { echo "its issuer's fingerprint, $fpr, is no key's of the release" &&
        return; }
    read -r length algorithm <<<"$key"
    grep -q "^:signature packet: algo $algorithm, " <<<"$packets" ||
        { echo "it names another algorithm than its key's, $algorithm" && return; }
    ((algorithm == 1)) || return 0
    bits=$(sed -n 's/^\s*data: \[\([0-9]*\) bits\]$/\1/p' <<<"$packets" | head -n 1)
    ((${bits:-0} <= length)) ||
        echo "its RSA signature is a value of $bits bits, more than its key's $length"
}

# key_id_plain: the packets on standard input carry, unsigned, one key ID, the one the signed
# fingerprint ends in where there is one: nothing of anyone's choosing.
key_id_plain() {
    awk '/^[ \t]+hashed subpkt 33 / { fpr = $NF; sub(/\)$/, "", fpr) }
        /^[ \t]+subpkt 16 / { ids++; id = $NF; sub(/\)$/, "", id) }
        END { exit !(ids == 1 && (fpr == "" || substr(fpr, length(fpr) - 15) == id)) }'
}

# rpm_signature RPM: the OpenPGP signature in RPM's signature header, in bytes, if it has one.
rpm_signature() {
    # On standard input, for rpm -qp takes a % or a [ in a path for its own; not as a manifest,
    # whose lines rpm would open as the paths of other packages.
    rpm -qp --nomanifest --nosignature \
        --qf '%|RSAHEADER?{%{RSAHEADER}}:{%|DSAHEADER?{%{DSAHEADER}}|}|' - <"$1" |
        tr a-f A-F | basenc --base16 -d
}

# rpm_signature_plain RPM: its OpenPGP signature, if any, is packet_plain; rebuilds prove the rest.
rpm_signature_plain() {
    local signature
    signature=$(scratch)/signature
    rpm_signature "$1" >"$signature" || { echo "rpm cannot read its signature" && return 1; }
    [[ ! -s $signature ]] || packet_plain <"$signature"
}

# exe_signature_plain EXE: its Authenticode signature, and the timestamp in it if any, each have
# one signer, no certificate outside its chain and no CRL, and nothing unsigned but that one
# timestamp (no nested signature, no -addUnauthenticatedBlob data).  Or it says what it carries.
exe_signature_plain() {
    local into said verify
    into=$(scratch)
    signature_certificates "$1" "$into" || return 1
    verify=$(osslsigncode verify -in "$1" 2>/dev/null)
    said=$(signed_data_faults signature "$into" "$(signer_of 'Signer #0:' <<<"$verify")" \
        1.3.6.1.4.1.311.3.3.1)
    # An RFC 3161 timestamp is a signed message of its own, whose unsigned parts no one signed.
    if grep -q -x 'unsigned 1.3.6.1.4.1.311.3.3.1' "$into/carried"; then
        if timestamp_token "$into"; then
            said+=$'\n'$(signed_data_faults timestamp "$into/token" \
                "$(signer_of Countersignatures: <<<"$verify")")
            # Its content is data unless its own signer's key signed it.
            openssl cms -verify -noverify -inform DER -in "$into/token.der" \
                -out /dev/null 2>/dev/null || said+=$'\n'"its timestamp is signed by no key in it"
        else
            said+=$'\n'"its timestamp cannot be read"
        fi
    fi
    if ! signed_as_released "$1" "$into"; then
        said+=$'\n'"its content, signed attributes or algorithms are not osslsigncode's for it"
    fi
    said=$(grep . <<<"$said") || return 0
    paste -sd ';' <<<"$said" | sed 's/;/; /g'
    return 1
}
# How the release signs its .exe, but for the time: each of these is in the signed part.
codesign_form=(-h sha256 -n nearest-factorial)
# signed_as_released EXE DIR: what EXE's signature, in DIR, holds beside its signer's own values
# is what osslsigncode, signing EXE as the release does, puts there, but for the time; a
# throwaway key of the signer's kind signs it to show them.
signed_as_released() {
    local form=$2/form key=(rsa:2048) part
    part=$(signed_part "$2/signature.pem")
    [[ $part != *$'\nkey 1.2.840.10045.2.1\n'* ]] || key=(ec -pkeyopt ec_paramgen_curve:P-256)
    mkdir "$form" && openssl req -x509 -newkey "${key[@]}" -nodes \
        -subj /CN=form -days 1 -keyout "$form/key.pem" -out "$form/cert.pem" 2>/dev/null &&
        osslsigncode remove-signature -in "$1" -out "$form/unsigned.exe" >/dev/null 2>&1 &&
        osslsigncode sign "${codesign_form[@]}" -time 0 -certs "$form/cert.pem" \
            -key "$form/key.pem" -in "$form/unsigned.exe" -out "$form/signed.exe" >/dev/null &&
        signature_certificates "$form/signed.exe" "$form" >/dev/null &&
        [[ $part == "$(signed_part "$form/signature.pem")" ]]
}
signed_part() { signature_forms signed-part "$1"; }
# signed_data_faults KIND DIR SIGNER [OID...]: what the PKCS #7 signed data in DIR/signature.pem
# (KIND: signature or timestamp), whose certificates are DIR/cert.*, carries beyond one signer,
# SIGNER's chain ("serial|issuer") and each OID once in its unsigned part; one a line.
signed_data_faults() {
    local kind=$1 dir=$2 signer=$3 signers unsigned extra it=it more='more than a timestamp: '
    shift 3
    [[ $kind == signature ]] || it="its $kind" more=''
    signed_data_shape "$dir/signature.pem" "$kind" "$dir/token.der" >"$dir/carried" ||
        echo "$it cannot be read whole"
    sed -n 's/^fault //p' "$dir/carried"
    signers=$(sed -n 's/^signers //p' "$dir/carried")
    unsigned=$(sed -n 's/^unsigned //p' "$dir/carried" |
        awk -v once=" $* " 'index(once, " " $0 " ") && !seen[$0]++ { next } { print }' |
        paste -sd ' ')
    extra=$(chain_extra "$dir" "$signer" | paste -sd ',' | sed 's/,/, /g')
    [[ ${signers:-1} == 1 ]] || echo "its $kind has $signers signers, not one"
    [[ -z $unsigned ]] || echo "its $kind's unsigned part holds ${more}attributes $unsigned"
    ! grep -q -x crl "$dir/carried" || echo "$it carries a certificate revocation list"
    [[ -z $extra ]] || echo "$it carries certificates outside its signer's chain: $extra"
}
# signed_data_shape PEM KIND TOKEN: what the PKCS #7 signed data in PEM, of KIND (signature, or
# timestamp), carries, one a line ("signers N", "crl", "unsigned OID"), with a "fault" line for
# what its signer chose there and no signature covers; its timestamp's token goes to TOKEN.
signed_data_shape() { signature_forms der "$@"; }
# signer_of HEADING: the "serial|issuer" of the signer that osslsigncode verify, on standard
# input, names first after HEADING.
signer_of() {
    awk -v heading="$1" 'index($0, heading) { on = 1 }
        on && $1 ~ /^Issuer:?$/ { sub(/^[^:]*: /, ""); issuer = $0 }
        on && $1 ~ /^Serial:?$/ { print $NF "|" issuer; exit }'
}
# timestamp_token DIR: the RFC 3161 timestamp that signed_data_faults took out of DIR's signature,
# as DIR/token/signature.pem, and its certificates as DIR/token/cert.*; or it fails.
timestamp_token() {
    [[ -s $1/token.der ]] && mkdir "$1/token" &&
        openssl pkcs7 -inform DER -in "$1/token.der" -out "$1/token/signature.pem" 2>/dev/null &&
        certificates_split "$1/token"
}
# signature_certificates EXE INTO: EXE's Authenticode signature as INTO/signature.pem, and the
# certificates it carries as INTO/cert.1, cert.2, ...; or it says there is none.
signature_certificates() {
    osslsigncode extract-signature -pem -in "$1" -out "$2/signature.pem" >/dev/null 2>&1 ||
        { echo "it carries no Authenticode signature" && return 1; }
    certificates_split "$2"
}
certificates_split() {
    openssl pkcs7 -in "$1/signature.pem" -print_certs |
        awk -v into="$1" '/^-----BEGIN CERTIFICATE-----$/ { n++ } n { print > (into "/cert." n) }'
}
# chain_extra DIR SIGNER: the subjects of the certificates DIR/cert.* outside the chain of SIGNER
# ("serial|issuer"), each signed by the next, up to a root that signs itself; one a line.
chain_extra() {
    local cert at i next names=() ids=() files=() chain=()
    for cert in "$1"/cert.*; do
        [[ -e $cert ]] || continue
        files+=("$cert")
        names+=("$(openssl x509 -in "$cert" -noout -subject -nameopt compat | sed 's/^subject=//')")
        ids+=("$(openssl x509 -in "$cert" -noout -serial -issuer -nameopt compat |
            sed 's/^[a-z]*=//' | paste -sd '|')")
    done
    at=''
    for i in "${!files[@]}"; do [[ ${ids[i]} != "$2" ]] || at=$i; done
    while [[ -n $at && -z ${chain[at]:-} ]]; do
        chain[at]=1 next=''
        for i in "${!files[@]}"; do
            [[ -z ${chain[i]:-} && ${names[i]} == "${ids[at]#*|}" ]] &&
                openssl verify -no_check_time -partial_chain -CAfile "${files[i]}" \
                    "${files[at]}" >/dev/null 2>&1 && next=$i
        done
        # The top too, a root whose own signature holds: no byte of the chain goes unsigned.
        [[ -n $next ]] || { [[ ${names[at]} == "${ids[at]#*|}" ]] &&
            openssl verify -no_check_time -check_ss_sig -CAfile "${files[at]}" "${files[at]}" \
                >/dev/null 2>&1; } || chain[at]=''
        at=$next
    done
    # A subject may be empty: such a certificate is named by its place.
    for i in "${!files[@]}"; do
        [[ -n ${chain[i]:-} ]] || echo "${names[i]:-a certificate with no subject}"
    done
}
# plain_url URL: an http or https address that a shell, YAML, JSON and rpm (which expands %) read
# as it is.
plain_url() { [[ $1 =~ ^https?://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~+/-]*)?$ ]]; }

# withdrawn KEY: why KEY (a key or subkey, by ID or fingerprint) may sign nothing: it or its
# primary key revoked, with the revocation's date and reason, or expired.  Nothing, if neither.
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
# withheld STATUS: why gpgv, whose --status-fd lines are STATUS, says a good signature's key may
# sign nothing (revoked or expired) or the signature has expired; nothing if not.
withheld() {
    local signer said
    grep -q -E '^\[GNUPG:\] (REVKEYSIG|EXPKEYSIG|KEYREVOKED|KEYEXPIRED|EXPSIG)( |$)' <<<"$1" ||
        return 0
    signer=$(awk '$2 == "VALIDSIG" { print $3 }' <<<"$1")
    said=$(withdrawn "$signer")
    grep -q '^\[GNUPG:\] EXPSIG ' <<<"$1" && said="${said:+$said; }the signature has expired"
    echo "it is signed by the key $signer, which may sign nothing: ${said:-gpgv says so}"
}

# keys_plain FILE: FILE, armoured or not, holds OpenPGP keys alone, for gpg to import; or it says
# what else.
keys_plain() {
    local binary said
    binary=$(scratch)/keys
    [[ -f $1 ]] || { echo "there is no such file" && return 1; }
    unarmoured "$1" "$binary" || { echo "gpg cannot take its armour off" && return 1; }
    said=$(signature_forms keyring "$binary" 2>&1) &&
        [[ -z $said ]] && return 0
    echo "${said:-it cannot be read as keys}" | tail -n 1
    return 1
}

der_sha256() { openssl x509 -in "$1" -outform der | sha256sum | cut -d' ' -f1; }
# signer_name CERTIFICATE: its subject as Windows shows a signer, the most particular part first.
signer_name() {
    openssl x509 -in "$1" -noout -subject -nameopt RFC2253,sep_comma_plus_space |
        sed 's/^subject=//'
}
release_signer() {
    # shellcheck disable=SC2016  # the backquotes are the README's
    sed -n 's/^Its Windows program is signed by `\(.*\)`\.$/\1/p' "$1"
}

# key_states [KEY...]: a line for each key and subkey of KEYs (or of all): its kind (pub, sub),
# gpg's verdict (r revoked, e expired, ...), its fingerprint, and its primary key's.
key_states() {
    gpg --batch --no-autostart --with-colons --list-keys -- "$@" 2>/dev/null |
        awk -F: '$1 == "pub" || $1 == "sub" { kind = $1; state = $2 }
            $1 == "fpr" && kind != "" {
                if (kind == "pub") primary = $10
                print kind, state, $10, primary; kind = ""
            }'
}

key_fingerprints() {
    gpg --batch --no-autostart --show-keys --with-colons -- "$1" 2>/dev/null |
        awk -F: '$1 == "pub" { primary = 1 } $1 == "fpr" && primary { print $10; primary = 0 }'
}

# release_faults DIR: each way the release folder DIR is not whole, one a line: a path that is no
# folder or regular file, or whose name holds a control character; a file SHA256SUMS does not name
# once; a name there without its bytes.  Nothing is read through a link.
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
        # Only plain files inside the release, through no link: a pipe or a device is never read,
        # and what is missing is said above.
        grep -E '^[0-9a-f]{64}  [^/]' SHA256SUMS | grep -v -E '  (.*/)?\.\.?(/|$)' |
            while IFS= read -r line; do
                [[ ! -f ${line:66} || $(realpath -s -e -- "${line:66}") != $(realpath -e -- \
                    "${line:66}") ]] || printf '%s\n' "$line"
            done | sha256sum --quiet -c - 2>/dev/null | grep -v ': FAILED open or read$'
        find . -type f ! -readable -printf '%P cannot be read\n'
        true
    ) | LC_ALL=C sort -u
}

# path_settings: the file settings made absolute, before a script leaves the caller's folder.
path_settings() {
    local setting
    for setting in NEAREST_FACTORIAL_GPG_PASSPHRASE_FILE NEAREST_FACTORIAL_CODESIGN_CERT \
        NEAREST_FACTORIAL_CODESIGN_KEY NEAREST_FACTORIAL_CODESIGN_PASSWORD_FILE \
        NEAREST_FACTORIAL_SIGNED_RELEASE NEAREST_FACTORIAL_CODESIGN_CA; do
        if [[ -n ${!setting:-} ]]; then export "$setting=$(realpath -m -- "${!setting}")"; fi
    done
}

# misused MESSAGE...: says how the script was called wrongly, then the caller's usage; status 2.
misused() {
    echo "$(basename "$(dirname "$0")")/${0##*/}: $*" >&2
    usage >&2
    exit 2
}

# checkout_commit: HEAD; in the unpacked source archive, which has no git, what git archive wrote.
checkout_commit() {
    if [[ -e .git ]]; then git rev-parse HEAD; else cat packaging/commit; fi
}
# release_commit DIR: the one commit of the pedigree in DIR's bill of materials; nothing if none.
release_commit() {
    stdlib_python - "$1"/*.cdx.json <<'PY' 2>/dev/null
import json, re, sys
[bill] = sys.argv[1:]
[commit] = json.load(open(bill))["metadata"]["component"]["pedigree"]["commits"]
if not re.fullmatch("[0-9a-f]{40}", commit["uid"]): sys.exit(1)
print(commit["uid"])
PY
}
