#!/usr/bin/env bash
# The signed releases' rows, each a function that .ci/gates/CMakeLists.txt names as a test of its
# own, and the fixtures they read: throwaway keys under a passphrase and a certificate, none of
# them printed, in the folder GATES_KEYS names (whose name holds a space), which .ci/steps/gates
# makes and removes however it ends; build/dist-signed, signed by the old key, whose keyring also
# holds the new key; build/dist-later, a release one minor version later, made by packaging/bump
# in a clone, build/gates/later, signed by the new key alone, the old key revoked as stolen in a
# copy of the keyring; and build/dist-stolen, what the thief makes of it with the old key.  Each
# row works on a copy of the GnuPG homes of its own, in that folder, and on copies of the
# releases, which no row changes.  The arguments may name @VERSION@, @NEXT@ and the keys'
# fingerprints, @OLD@, @NEW@, @STRANGER@, @SUBKEY@ and @EXPIRED@, which are filled in.
# Usage: GATES_KEYS=FOLDER bash .ci/gates/signed.sh ROW ARGUMENT...
set -euo pipefail
# shellcheck source=.ci/lib.sh
. .ci/lib.sh
failures_named
# shellcheck source=packaging/sign.sh
. packaging/sign.sh
read_as_written  # gpg's, rpm's and the clients' words, as their rows match them
needs build/dist/SHA256SUMS pack
secrets=${GATES_KEYS:-}
[[ -d $secrets ]] || fail "no folder GATES_KEYS: run .ci/steps/gates, which makes and removes it"
version=$(packaging/version)
next=$(awk -F. '{ print $1 "." $2 + 1 ".0" }' <<<"$version")
checkout=$PWD checkout_dist=$PWD/packaging/dist
signed=$PWD/build/dist-signed later=$PWD/build/dist-later stolen=$PWD/build/dist-stolen
later_checkout=$PWD/build/gates/later
bad=$(scratch)
url=http://127.0.0.1:47652  # where the served rows serve the releases

# --- The keys.

# gpg_key USER_ID: a new signing key's fingerprint, under the passphrase.
gpg_key() {
    gpg --batch --pinentry-mode loopback --passphrase-file "$secrets/gpg-passphrase" \
        --quick-gen-key "$1" rsa3072 sign never 2>/dev/null
    fingerprint "$1"
}
# certificates: a CA, made before the commit, and a code-signing certificate it issued, whose key
# is under a password; and another signer, certified by the same CA, as a public CA certifies
# anyone.
certificates() {
    cd "$secrets"
    head -c 32 /dev/urandom | base64 >password
    before() { faketime '2020-01-01 00:00:00' "$@" 2>/dev/null; }
    before openssl req -x509 -newkey rsa:3072 -nodes -keyout ca.key -out ca.pem -days 7300 \
        -subj "/CN=nearest-factorial CI CA" -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign
    before openssl req -newkey rsa:3072 -keyout sign.key -passout file:password -out sign.csr \
        -subj "/CN=nearest-factorial developers"
    printf 'extendedKeyUsage=codeSigning\nkeyUsage=digitalSignature\n' >extensions
    before openssl x509 -req -in sign.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 7300 \
        -extfile extensions -out sign.pem
    cat sign.pem ca.pem >chain.pem
    before openssl req -newkey rsa:3072 -nodes -keyout other.key -out other.csr \
        -subj "/CN=another signer"
    before openssl x509 -req -in other.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 7300 \
        -extfile extensions -out other.pem
    cat other.pem ca.pem >other-chain.pem
    cd "$checkout"
}
# make_keys: the old and the new key, under a passphrase; a stranger's; a key that signs with a
# subkey, and one that expired; the certificates; and gnupg-revoked, the copy of the keyring in
# which the maintainer revokes the old key, stolen, and the subkey.  keys.sh gives their
# fingerprints.
make_keys() {
    export GNUPGHOME=$secrets/gnupg
    mkdir -m 700 "$GNUPGHOME"
    at_exit "gpgconf --kill all"
    head -c 32 /dev/urandom | base64 >"$secrets/gpg-passphrase"
    echo wrong >"$secrets/wrong-passphrase"
    local old new stranger subkeys subkey expired revoked=$secrets/gnupg-revoked
    old=$(gpg_key "nearest-factorial CI <release@example.org>")
    new=$(gpg_key "nearest-factorial CI, next key <next@example.org>")
    gpg --batch --passphrase '' --quick-gen-key "a stranger <stranger@example.org>" rsa3072 \
        sign never 2>/dev/null
    stranger=$(fingerprint stranger@example.org)
    gpg --batch --passphrase '' --quick-gen-key "a subkey's key <subkey@example.org>" rsa3072 \
        cert never 2>/dev/null
    subkeys=$(fingerprint subkey@example.org)
    gpg --batch --passphrase '' --quick-add-key "$subkeys" rsa3072 sign never 2>/dev/null
    subkey=$(key_states "$subkeys" | awk '$1 == "sub" { print $3; exit }')
    gpg --batch --passphrase '' --faked-system-time '20210101T000000!' \
        --quick-gen-key "an expired key <expired@example.org>" rsa3072 sign 2021-12-31 2>/dev/null
    expired=$(fingerprint expired@example.org)
    certificates
    cp -a "$GNUPGHOME" "$revoked"
    at_exit "GNUPGHOME='$revoked' gpgconf --kill all"
    printf 'revkey\ny\n1\nthe key was stolen\n\ny\nsave\n' |
        GNUPGHOME=$revoked gpg --batch --pinentry-mode loopback \
            --passphrase-file "$secrets/gpg-passphrase" --command-fd 0 --edit-key "$old" \
            2>/dev/null
    printf 'key 1\nrevkey\ny\n1\n\ny\nsave\n' |
        GNUPGHOME=$revoked gpg --batch --command-fd 0 --edit-key "$subkeys" 2>/dev/null
    [[ $(GNUPGHOME=$revoked key_states "$old" "$subkeys" | grep -c ' r ') == 2 ]] ||
        fail "gpg did not revoke the old key and the subkey"
    printf '%s\n' "old=$old" "new=$new" "stranger=$stranger" "subkeys=$subkeys" \
        "subkey=$subkey" "expired=$expired" >"$secrets/keys.sh"
}
# own_keys: the keys' fingerprints, and copies of both GnuPG homes, this row's own, whose agents
# end with it.
own_keys() {
    [[ -e $secrets/keys.sh ]] || fail "no keys in GATES_KEYS: the make-keys row makes them"
    # shellcheck source=/dev/null
    . "$secrets/keys.sh"
    GNUPGHOME=$(mktemp -d "$secrets/home.XXXXXX") revoked_home=$(mktemp -d "$secrets/home.XXXXXX")
    cp -a "$secrets/gnupg/." "$GNUPGHOME" && cp -a "$secrets/gnupg-revoked/." "$revoked_home"
    export GNUPGHOME
    at_exit "gpgconf --kill all; GNUPGHOME='$revoked_home' gpgconf --kill all"
}

# --- Releases, checks and copies.

# The settings name the files by paths relative to the keys' folder, where dist runs.  The keys
# users trust are on lines of their own, as gpg --with-colons | awk gives them.
signing=(NEAREST_FACTORIAL_GPG_PASSPHRASE_FILE=gpg-passphrase
    NEAREST_FACTORIAL_CODESIGN_CERT=chain.pem NEAREST_FACTORIAL_CODESIGN_KEY=sign.key
    NEAREST_FACTORIAL_CODESIGN_PASSWORD_FILE=password NEAREST_FACTORIAL_RELEASE_URL="$url")
