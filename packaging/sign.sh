#!/usr/bin/env bash
# Signing, sourced after lib.sh.  signing_settings chooses once, from the settings CONTRIBUTING.md's
# "Signing and publishing a release" describes, how each kind of signature is made: by the
# maintainer's keys, each tried before anything is built; for a rebuild, only the signature, taken
# from the signed release; or not at all.  sign_exe, sign_rpms and gpg_signature log to $log.
# shellcheck disable=SC2154  # log is the caller's

# signing_settings OPTION...: checks the settings before anything is built, and chooses each
# kind's way: gpg_key (and gpg_sign), from, or none; codesign_cert, from, or none.  OPTION... are
# the -D options, in which a signed release names its maintainer's address.
signing_settings() {
    gpg_key=${NEAREST_FACTORIAL_GPG_KEY:-}
    codesign_cert=${NEAREST_FACTORIAL_CODESIGN_CERT:-}
    codesign_key=${NEAREST_FACTORIAL_CODESIGN_KEY:-}
    password=${NEAREST_FACTORIAL_CODESIGN_PASSWORD_FILE:-}
    sign_time=$SOURCE_DATE_EPOCH signer=''
    trusted=() fingerprints=()
    for setting in NEAREST_FACTORIAL_GPG_PASSPHRASE_FILE NEAREST_FACTORIAL_CODESIGN_CERT \
        NEAREST_FACTORIAL_CODESIGN_KEY NEAREST_FACTORIAL_CODESIGN_PASSWORD_FILE; do
        file=${!setting:-}
        [[ -z $file || (-f $file && -r $file) ]] || fail "$setting: no file $file to read"
    done
    # A rebuilder, who has no secret key, takes the signed release's signatures.
    from=${NEAREST_FACTORIAL_SIGNED_RELEASE:-}
    if [[ -n $from ]]; then
        [[ -z $gpg_key && -z $codesign_cert ]] ||
            fail "NEAREST_FACTORIAL_SIGNED_RELEASE rebuilds a release: it takes no key to sign with"
        [[ -f $from/SHA256SUMS.asc ]] ||
            fail "NEAREST_FACTORIAL_SIGNED_RELEASE: $from is no signed release"
        export NEAREST_FACTORIAL_SIGNED_RELEASE=$from  # for packaging/repositories
    fi
    gpg_settings "$@"
    codesign_settings
}

# fingerprint KEY: the fingerprint of KEY's primary key, where KEY names one key, and only one.
fingerprint() {
    gpg --batch --with-colons --list-keys -- "$1" 2>/dev/null |
        awk -F: '$1 == "pub" { keys++; primary = 1 }
            $1 == "fpr" && primary { print $10; primary = 0 } END { exit keys != 1 }'
}