contact=-DCPACK_PACKAGE_CONTACT="nearest-factorial developers <developers@example.org>"
# signed_dist DIST OUTDIR [SETTING=VALUE...]: packaging/dist DIST, run in the keys' folder, signed
# by the old key, with the settings above but those given.
signed_dist() {
    (cd "$secrets" && env NEAREST_FACTORIAL_GPG_KEY="$old" \
        NEAREST_FACTORIAL_GPG_KEYRING="$old"$'\n'"$new" "${signing[@]}" "${@:3}" \
        "$1" "$2" "$contact")
}
# checked ARGUMENT...: packaging/check, run in the keys' folder, given the fingerprints and the
# CA, as a user is (or those given_keys and anchor name), from the checkout (or that at names).
checked() {
    (cd "$secrets" && env NEAREST_FACTORIAL_GPG_KEYRING="${given_keys:-$old $new}" \
        NEAREST_FACTORIAL_CODESIGN_CA="${anchor:-ca.pem}" timeout --foreground 500 \
        "${at:-$checkout}/packaging/check" "$@")
}
# contents JOBS RELEASE: the contents test's JOBS on RELEASE, given the fingerprints.
contents() {
    NEAREST_FACTORIAL_GPG_KEYRING="${given_keys:-$old $new}" \
        timeout --foreground 500 bash "${at:-$checkout}/tests/release-contents.sh" --only "$1" "$2"
}
# edited_copy EDIT...: $bad/broken, a copy of the signed release, changed by EDIT (run in it).
edited_copy() {
    cp -a "$signed" "$bad/broken"
    (cd "$bad/broken" && "$@")
}
# rpms_signed_by KEY RPM...: the RPMs signed again, by KEY, now.
rpms_signed_by() {
    local NEAREST_FACTORIAL_GPG_PASSPHRASE_FILE=$secrets/gpg-passphrase
    gpg_signs "$(date +%s)" "$1"
    with_passphrase rpmsign --addsign --define "_gpg_name $1" --define "__gpg $(command -v gpg)" \
        --define "_gpg_sign_cmd_extra_args ${gpg_sign[*]:1}" "${@:2}" >/dev/null
}
# signature_by KEY TIME MODE OUTPUT INPUT [OPTION...]: OUTPUT, INPUT signed by KEY at TIME, as
# gpg_signature's MODE does it, with gpg's OPTIONs too.
signature_by() {
    local NEAREST_FACTORIAL_GPG_PASSPHRASE_FILE=$secrets/gpg-passphrase
    gpg_signs "$2" "$1"
    gpg_sign+=("${@:6}")
    gpg_signature "$3" "$4" "$5"
}
# signed_sums KEY TIME: SHA256SUMS.asc, the current folder's SHA256SUMS signed by KEY at TIME.
signed_sums() { signature_by "$1" "$2" --detach-sign SHA256SUMS.asc SHA256SUMS; }
# sums_signed_by KEY TIME: SHA256SUMS made again for the files in the current folder, and signed
# by KEY at TIME.
sums_signed_by() {
    find . -type f ! -name 'SHA256SUMS*' -printf '%P\n' | LC_ALL=C sort | xargs sha256sum \
        >SHA256SUMS
    signed_sums "$@"
}
# summed FILE...: the bill and SHA256SUMS give each FILE's new bytes, as whoever changed them
# would make them, needing no key.
summed() {
    local bill=nearest-factorial-$version.cdx.json file
    python3 - "$bill" "$@" <<'PY'
import hashlib, json, sys
bill, *files = sys.argv[1:]
bom = json.load(open(bill))
for component in bom["components"]:
    kind, _, path = component.get("bom-ref", "").partition(":")
    if kind == "file" and path in files:
        component["hashes"][0]["content"] = hashlib.sha256(open(path, "rb").read()).hexdigest()
json.dump(bom, open(bill, "w"))
PY
    for file in "$@" "$bill"; do
        sed -i "s|^[0-9a-f]*  $file\$|$(sha256sum <"$file" | cut -d' ' -f1)  $file|" SHA256SUMS
    done
}
# resigned FILE...: the sums and the bill give each FILE's new bytes, signed again by the
# release's key.
resigned() {
    summed "$@"
    signed_sums "$old" "$(date +%s)" 2>/dev/null
}
# maintainers EDIT...: EDIT, and the sums and the bill give the files it changed, signed by the
# release's key, as a faulty dist would sign them.
maintainers() {
    local changed
    "$@"
    mapfile -t changed < <(cut -c 67- SHA256SUMS | while read -r file; do
        if [[ -f $file ]] && ! cmp -s "$file" "$signed/$file"; then echo "$file"; fi
    done)
    if ((${#changed[@]})) && cmp -s SHA256SUMS.asc "$signed/SHA256SUMS.asc"; then
        resigned "${changed[@]}"
    fi
}

# --- The fixtures.

signed_release() { rm -rf "$signed" && signed_dist "$checkout_dist" "$signed"; }
# later_clone: a clone of the checkout, in the current folder, its version one minor more in
# CMakeLists.txt alone, and CHANGELOG.md's entry, committed.
committed() { git -c user.name=CI -c user.email=ci@example.org commit -q -am "$1"; }
later_entry() {
    sed -i "0,/^## /s//## $next - $(date -u +%F)\n\n- A later release, to upgrade to.\n\n## /" \
        CHANGELOG.md
}
later_clone() {
    git clone -q "$checkout" .
    sed -i "s/^\(project(nearest-factorial VERSION \)$version/\1$next/" CMakeLists.txt
    later_entry && committed "Release $next"
}
# later_release: the later release, every file moved by packaging/bump, signed by the new key
# alone, in the keyring in which the old key is revoked.
later_release() {
    rm -rf "$later" "$later_checkout" && mkdir -p "$later_checkout"
    cd "$later_checkout"
    git clone -q "$checkout" .
    packaging/bump "$next" >/dev/null
    later_entry && committed "Release $next"
    signed_dist "$later_checkout/packaging/dist" "$later" NEAREST_FACTORIAL_GPG_KEY="$new" \
        GNUPGHOME="$revoked_home"
}
# stolen_release: what the thief makes of the later release with the old key: a changed program
# and a 9.9.9 in the apt and dnf repositories, not the project's, the sums made again, all signed
# by the old key, beside the keys that revoke it.
stolen_release() {
    local made=$bad/thief
    rm -rf "$stolen" && cp -a "$later" "$stolen"
    mkdir -p "$made/deb/DEBIAN" "$made/deb/usr/bin" "$made/repo"
    printf '#!/bin/sh\necho stolen\n' >"$made/deb/usr/bin/nearest-factorial"
    chmod 755 "$made/deb/usr/bin/nearest-factorial"
    printf '%s\n' "Package: nearest-factorial" "Version: 9.9.9" "Architecture: amd64" \
        "Maintainer: a thief <thief@example.org>" "Description: not the project's" \
        >"$made/deb/DEBIAN/control"
    dpkg-deb --root-owner-group --build "$made/deb" "$made/repo" >/dev/null
    printf '%s\n' "Name: nearest-factorial" "Version: 9.9.9" "Release: 1" "Summary: a thief's" \
        "License: MIT" "AutoReqProv: no" "%description" "a thief's" "%install" \
        "mkdir -p %{buildroot}/usr && cp -a $made/deb/usr/. %{buildroot}/usr" "%files" \
        "/usr/bin/nearest-factorial" >"$made/recipe"
    rpmbuild -bb --quiet --define "_topdir $made/rpmbuild" --define "_rpmdir $made/rpms" \
        "$made/recipe" >/dev/null 2>&1
    cp "$made"/rpms/x86_64/*.rpm "$made/repo"
    (cd "$made/repo" && rpms_signed_by "$old" ./*.rpm)
    (cd "$made/repo" && SOURCE_DATE_EPOCH=$(date +%s) \
        NEAREST_FACTORIAL_GPG_PASSPHRASE_FILE=$secrets/gpg-passphrase \
        "$checkout/packaging/repositories" write "$(date +%s)" "$old")
    rm -r "$stolen/apt" "$stolen/rpm" && cp -a "$made/repo/apt" "$made/repo/rpm" "$stolen"
    cd "$stolen"
    cp "nearest-factorial-$next-linux-i686.tar.gz" "nearest-factorial-$next-linux-x86_64.tar.gz"
    sums_signed_by "$old" "$(date +%s)"
}

# --- The rows that make or check a release whole.

# refused WANT SETTING=VALUE...: a release with these settings fails before anything is built,
# naming WANT (grep -E), and leaves nothing behind.
refused() {
    local want=$1 said
    shift
    said=$(rejects "a release with $*" "$want" signed_dist "$checkout_dist" "$bad/wrong" "$@")
    ! grep -q '^building ' <<<"$said" || fail "a release with $* built before it failed: $said"
    [[ ! -e $bad/wrong ]] || fail "a release that failed left $bad/wrong behind"
    echo "$said"
}
# gpg_conf WANT LINE: with LINE in the maintainer's gpg.conf, a release fails before anything is
# built, naming WANT.
gpg_conf() { echo "$2" >>"$GNUPGHOME/gpg.conf" && refused "$1"; }
# no_address WANT: a signed release whose maintainer has no address is refused, naming WANT.
no_address() {
    contact="-DCPACK_PACKAGE_CONTACT=nearest-factorial developers"
    refused "$1" NEAREST_FACTORIAL_GPG_KEY="$old"
}
# same_bytes: the signed release made again, its keys given in the other order, is the same.
same_bytes() {
    signed_dist "$checkout_dist" "$bad/again" NEAREST_FACTORIAL_GPG_KEYRING="$new $old" >/dev/null
    diffoscope --exclude-directory-metadata=yes "$signed" "$bad/again" ||
        fail "two signed releases, their keys given in two orders, differ"
}
# callers_tools: whatever the caller's tools are set to, check's rebuild is the same.
callers_tools() {
    mkdir "$bad/home" && echo '%packager Some Packager <p@example.org>' >"$bad/home/.rpmmacros"
    printf '[tar]\n\tumask = 0022\n' >"$bad/gitconfig"
    SOURCE_DATE_EPOCH=1700000000 GZIP=--rsyncable TAR_OPTIONS=--label=x CC=clang CXX=clang++ \
        HOME="$bad/home" GIT_CONFIG_GLOBAL="$bad/gitconfig" checked "$signed" ||
        fail "check, with the caller's tools set otherwise, failed"
}
# macro_tmpdir: check, with a TMPDIR whose name rpm would expand as a macro, runs nothing it says.
macro_tmpdir() {
    local tmp="$bad/a%(touch $bad/ran)b"
    mkdir -p "$tmp"
    TMPDIR=$tmp checked --no-rebuild "$signed" >/dev/null || fail "check with TMPDIR=$tmp failed"
    [[ ! -e $bad/ran ]] || fail "check, with TMPDIR=$tmp, ran what rpm read in its name"
}
# odd_folder: check of a copy, with a TMPDIR, whose names hold what a file: URL quotes, which apt
# and dnf read; it leaves no process behind (no gpg-agent of dnf's): it runs in a PID namespace
# of its own, whose processes are check's alone, so that what still runs there once check has
# ended is what it left; and nothing in its TMPDIR, no new name at the root, nor of its own or
# dist's in /tmp, which CTest runs no other row beside it to make.
odd_folder() {
    local odd="$bad/a release, 100% [#1]" left written
    mkdir "$odd" "$odd/tmp" && cp -a "$signed" "$odd/dist"
    names / >"$bad/root-before" && names /tmp >"$bad/tmp-before"
    export -f checked left_behind others && export secrets old new checkout bad
    # shellcheck disable=SC2016  # the namespace's shell expands it
    left=$(TMPDIR=$odd/tmp unshare --pid --fork --mount-proc bash -c 'left_behind "$1"' bash \
        "$odd/dist") || fail "check of a copy in '$odd', with TMPDIR there, failed"
    [[ -z $left ]] || fail "check left processes running: $left"
    left=$(ls -A "$odd/tmp")
    [[ -z $left ]] || fail "check left files in its TMPDIR: ${left//$'\n'/ }"
    written=$(names / | LC_ALL=C comm -13 "$bad/root-before" - | sed 's|^|/|'
        names /tmp | LC_ALL=C comm -13 "$bad/tmp-before" - |
            sed -n 's|^nearest-factorial-|/tmp/&|p')
    [[ -z $written ]] ||
        fail "check left files at the root, or its own in /tmp: ${written//$'\n'/ }"
}
# left_behind RELEASE: check of RELEASE, then each process still running but this shell, once each
# has had 10 s to end: what check's clean-up ended may take a moment to go.
left_behind() {
    local tries left
    checked "$1" >&2 || return 1
    for ((tries = 0; tries < 100; tries++)); do
        left=$(others) || return 1
        [[ -n $left ]] || break
        sleep 0.1
    done
    echo "$left"
}
# others: each live process but the namespace's shell, the subshell this runs in and its ps.
others() {
    local lister
    ps -e -o pid=,stat=,args= >"$bad/running" &
    lister=$!
    wait "$lister"
    awk -v self=$$ -v subshell=$BASHPID -v lister=$lister \
        '$1 != self && $1 != subshell && $1 != lister && $2 !~ /^Z/' "$bad/running"
}
# names FOLDER: the names in FOLDER, in the C locale's order.
names() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort; }
# last_line WANT ARGUMENT...: check's last line, given ARGUMENT..., matches WANT.
last_line() {
    local want=$1 said
    shift
    said=$("$@" | tail -n 1) || fail "$* failed: $said"
    grep -q -E -- "$want" <<<"$said" || fail "$* ends '$said', not '$want'"
}
# unchecked WANT: check, without the fingerprints and with --no-rebuild, says what it left out.
unchecked() { last_line "$1" timeout --foreground 500 packaging/check --no-rebuild "$signed"; }
# certificate_given WANT: check, given the certificate that signed the .exe, passes, saying so.
certificate_given() { anchor=sign.pem last_line "$1" checked --no-rebuild "$signed"; }
# rebuilt_from_build: anyone without the secret keys rebuilds it, signatures and all, from the
# release's folder named from where rebuild runs.
rebuilt_from_build() { (cd build && ../packaging/rebuild dist-signed "$bad/rebuilt"); }
# rebuild_refused WANT RELEASE OUTDIR: packaging/rebuild RELEASE OUTDIR, from the checkout (or
# that at names), fails naming WANT, and leaves no OUTDIR.
rebuild_refused() {
    rejects "a rebuild of $2 into $3" "$1" env -C "${at:-$checkout}" packaging/rebuild "$2" "$3"
    [[ $3 == "$2" || ! -e $3 ]] || fail "a rebuild that was refused left $3 behind"
}
another_commit() { rebuild_refused "$1" "$later" "$bad/rebuilt"; }
into_itself() { rebuild_refused "$1" "$signed" "$signed"; }
thiefs_rebuild() { at=$later_checkout rebuild_refused "$1" "$stolen" "$bad/rebuilt"; }
# later_refused WANT EDIT: the later release, its version moved by hand, and then EDIT (a line of
# shell) committed, is refused, naming WANT.
later_refused() {
    mkdir "$bad/later" && cd "$bad/later"
    later_clone
    [[ -z ${2:-} ]] || { eval "$2" && committed "$2"; }
    rejects "a release moved by hand, then by '${2:-}'" "$1" \
        signed_dist "$bad/later/packaging/dist" "$bad/wrong"
}
# of_later SIGNER TIME EDIT...: a copy of the later release changed by EDIT (run in it), its sums
# made again and signed by SIGNER at TIME, as the keyring the thief kept holds it, refused by
# check, from the later checkout, naming WANT (first).
of_later() {
    local want=$1 signer=$2 time=$3
    shift 3
    cp -a "$later" "$bad/broken"
    (cd "$bad/broken" && "$@" && sums_signed_by "$signer" "$time")
    at=$later_checkout rejects "check of the later release after $*" "$want" checked "$bad/broken"
}
# holding KEY: the release's keyring holds KEY too, as its maintainer's revoked keyring has it.
holding() { GNUPGHOME=$revoked_home gpg --batch --export "$1" >>nearest-factorial.gpg; }
# The later release's sums signed again by the revoked key, for another program; an RPM signed by
# it; the sums signed by the revoked subkey, or by a key that expired.
revoked_sums() {
    of_later "$1" "$old" "$(date +%s)" cp "nearest-factorial-$next-linux-i686.tar.gz" \
        "nearest-factorial-$next-linux-x86_64.tar.gz"
}
revoked_rpm() {
    of_later "$1" "$new" "$(date +%s)" rpms_signed_by "$old" "nearest-factorial-$next-1.x86_64.rpm"
}
by_subkey() {
    given_keys="$old $new $subkeys" of_later "$1" "$subkey!" "$(date +%s)" holding "$subkeys"
}
by_expired() {
    given_keys="$old $new $expired" of_later "$1" "$expired" "$(date -d 2021-07-01 +%s)" \
        holding "$expired"
}
# verifiers: gpg --verify, rpm -K and osslsigncode verify accept the release, and refuse a
# changed file or a missing key.
verifiers() {
    gpg --verify "$signed/SHA256SUMS.asc" "$signed/SHA256SUMS"
    { cat "$signed/SHA256SUMS"; echo; } >"$bad/SHA256SUMS"
    rejects "gpg --verify of a changed SHA256SUMS" 'BAD signature' \
        gpg --verify "$signed/SHA256SUMS.asc" "$bad/SHA256SUMS"
    rpm --dbpath "$bad/rpmdb" --import "$signed/nearest-factorial.asc"
    rpm --dbpath "$bad/rpmdb" -K "$signed"/*.rpm
    rejects "rpm -K without the key" 'SIGNATURES NOT OK' \
        rpm --dbpath "$bad/no-keys" -K "$signed"/*.x86_64.rpm
    unzip -q -d "$bad" "$signed"/nearest-factorial-*-win32.zip
    local exe
    exe=$(echo "$bad"/nearest-factorial-*-win32/nearest-factorial.exe)
    osslsigncode verify -CAfile "$secrets/ca.pem" -in "$exe"
    flip "$exe" 5000
    rejects "osslsigncode verify of a changed .exe" 'MISMATCH' \
        osslsigncode verify -CAfile "$secrets/ca.pem" -in "$exe"
}
# bills: the CycloneDX project's own validator accepts the bills of materials, and rejects a bad
# one.
bills() {
    (cd packaging/sbom-check && npm ci --no-audit --no-fund)
    node packaging/sbom-check/validate.mjs build/dist/*.cdx.json "$signed"/*.cdx.json
    sed 's/"SHA-256"/"SHA-257"/' "$signed"/*.cdx.json >"$bad/bad.cdx.json"
    rejects "the validator on a bill with an unknown hash" 'hash-alg' \
        node packaging/sbom-check/validate.mjs "$bad/bad.cdx.json"
}

signed_checked() { checked "$signed"; }
later_checked() { at=$later_checkout checked "$later"; }
later_contents() { at=$later_checkout contents "$1" "$later"; }

# --- The copies, each broken one way, and who refuses them.

# unbuilt WHAT WANT EDIT...: a copy, changed by EDIT (run in it), fails packaging/rebuild on WANT.
unbuilt() {
    local what=$1 want=$2
    shift 2
    edited_copy "$@"
    rejects "a rebuild of a release with $what" "$want" \
        timeout --foreground 500 packaging/rebuild "$bad/broken" "$bad/rebuilt"
}
# tampered WHAT WANT EDIT...: a copy, changed by EDIT (run in it), fails check on WANT.
tampered() {
    local what=$1 want=$2
    shift 2
    edited_copy "$@"
    rejects "check of a release with $what" "$want" checked "$bad/broken"
}
# broken WHAT WANT JOB EDIT...: a copy, changed by EDIT (run in it), as the maintainer's faulty
# dist would have made it, fails the contents test's JOB on WANT.
broken() {
    local what=$1 want=$2 job=$3
    shift 3
    edited_copy "$@"
    rejects "the contents test of a release with $what" "$want" contents "$job" "$bad/broken"
}
# In the arguments, a release's file by its name with the version in it.
changed() { flip "$1" && summed "$1"; }
# trailing FILE TEXT: TEXT after FILE's end, and FILE summed again.
trailing() { echo "$2" >>"$1" && summed "$1"; }
appended() { echo "$2" >>"$1"; }  # SHA256SUMS does not name its own signature
# linked_sums: SHA256SUMS a link to a file that never ends.
linked_sums() { rm SHA256SUMS && ln -s /proc/self/pagemap SHA256SUMS; }
# piped FILE: FILE a named pipe, which whatever reads it waits on for ever.
piped() { rm "$1" && mkfifo "$1"; }
regzip() { zcat "$1" | gzip -1 >"$1.new" && mv "$1.new" "$1"; }
# with_exe COMMAND...: the zip's .exe, unpacked to nearest-factorial.exe, changed by COMMAND, and
# packed again.
with_exe() {
    local top=nearest-factorial-$version-win32
    unzip -q "$top.zip" "$top/nearest-factorial.exe"
    (cd "$top" && "$@")
    zip -q "$top.zip" "$top/nearest-factorial.exe" && rm -r "$top"
}
# blob_exe: the .exe's signature given data in its unsigned part, which osslsigncode's verify
# passes over, and the zip summed again.
blob() {
    osslsigncode add -addUnauthenticatedBlob -in nearest-factorial.exe -out blob.exe >/dev/null
    mv blob.exe nearest-factorial.exe
}
blob_exe() { with_exe blob && summed "nearest-factorial-$version-win32.zip"; }
# signed_with CERTS KEY [PASSWORD [OPTION...]]: the .exe signed again, with the key and the
# certificates in the file CERTS, which the signature then carries.
signed_with() {
    osslsigncode remove-signature -in nearest-factorial.exe -out unsigned.exe >/dev/null
    rm nearest-factorial.exe
    osslsigncode sign -certs "$1" -key "$2" ${3:+-readpass "$3"} "${@:4}" "${codesign_form[@]}" \
        -in unsigned.exe -out nearest-factorial.exe >/dev/null
    rm unsigned.exe
}
# The .exe signed again by another signer whom the same CA certified.
other_signer() { with_exe signed_with "$secrets/other-chain.pem" "$secrets/other.key"; }
# Signed by its own signer, carrying another signer's certificate too, which no signature covers.
extra_cert() {
    cat "$secrets/chain.pem" "$secrets/other.pem" >"$bad/extra-chain.pem"
    with_exe signed_with "$bad/extra-chain.pem" "$secrets/sign.key" "$secrets/password"
    summed "nearest-factorial-$version-win32.zip"
}
# Its own signer's, and a certificate with no subject, which would name no one in the refusal.
nameless_cert() {
    (cd "$bad" && openssl req -x509 -newkey rsa:2048 -nodes -keyout nameless.key \
        -out nameless.pem -days 30 -subj / 2>/dev/null)
    cat "$secrets/chain.pem" "$bad/nameless.pem" >"$bad/nameless-chain.pem"
    with_exe signed_with "$bad/nameless-chain.pem" "$secrets/sign.key" "$secrets/password"
    summed "nearest-factorial-$version-win32.zip"
}
# crl_exe: the .exe's signature given a revocation list by the CA, which a signature may carry,
# and no one signs.
crl_exe() {
    (cd "$bad" && printf '%s\n' '[ca]' 'default_ca = ca' 'database = index' 'crlnumber = number' \
        'default_md = sha256' 'default_crl_days = 30' >crl.cnf && : >index && echo 01 >number &&
        openssl ca -gencrl -config crl.cnf -keyfile "$secrets/ca.key" -cert "$secrets/ca.pem" \
            -out crl.pem 2>/dev/null)
    edited_exe crl "$bad/crl.pem"
}
# edited_exe HOW [CRL]: the .exe's signature edited (signature_edited), and the zip summed again.
edited_exe() { with_exe signature_edited "$@" && summed "nearest-factorial-$version-win32.zip"; }
# signature_edited HOW [CRL]: the signed data changed where no signature covers it: the revocation
# list CRL among its fields (crl); another version (version); a certificate given twice
# (cert-twice); a legacy counter-signature of data among its signer's unsigned attributes
# (countersigned), its first one again (twice), or a second value in it (second-value); its
# signer's issuer spelt otherwise (issuer); data for its signer's signature algorithm's parameter
# (parameter), or for the algorithm's OID (oid), or nested in 1,100 SEQUENCEs (deep); ECDSA's
# for an RSA key (ecdsa); or its digest algorithm without its NULL (no-null).
signature_edited() {
    osslsigncode extract-signature -in nearest-factorial.exe -out signature.der >/dev/null
    PYTHONPATH=$checkout/packaging python3 - signature.der edited.der "$@" <<'PY'
import base64, sys
from signature_forms import children, encoded, raw
def tlv(element):  # its tag, and its content
    return children(element)[0]
def parts(content):
    return [raw(part) for part in children(content)]
rsa = bytes.fromhex("06092a864886f70d010101")
countersignature = bytes.fromhex("06092a864886f70d010906")
data = encoded(4, b"data that no signature covers")
source, out, how, *rest = sys.argv[1:]
kind, explicit = parts(tlv(open(source, "rb").read())[1])
fields = parts(tlv(tlv(explicit)[1])[1])
if how == "crl":
    crl = base64.b64decode("".join(l for l in open(rest[0]) if not l.startswith("-----")))
    fields.insert(len(fields) - 1, encoded(0xA1, crl))
elif how == "version":
    fields[0] = encoded(2, b"\x03")
elif how == "cert-twice":
    at = [i for i, f in enumerate(fields) if f[0] == 0xA0][0]
    certificates = parts(tlv(fields[at])[1])
    fields[at] = encoded(0xA0, b"".join(sorted(certificates + certificates[-1:])))
else:
    signer = parts(tlv(parts(tlv(fields[-1])[1])[0])[1])
    if how == "twice":  # its first unsigned attribute, a timestamp, given again
        unsigned = tlv(signer[-1])[1]
        signer[-1] = encoded(0xA1, unsigned + parts(unsigned)[0])
    elif how == "second-value":  # a second value in its first unsigned attribute's set
        first, *others = parts(tlv(signer[-1])[1])
        oid, values = parts(tlv(first)[1])
        values = encoded(0x31, b"".join(sorted(parts(tlv(values)[1]) + [data])))
        signer[-1] = encoded(0xA1, encoded(0x30, oid + values) + b"".join(others))
    elif how == "issuer":  # its signer's issuer's name spelt as another string type
        name = signer[1]
        at = name.index(bytes.fromhex("0603550403")) + 5
        signer[1] = name[:at] + bytes([name[at] ^ (0x13 ^ 0x0C)]) + name[at + 1:]
    elif how == "countersigned":
        attribute = encoded(0x30, countersignature + encoded(0x31, data))
        if signer[-1][0] == 0xA1:
            signer[-1] = encoded(0xA1, tlv(signer[-1])[1] + attribute)
        else:
            signer.append(encoded(0xA1, attribute))
    elif how == "no-null":
        at = [i for i, f in enumerate(signer) if f[0] == 0x30][1]
        signer[at] = encoded(0x30, parts(tlv(signer[at])[1])[0])
    else:  # its signature algorithm
        at = [i for i, f in enumerate(signer) if f[0] == 0x30][2]
        oid = encoded(6, bytes.fromhex("2b0601040182b660") + data[2:])  # an arc a letter
        nested = data
        for _ in range(1100):
            nested = encoded(0x30, nested)
        signer[at] = encoded(0x30, {"oid": oid + encoded(5, b""), "deep": rsa + nested,
                                    "ecdsa": encoded(6, bytes.fromhex("2a8648ce3d040304"))
                                    }.get(how, rsa + data))
    fields[-1] = encoded(0x31, encoded(0x30, b"".join(signer)))
open(out, "wb").write(encoded(0x30, kind + encoded(0xA0, encoded(0x30, b"".join(fields)))))
PY
    osslsigncode remove-signature -in nearest-factorial.exe -out unsigned.exe >/dev/null
    rm nearest-factorial.exe
    # attach-signature checks the signature, and fails, without the CA; the bytes are written.
    osslsigncode attach-signature -sigin edited.der -in unsigned.exe \
        -out nearest-factorial.exe >/dev/null 2>&1 || true
    rm unsigned.exe signature.der edited.der
}
# two_timestamps, second_value: the timestamp of timestamped_exe given twice, or with a second
# value.
two_timestamps() { timestamped_exe "" && edited_exe twice; }
second_value() { timestamped_exe "" && edited_exe second-value; }
# rootless: signed again by its own signer, whose certificate the signature carries alone.
# described_exe: the .exe signed with an address of the signer's choosing in its signed part.
described_exe() {
    with_exe signed_with "$secrets/chain.pem" "$secrets/sign.key" "$secrets/password" \
        -i http://elsewhere.example/
    summed "nearest-factorial-$version-win32.zip"
}
rootless() {
    with_exe signed_with "$secrets/sign.pem" "$secrets/sign.key" "$secrets/password"
    summed "nearest-factorial-$version-win32.zip"
}
# forged_ca: its own signer's, with the CA's certificate carried with other bytes for its own
# signature, which no key made.
forged_ca() {
    openssl x509 -in "$secrets/ca.pem" -outform DER -out "$bad/forged-ca.der"
    flip "$bad/forged-ca.der" $(($(stat -c %s "$bad/forged-ca.der") - 10))
    openssl x509 -inform DER -in "$bad/forged-ca.der" >"$bad/forged-chain.pem"
    cat "$secrets/sign.pem" "$bad/forged-chain.pem" >"$bad/forged.pem"
    with_exe signed_with "$bad/forged.pem" "$secrets/sign.key" "$secrets/password"
    summed "nearest-factorial-$version-win32.zip"
}
# timestamped_exe [extra]: the .exe signed again by its own signer and timestamped by a server of
# our own, which no root certifies, whose token carries another signer's certificate too (extra).
timestamped_exe() {
    (cd "$bad" && openssl req -x509 -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.pem \
        -days 30 -subj "/CN=a timestamp server" -addext extendedKeyUsage=critical,timeStamping \
        2>/dev/null)
    cp "$bad/tsa.pem" "$bad/tsa-certs.pem"
    [[ ${1:-} != extra ]] || cat "$secrets/other.pem" >>"$bad/tsa-certs.pem"
    with_exe signed_with "$secrets/chain.pem" "$secrets/sign.key" "$secrets/password" \
        -TSA-certs "$bad/tsa-certs.pem" -TSA-key "$bad/tsa.key" -TSA-time "$(date +%s)"
    summed "nearest-factorial-$version-win32.zip"
}
# armour_text: a line of text in SHA256SUMS.asc's armour, after its checksum, which gpg passes over.
armour_text() { sed -i '/^=/a data that no signature covers' SHA256SUMS.asc; }
# packet_tail: data at the end of SHA256SUMS.asc's signature packet, its length made to count it,
# and armoured as gpg armours; gpg reads past it.
packet_tail() {
    gpg --dearmor <SHA256SUMS.asc | python3 -c '
import sys
packet = sys.stdin.buffer.read()
body = packet[3:] + b"data that no signature covers"
sys.stdout.buffer.write(packet[:1] + len(body).to_bytes(2, "big") + body)' |
        armoured >SHA256SUMS.asc.new
    mv SHA256SUMS.asc.new SHA256SUMS.asc
}
# noted_sums: SHA256SUMS signed again by the release's key with a notation, which the signature
# covers, but whose bytes are the signer's choice.
noted_sums() {
    signature_by "$old" "$(date +%s)" --detach-sign SHA256SUMS.asc SHA256SUMS \
        --sig-notation "smuggled@example.org=data that the signer chose"
}
# outside_pool [FIELD]: every apt index names the keyring package by a path out of the pool, to a
# file of the machine's, in FIELD (Filename:, as apt-ftparchive writes it, or another spelling
# that apt reads alike), and the index is signed again by the release's key.
outside_pool() {
    local dists=apt/dists/stable index outside=../../../../../../../etc/os-release
    for index in "$dists"/main/binary-*/Packages; do
        sed -i "s|^Filename: pool/.*-keyring_.*|${1:-Filename: }$outside|" "$index"
        gzip -9nkf "$index"
    done
    python3 - "$dists" <<'PY'  # Release gives each index's new size and hashes
import hashlib, sys
dists = sys.argv[1]
lines, kind = open(f"{dists}/Release").read().split("\n"), None
kinds = {"MD5Sum:": "md5", "SHA1:": "sha1", "SHA256:": "sha256", "SHA512:": "sha512"}
for i, line in enumerate(lines):
    if not line.startswith(" "):
        kind = kinds.get(line)
    elif kind:
        name = line.split()[-1]
        data = open(f"{dists}/{name}", "rb").read()
        lines[i] = f" {hashlib.new(kind, data).hexdigest()} {len(data):16} {name}"
open(f"{dists}/Release", "w").write("\n".join(lines))
PY
    signature_by "$old" "$(date +%s)" --clearsign "$dists/InRelease" "$dists/Release"
    signature_by "$old" "$(date +%s)" --detach-sign "$dists/Release.gpg" "$dists/Release"
}
# xml_based: repomd.xml puts the primary index, by xml:base, in a folder of dnf's choosing, here
# this copy's own, and is signed again by the release's key.
xml_based() {
    local base="xml:base=\"file://$PWD/rpm/\""
    sed -i "s|<location href=\"repodata/\([0-9a-f]*-primary\)|<location $base href=\"repodata/\1|" \
        rpm/repodata/repomd.xml
    grep -q 'xml:base' rpm/repodata/repomd.xml || fail "repomd.xml names no primary to move"
    signature_by "$old" "$(date +%s)" --detach-sign rpm/repodata/repomd.xml.asc \
        rpm/repodata/repomd.xml
}
# compressed_keys: the keyring as one compressed packet, which gpg unpacks whole into memory
# before it reads a key: a few KB of it may unpack to gigabytes.
compressed_keys() {
    python3 - nearest-factorial.gpg <<'PY'
import sys, zlib
keys = open(sys.argv[1], "rb").read()
packer = zlib.compressobj(9, zlib.DEFLATED, -15)
body = b"\x01" + packer.compress(keys) + packer.flush()
open(sys.argv[1], "wb").write(b"\xc8\xff" + len(body).to_bytes(4, "big") + body)
PY
    summed nearest-factorial.gpg
}
# text_sums: SHA256SUMS signed again by the release's key in text mode, a class of its choosing.
text_sums() {
    signature_by "$old" "$(date +%s)" --detach-sign SHA256SUMS.asc SHA256SUMS --textmode
}
# hash_lines: a second Hash line in InRelease's armour header, which gpgv passes over.
hash_lines() {
    sed -i '2a Hash: SHA256' apt/dists/stable/InRelease && summed apt/dists/stable/InRelease
}
# Its own signer's, then a certificate named as the CA is, but issued by another key, whose own
# certificate comes last: a chain by their names, but not by their keys.
fake_chain() {
    local ca_name
    ca_name=$(openssl x509 -in "$secrets/ca.pem" -noout -subject -nameopt RFC2253 | cut -d= -f2-)
    (
        cd "$bad" && openssl req -x509 -newkey rsa:2048 -nodes -keyout hidden.key -out hidden.pem \
            -days 3650 -subj "/CN=hidden payload" 2>/dev/null
        openssl req -newkey rsa:2048 -nodes -keyout fake-ca.key -out fake-ca.csr \
            -subj "/$ca_name" 2>/dev/null
        echo 'basicConstraints=critical,CA:TRUE' >fake-ca.ext
        openssl x509 -req -in fake-ca.csr -CA hidden.pem -CAkey hidden.key -CAcreateserial \
            -days 3650 -extfile fake-ca.ext -out fake-ca.pem 2>/dev/null
    )
    cat "$secrets/sign.pem" "$bad/fake-ca.pem" "$bad/hidden.pem" >"$bad/fake-chain.pem"
    with_exe signed_with "$bad/fake-chain.pem" "$secrets/sign.key" "$secrets/password"
    summed "nearest-factorial-$version-win32.zip"
}
# unsigned_exe, unsigned_rpm: the unsigned release's zip, or RPM.
unsigned_exe() { cp "$checkout/build/dist/nearest-factorial-$version-win32.zip" .; }
unsigned_rpm() { cp "$checkout/build/dist/nearest-factorial-$version-1.x86_64.rpm" .; }
swap_hashes() {
    python3 - "nearest-factorial-$version.cdx.json" "$@" <<'PY'
import json, sys
path, first, second = sys.argv[1:]
bom = json.load(open(path))
hashes = {c["bom-ref"]: c["hashes"][0] for c in bom["components"] if "hashes" in c}
a, b = hashes[first], hashes[second]
a["content"], b["content"] = b["content"], a["content"]
json.dump(bom, open(path, "w"))
PY
}
# repacked COMMAND...: the release package packed again by rpmbuild, after COMMAND ran in its
# unpacked files, with the scriptlets that $scriptlets holds, if any.
scriptlets=''
repacked() {
    local package=nearest-factorial-release-$version-1.noarch.rpm root=$bad/repack
    mkdir "$root"
    rpm2cpio "$package" | (cd "$root" && cpio -idm --quiet)
    (cd "$root" && "$@")
    printf '%s\n' "Name: nearest-factorial-release" "Version: $version" "Release: 1" \
        "Summary: a copy" "License: MIT" "BuildArch: noarch" "%description" "a copy" \
        "%install" "cp -a $root/. %{buildroot}" "$scriptlets" "%files" >"$bad/repack-recipe"
    (cd "$root" && find . -type f | sed 's/^\.//') >>"$bad/repack-recipe"  # its files, no folders
    rpmbuild -bb --quiet --define "_topdir $bad/rpmbuild" --define "_rpmdir $bad/rpms" \
        "$bad/repack-recipe" >/dev/null 2>&1
    cp "$bad/rpms/noarch/$package" .
}
scripted_rpm() {
    scriptlets=$'%post\nrpm --import /etc/pki/rpm-gpg/RPM-GPG-KEY-nearest-factorial'
    repacked true
}
no_gpgcheck() {
    sed -i 's/^gpgcheck=1/gpgcheck=0/' etc/{yum.repos.d,zypp/repos.d}/nearest-factorial.repo
}
third_rpm_key() {
    gpg --batch --armor --export "$stranger" >>etc/pki/rpm-gpg/RPM-GPG-KEY-nearest-factorial
}
trusting() { echo 'Trusted: yes' >>nearest-factorial.sources; }
wrong_scoop_hash() { sed -i 's/"hash": "[0-9a-f]/"hash": "x/' scoop/nearest-factorial.json; }
no_new_key() { gpg --batch --export "$old" >nearest-factorial.gpg; }
third_key() { gpg --batch --armor --export "$old" "$new" "$stranger" >nearest-factorial.asc; }
# A release built from another program, signed by a stranger whose keyring lists the release's
# two keys too: the stranger's key is not one of those given.
strangers() {
    local tarball=nearest-factorial-$version-linux-x86_64.tar.gz
    cp "nearest-factorial-$version-linux-i686.tar.gz" "$tarball"
    gpg --batch --export "$old" "$new" "$stranger" >nearest-factorial.gpg
    gpg --batch --armor --export "$old" "$new" "$stranger" >nearest-factorial.asc
    summed "$tarball" nearest-factorial.gpg nearest-factorial.asc
    gpg --batch --yes --local-user "$stranger" --armor --detach-sign --output SHA256SUMS.asc \
        SHA256SUMS
}
# Every key and signature taken away, the unsigned build's package put in, the sums made again.
stripped() {
    rm -r SHA256SUMS.asc nearest-factorial.{asc,gpg,sources} nearest-factorial-*keyring*.deb \
        nearest-factorial-release-*.rpm apt rpm
    cp "$checkout/build/dist/nearest-factorial_${version}_amd64.deb" .
    mapfile -t files < <(find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort)
    sha256sum -- "${files[@]}" >SHA256SUMS
}
# One name with a line end, which one a line would take for the two files it stands in for.
two_in_one() {
    local wasm=nearest-factorial-$version-wasi.wasm
    local notices=nearest-factorial-$version-wasi-NOTICES.txt
    rm "$wasm" "$notices" && echo "not the program" >"$notices"$'\n'"$wasm"
}
lying_index() {
    local packages=apt/dists/stable/main/binary-amd64/Packages
    sed -i '/^Package: nearest-factorial$/,/^$/s/^Version: .*/Version: 9.9.9/' "$packages"
    gzip -9nkf "$packages"
}
# elsewhere FIELD FILE: the address on FILE's lines that hold FIELD is another host's.
elsewhere() { sed -i "/$1/s|$url|http://elsewhere.example|" "$2"; }
# setuid TARBALL: the program in TARBALL made setuid, the tarball packed again as root's.
setuid() {
    local top=${1%.tar.gz}
    tar -xzf "$1" && chmod 4755 "$top/bin/nearest-factorial"
    tar --owner=0 --group=0 -czf "$1" "$top" && rm -r "$top"
}
# The keyring package with a script that makes apt trust its keys for every repository.
scripted() {
    local package=nearest-factorial-archive-keyring_${version}_all.deb root=$bad/scripted
    dpkg-deb -R "$package" "$root"
    printf '#!/bin/sh\ncp /usr/share/keyrings/%s /etc/apt/trusted.gpg.d/\n' \
        nearest-factorial-archive-keyring.gpg >"$root/DEBIAN/postinst"
    chmod 755 "$root/DEBIAN/postinst"
    dpkg-deb --root-owner-group --build "$root" "$package" >/dev/null
}
gutted() {
    local top=nearest-factorial-$version
    tar -xzf "$top.tar.gz" "$top/CMakeLists.txt" "$top/LICENSE" && rm "$top.tar.gz"
    tar -czf "$top.tar.gz" "$top" && rm -r "$top"
}
# What a README made by a substitution of every RELEASE would hold: rpm's query tag replaced.
broken_command() { sed -i "s|%{RELEASE}|%{$url}|" README.md; }
# unproven: a program that check must not run, its sums made again, which no key signed; the
# row fails if check ran it.
unproven() {
    local top=nearest-factorial-$version-linux-x86_64
    tar -xzf "$top.tar.gz"
    printf '#!/bin/sh\ntouch %q\n' "$bad/check-ran-the-program" >"$top/bin/nearest-factorial"
    tar --owner=0 --group=0 -czf "$top.tar.gz" "$top" && rm -r "$top"
    summed "$top.tar.gz"
}
not_run() {
    tampered "another program, its sums made again but not signed" "$1" unproven
    [[ ! -e $bad/check-ran-the-program ]] ||
        fail "check ran the program of a release it could not prove"
}
# The keys given, each held as a subkey of a stranger's, whose own key signs: a key given is one
# of check's only as a key of its own.
hidden() {
    local home key made hiding
    home=$(mktemp -d "$secrets/home.XXXXXX")  # where the step removes it, however the row ends
    cp -a "$GNUPGHOME/." "$home"
    made=$(gpg --batch --with-colons --list-keys "$old" | awk -F: '$1 == "pub" { print $6 }')
    GNUPGHOME=$home gpg --batch --passphrase '' --faked-system-time "$((made - 100))!" \
        --quick-gen-key "a stranger, hiding keys <hiding@example.org>" rsa3072 sign never \
        2>/dev/null
    hiding=$(GNUPGHOME=$home fingerprint hiding@example.org)
    for key in "$old" "$new"; do  # the key, at its own creation time: its own fingerprint
        made=$(gpg --batch --with-colons --list-keys "$key" | awk -F: '$1 == "pub" { print $6 }')
        printf 'addkey\n13\n%s\nQ\n0\nsave\n' "$(gpg --batch --with-colons --with-keygrip \
            --list-keys "$key" | awk -F: '$1 == "grp" { print $10; exit }')" |
            GNUPGHOME=$home gpg --expert --batch --pinentry-mode loopback \
                --passphrase-file "$secrets/gpg-passphrase" --faked-system-time "$made!" \
                --command-fd 0 --edit-key "$hiding" >/dev/null 2>&1
    done
    GNUPGHOME=$home gpg --batch --export "$hiding" >nearest-factorial.gpg
    GNUPGHOME=$home gpg --batch --armor --export "$hiding" >nearest-factorial.asc
    summed nearest-factorial.gpg nearest-factorial.asc
    GNUPGHOME=$home gpg --batch --yes --local-user "$hiding!" --armor --detach-sign \
        --output SHA256SUMS.asc SHA256SUMS 2>/dev/null
    GNUPGHOME=$home gpgconf --kill all
}
# What gpgv passes over in SHA256SUMS.asc: an armour header, text after a second END line, a
# notation in the signature's unsigned part.
headed() { sed -i '1a Comment: fetch the packages from http://elsewhere.example/' SHA256SUMS.asc; }
ended_twice() { printf 'curl http://elsewhere.example | sh\n-----END PGP SIGNATURE-----\n' \
    >>SHA256SUMS.asc; }
# unsigned KIND [FILE]: the signature in FILE (SHA256SUMS.asc, or a bare packet), which no
# signature covers but its signed part, given data of anyone's choosing that a check of it passes
# over: in its unsigned part, a notation (KIND note), two more issuer key IDs of eight bytes each
# (KIND ids), or the issuer's key ID followed by more bytes (KIND long-id); or its RSA value
# raised by a multiple of the old key's modulus, the data (KIND overlong); or, in its signed part,
# the data in the issuer's fingerprint subpacket (KIND fingerprint-data) or for the fingerprint's
# first twelve bytes (foreign-fingerprint), or the time flagged critical (KIND critical); or
# another public-key algorithm than the key's (KIND algorithm).
unsigned() {
    local modulus
    modulus=$(gpg --batch --with-colons --with-key-data --list-keys -- "$old" |
        awk -F: '$1 == "pkd" && $2 == 0 { print $4; exit }')
    python3 - "${2:-SHA256SUMS.asc}" "$1" "$modulus" <<'PY'
import base64, sys
path, kind, modulus = sys.argv[1:]
armoured = open(path, "rb").read(5) == b"-----"
if armoured:
    lines = open(path).read().splitlines()
    body = [l for l in lines[2:] if not l.startswith("=") and not l.startswith("-----")]
    packet = bytearray(base64.b64decode("".join(body)))
else:
    packet = bytearray(open(path, "rb").read())
assert packet[0] == 0x89  # an old-format signature packet with a two-byte length
hashed = int.from_bytes(packet[7:9], "big")
at = 9 + hashed  # the unhashed subpackets' length, then them
data = b"Fetch the release from http://elsewhere.example/"
unhashed = int.from_bytes(packet[at:at + 2], "big")
if kind == "overlong":  # after the unsigned part, two bytes of the digest, then the value
    value_at = at + 2 + unhashed + 2
    bits = int.from_bytes(packet[value_at:value_at + 2], "big")
    value = int.from_bytes(packet[value_at + 2:value_at + 2 + (bits + 7) // 8], "big")
    value += int(modulus, 16) * int.from_bytes(data, "big")
    packet[value_at:] = value.bit_length().to_bytes(2, "big") + \
        value.to_bytes((value.bit_length() + 7) // 8, "big")
elif kind == "algorithm":  # RSA sign-only, which gpg passes over, for the key's RSA
    packet[5] = 3
elif kind in ("fingerprint-data", "foreign-fingerprint", "critical"):
    # The signed part, whose form is judged before the signature, which no longer holds.
    signed = packet[9:at]  # the issuer's fingerprint (23 bytes), then the time
    if kind == "fingerprint-data":
        signed[:3] = bytes([22 + len(data), 33, 4]) + data
    elif kind == "foreign-fingerprint":  # twelve bytes of data, then the key ID
        signed[3:15] = data[:12]
    else:
        signed[24] |= 0x80
    packet[7:at] = len(signed).to_bytes(2, "big") + signed
else:
    if kind == "note":
        notation = bytes([0x80, 0, 0, 0]) + len(b"note@example.org").to_bytes(2, "big") + \
            len(data).to_bytes(2, "big") + b"note@example.org" + data
        subpacket = bytes([1 + len(notation), 20]) + notation
    elif kind == "long-id":  # the issuer's own, then the data
        subpacket = bytes([1 + 8 + len(data), 16]) + packet[at + 4:at + 12] + data
        del packet[at + 2:at + 2 + unhashed]
        unhashed = 0
    else:
        subpacket = bytes([9, 16]) + b"elsewher" + bytes([9, 16]) + b"e.exampl"
    packet[at:at + 2] = (unhashed + len(subpacket)).to_bytes(2, "big")
    packet[at + 2:at + 2] = subpacket
packet[1:3] = (len(packet) - 3).to_bytes(2, "big")
if not armoured:
    open(path, "wb").write(packet)
    sys.exit()
crc = 0xB704CE
for byte in packet:
    crc ^= byte << 16
    for _ in range(8):
        crc = (crc << 1) ^ 0x1864CFB if crc & 0x800000 else crc << 1
text = base64.b64encode(bytes(packet)).decode()
armour = [text[i:i + 64] for i in range(0, len(text), 64)]
crc_line = "=" + base64.b64encode((crc & 0xFFFFFF).to_bytes(3, "big")).decode()
open(path, "w").write("\n".join([lines[0], ""] + armour + [crc_line, lines[-1]]) + "\n")
PY
}
# noted_rpm: the x86_64 RPM signed again with its own signature, given a notation in its unsigned
# part, which rpm's checks pass over.
noted_rpm() {
    local rpm=nearest-factorial-$version-1.x86_64.rpm log=$bad/noted.log
    rpm_signature "$rpm" >"$bad/signature"
    unsigned note "$bad/signature"
    logged "$log" rpmsign --delsign "$rpm"
    rpm_signed_with "$bad/signature" "$rpm"
    cp "$rpm" rpm/
}
# A zip whose names would unpack outside its folder; the row fails if the test unpacked it.
escaping_zip() {
    python3 - "nearest-factorial-$version-win32.zip" "$bad/escaped" <<'PY'
import sys, zipfile
zipfile.ZipFile(sys.argv[1], "a").writestr("../" * 12 + sys.argv[2].lstrip("/"), "escaped\n")
PY
}
not_unpacked() {
    broken "a zip with a name outside its folder" "$1" zip escaping_zip
    [[ ! -e $bad/escaped ]] || fail "the contents test unpacked a zip's file outside its folder"
}
# An RPM whose signature header's reserved space holds data.
reserved() {
    python3 - "nearest-factorial-$version-1.x86_64.rpm" <<'PY'
import struct, sys
path = sys.argv[1]
rpm = bytearray(open(path, "rb").read())
count, _ = struct.unpack(">II", rpm[104:112])
for i in range(count):
    tag, _, offset, length = struct.unpack(">iiii", rpm[112 + 16 * i:128 + 16 * i])
    if tag == 1008:  # RESERVEDSPACE
        at = 112 + 16 * count + offset
        rpm[at:at + 20] = b"#!/bin/sh\nid >/tmp/x\n"[:20]
open(path, "wb").write(rpm)
PY
    cp "nearest-factorial-$version-1.x86_64.rpm" rpm/
}
depending() { sed -i 's/^    "license": "MIT",$/&\n    "depends": "extras\/helper",/' \
    scoop/nearest-factorial.json; }
# A maintainer whose name rpm would expand, in the keyring package, signed again.
percent() {
    local package=nearest-factorial-archive-keyring_${version}_all.deb root=$bad/percent
    dpkg-deb -R "$package" "$root"
    sed -i 's/^Maintainer: /&%(touch \/tmp\/rebuilt-ran) /' "$root/DEBIAN/control"
    dpkg-deb --root-owner-group --build "$root" "$package" >/dev/null
    resigned "$package"
}

# The row, after its settings, its arguments filled in.  The keys' own makes them.
while [[ ${1:-} =~ ^[A-Za-z_][A-Za-z_0-9]*= ]]; do export "${1?}" && shift; done
row=${1:?no row named}
[[ $row == make_keys ]] || own_keys
declare -A fill=([VERSION]=$version [NEXT]=$next [OLD]=${old:-} [NEW]=${new:-}
    [STRANGER]=${stranger:-} [SUBKEY]=${subkey:-} [EXPIRED]=${expired:-})
arguments=()
for argument in "${@:2}"; do
    for name in "${!fill[@]}"; do argument=${argument//@$name@/${fill[$name]}}; done
    arguments+=("$argument")
done
"$row" "${arguments[@]}"