# gpg_settings OPTION...: the keys to trust (fingerprints) and the signing key among them, in
# fingerprint order, so that the release's bytes do not depend on the order they are given in.
gpg_settings() {
    read -r -d '' -a trusted <<<"${NEAREST_FACTORIAL_GPG_KEYRING:-$gpg_key}" || true
    for key in "${trusted[@]}"; do
        found=$(fingerprint "$key") && fingerprints+=("$found") && continue
        [[ -z $found ]] || fail "NEAREST_FACTORIAL_GPG_KEYRING: $key names" \
            "$(wc -l <<<"$found") keys in GnuPG's keyring: name each by its fingerprint"
        fail "NEAREST_FACTORIAL_GPG_KEYRING: no key $key in GnuPG's keyring"
    done
    if ((${#fingerprints[@]})); then
        mapfile -t fingerprints < <(printf '%s\n' "${fingerprints[@]}" | LC_ALL=C sort -u)
    fi
    # rpm heeds no expiry: a key or subkey expired by the commit's time would sign for rpm's users
    # for ever.  It is extended, or revoked to retire it; a rebuild judges it as dist did.
    for key in "${fingerprints[@]}"; do
        expired=$(gpg --batch --with-colons --list-keys -- "$key" 2>/dev/null |
            LC_ALL=C awk -F: -v made="$SOURCE_DATE_EPOCH" '$1 == "pub" { revoked = $2 == "r" }
                ($1 == "pub" || $1 == "sub") && !revoked && $2 != "r" && $7 != "" && $7 <= made {
                    print $5 " on " strftime("%Y-%m-%d", $7, 1) }' | paste -sd ' ')
        [[ -z $expired ]] || fail "NEAREST_FACTORIAL_GPG_KEYRING: the key $key expired before" \
            "the commit was made ($expired): extend it (gpg --quick-set-expire), or revoke it" \
            "to retire it"
    done
    [[ -z $from || ${#trusted[@]} -gt 0 ]] ||
        fail "NEAREST_FACTORIAL_SIGNED_RELEASE needs NEAREST_FACTORIAL_GPG_KEYRING, its public keys"
    # Keys to trust and none to sign with would make a keyring that nothing it holds has signed.
    [[ -n $gpg_key || -n $from || ${#trusted[@]} -eq 0 ]] ||
        fail "NEAREST_FACTORIAL_GPG_KEYRING names the keys that sign the release, but" \
            "NEAREST_FACTORIAL_GPG_KEY, the one that signs it, is not set"
    if [[ -n $gpg_key ]]; then
        signing_key "$@"
    elif [[ -n $from ]]; then
        echo "rebuilding: the signatures are those of $from"
    else
        echo "unsigned: NEAREST_FACTORIAL_GPG_KEY is not set, so SHA256SUMS and the RPMs are not"
        echo "signed, and there are no apt and dnf repositories"
    fi
}

# signing_key OPTION...: the signing key, by its fingerprint, for rpmsign splits its gpg command
# at spaces; one of the keys to trust, signing now (a trial) and no earlier than it was made; and
# the maintainer's address in the -D options, for whoever a signed release reaches to write to.
signing_key() {
    gpg --batch --list-secret-keys -- "$gpg_key" >/dev/null 2>&1 ||
        fail "NEAREST_FACTORIAL_GPG_KEY: no secret key $gpg_key in GnuPG's keyring"
    [[ $gpg_key =~ ^[0-9A-Fa-f]+!?$ ]] || gpg_key=$(fingerprint "$gpg_key") ||
        fail "NEAREST_FACTORIAL_GPG_KEY: $gpg_key names more than one key: name it by its" \
            "fingerprint"
    made=$(gpg --batch --with-colons --list-keys -- "$gpg_key" |
        awk -F: '$1 == "pub" || $1 == "sub" { print $6 }' | sort -n | tail -n 1)
    ((made < sign_time)) || sign_time=$((made + 1))
    [[ " ${fingerprints[*]} " == *" $(fingerprint "$gpg_key") "* ]] ||
        fail "NEAREST_FACTORIAL_GPG_KEYRING does not hold the signing key $gpg_key"
    contact=''
    for define; do [[ $define != -DCPACK_PACKAGE_CONTACT=* ]] || contact=${define#*=}; done
    addressed='<[^>]+@[^>]+>$'
    [[ $contact =~ $addressed ]] || fail "a signed release names its maintainer's address:" \
        "-D CPACK_PACKAGE_CONTACT=\"Name <address>\"," \
        "not '${contact:-nearest-factorial developers}'"
    gpg_signs "$sign_time" "$gpg_key"
    trial=$(scratch)/trial.sig
    if said=$(printf trial | with_passphrase "${gpg_sign[@]}" --detach-sign --output "$trial" 2>&1)
    then
        # An option of the maintainer's gpg.conf would put in what check and rebuild refuse.
        said=$(packet_plain <"$trial") && return
        fail "NEAREST_FACTORIAL_GPG_KEY: gpg signs with $gpg_key in another form than its own," \
            "which packaging/check refuses (an option in gpg.conf?): $said"
    fi
    said=$(grep -v 'faked system time' <<<"$said" | sort -u | paste -sd ' ')
    [[ -n ${NEAREST_FACTORIAL_GPG_PASSPHRASE_FILE:-} ]] ||
        fail "NEAREST_FACTORIAL_GPG_KEY: gpg cannot sign with $gpg_key, and" \
            "NEAREST_FACTORIAL_GPG_PASSPHRASE_FILE, the file that holds its passphrase, is" \
            "not set (nor is the key unlocked in gpg-agent): $said"
    fail "NEAREST_FACTORIAL_GPG_KEY: gpg cannot sign with $gpg_key, with the passphrase in" \
        "NEAREST_FACTORIAL_GPG_PASSPHRASE_FILE: $said"
}

# codesign_settings: the certificate and its key, which must open (a trial, before anything is
# built) and match; signer, as Windows shows it, for the README to name and users to compare; and
# codesign_time, for Windows refuses a signature made before the certificate was valid.
codesign_settings() {
    if [[ -z $codesign_cert && -z $codesign_key ]]; then
        if [[ -n $from ]]; then signer=$(release_signer "$from/README.md"); else
            echo "unsigned: NEAREST_FACTORIAL_CODESIGN_CERT and _KEY are not set, so the .exe" \
                "is not signed"
        fi
        return
    fi
    [[ -n $codesign_cert && -n $codesign_key ]] || fail "NEAREST_FACTORIAL_CODESIGN_CERT and" \
        "NEAREST_FACTORIAL_CODESIGN_KEY go together: set both, or neither"
    cert_key=$(openssl x509 -in "$codesign_cert" -noout -pubkey 2>&1) ||
        fail "NEAREST_FACTORIAL_CODESIGN_CERT: no certificate: $cert_key"
    passin=pass:  # no password: an encrypted key fails here rather than asking for one
    [[ -z $password ]] || passin=file:$password
    opens="without a password (NEAREST_FACTORIAL_CODESIGN_PASSWORD_FILE is not set)"
    [[ -z $password ]] || opens="with the password in NEAREST_FACTORIAL_CODESIGN_PASSWORD_FILE"
    key=$(openssl pkey -in "$codesign_key" -pubout -passin "$passin" 2>&1) ||
        fail "NEAREST_FACTORIAL_CODESIGN_KEY does not open $opens: $key"
    [[ $key == "$cert_key" ]] ||
        fail "NEAREST_FACTORIAL_CODESIGN_KEY is not the key of NEAREST_FACTORIAL_CODESIGN_CERT"
    signer=$(signer_name "$codesign_cert")
    [[ $signer != *'`'* ]] || fail "NEAREST_FACTORIAL_CODESIGN_CERT names the subject" \
        "'$signer', which a README cannot quote"
    not_before=$(openssl x509 -in "$codesign_cert" -noout -startdate | cut -d= -f2)
    not_before=$(date -d "$not_before" +%s)
    codesign_time=$((not_before > SOURCE_DATE_EPOCH ? not_before : SOURCE_DATE_EPOCH))
}

# gpg_signs TIME KEY: gpg_sign, the command that signs with KEY at TIME.  A passphrase comes on
# file descriptor 3 (with_passphrase): no argument, and no path for rpmsign, which splits its gpg
# command at spaces, to break.  Without that file, an agent already unlocked signs.
gpg_sign=()
gpg_signs() {
    gpg_sign=(gpg --batch --yes --no-tty --faked-system-time "$1!" --local-user "$2")
    if [[ -n ${NEAREST_FACTORIAL_GPG_PASSPHRASE_FILE:-} ]]; then
        gpg_sign+=(--pinentry-mode loopback --passphrase-fd 3)
    fi
}
# with_passphrase COMMAND...: COMMAND with the passphrase file on fd 3, opened afresh for each.
with_passphrase() {
    if [[ -n ${NEAREST_FACTORIAL_GPG_PASSPHRASE_FILE:-} ]]; then
        "$@" 3<"$NEAREST_FACTORIAL_GPG_PASSPHRASE_FILE"
    else
        "$@"
    fi
}

# gpg_signature MODE OUTPUT INPUT: INPUT signed by gpg_sign, armoured, into OUTPUT (a path in the
# release); rebuilt, the signature at OUTPUT in the signed release, and only that, around this
# INPUT, which it must have signed: anything else in that file makes the rebuilt one differ.
gpg_signature() {
    local mode=$1 output=$2 input=$3 from=${NEAREST_FACTORIAL_SIGNED_RELEASE:-}
    if [[ -z $from ]]; then
        ((${#gpg_sign[@]} == 0)) ||
            with_passphrase "${gpg_sign[@]}" --armor "$mode" --output "$output" "$input"
        return
    fi
    [[ -f $from/$output ]] || fail "the signed release $from has no $output"
    if [[ $mode == --clearsign ]]; then  # its armour header, this text dash-escaped, its signature
        {
            echo '-----BEGIN PGP SIGNED MESSAGE-----'
            sed -n '1{/^-----BEGIN PGP SIGNED MESSAGE-----$/!q}; 2,/^$/{/^Hash: [A-Z0-9]*$/p}' \
                "$from/$output"
            echo
            sed 's/^-/- -/' "$input"
            signature_block "$from/$output"
        } >"$output"
    else
        signature_block "$from/$output" >"$output"
    fi
}

# sign_exe EXE TOP: EXE signed with the certificate, at codesign_time; or, rebuilt, given the
# signature of the .exe in the signed release's TOP.zip, as it is.
sign_exe() {
    local exe=$1 top=$2 timestamp into
    if [[ -n $codesign_cert ]]; then
        timestamp=${NEAREST_FACTORIAL_CODESIGN_TIMESTAMP_URL:-}
        logged "$log" osslsigncode sign -certs "$codesign_cert" -key "$codesign_key" \
            ${password:+-readpass "$password"} ${timestamp:+-ts "$timestamp"} \
            "${codesign_form[@]}" -time "$codesign_time" -in "$exe" -out "$exe.signed"
    elif [[ -n $from ]]; then
        into=$(scratch)
        zip_member "$from/$top.zip" "$top/nearest-factorial.exe" >"$into/signed.exe" &&
            osslsigncode extract-signature -in "$into/signed.exe" -out "$into/signature" \
                >/dev/null || return 0
        # attach-signature checks the signature, and fails, without the CA; the bytes tell.
        osslsigncode attach-signature -sigin "$into/signature" -in "$exe" -out "$exe.signed" \
            >/dev/null 2>&1 || true
        [[ -s $exe.signed ]] || fail "osslsigncode cannot attach the signature of $from/$top.zip"
    else
        return 0
    fi
    mv "$exe.signed" "$exe"
}

# sign_rpms RPM...: each RPM signed by the key; or, rebuilt, given only the OpenPGP signature of
# the signed release's RPM of its name: anything else of that header makes the rebuilt RPM differ.
sign_rpms() {
    local rpm signed signature
    if [[ -n $gpg_key ]]; then  # gpg_sign holds no space but between its words
        with_passphrase logged "$log" rpmsign --addsign --define "_gpg_name $gpg_key" \
            --define "__gpg $(command -v gpg)" \
            --define "_gpg_sign_cmd_extra_args ${gpg_sign[*]:1}" "$@"
    elif [[ -n $from ]]; then
        signature=$(scratch)/signature
        for rpm; do
            signed=$from/${rpm##*/}
            [[ -f $signed ]] || fail "the signed release $from has no ${rpm##*/}"
            rpm_signature "$signed" >"$signature" || fail "$signed: rpm cannot read its signature"
            [[ ! -s $signature ]] || rpm_signed_with "$signature" "$rpm"  # or unsigned, as it is
        done
    fi
}
# rpm_signed_with SIGNATURE RPM: RPM signed with SIGNATURE's bytes by a command in gpg's place
# that reads the path from the environment, for rpm splits the command at spaces.
rpm_signed_with() {
    # shellcheck disable=SC2016  # the command's shell expands them
    local gives='/bin/sh sh -c '\''cat >/dev/null && cat -- "$SIGNATURE" >"$0"'\'
    SIGNATURE=$1 logged "$log" rpmsign --addsign --define "_gpg_name nearest-factorial" \
        --define "__gpg_sign_cmd $gives %{__signature_filename}" "$2"
}
