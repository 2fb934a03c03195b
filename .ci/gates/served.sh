#!/usr/bin/env bash
# The served rows, each a function that .ci/gates/CMakeLists.txt names as a test of its own: the
# signed releases as users meet them, served on 127.0.0.1 only, at the address they were made
# for, by a server that each row starts and stops (the row fails at once, saying why, when it does
# not start or another answers there), one row at a time.  The README's commands that check a
# download, run as printed, and CONTRIBUTING's that fetch a whole release; apt, dnf and zypper
# set up as the README says, each in a story of its own (installing, upgrading to the later
# release signed by the new key, refusing the thief's, removing it all); and each client
# refusing a package or an index that its signature does not cover, for the reason it gives.
# Usage: bash .ci/gates/served.sh ROW ARGUMENT...
set -euo pipefail
# shellcheck source=.ci/lib.sh
. .ci/lib.sh
failures_named
read_as_written  # gpg's, rpm's and the clients' words, as their rows match them
name=nearest-factorial
first=$PWD/build/dist-signed later=$PWD/build/dist-later stolen=$PWD/build/dist-stolen
for release in "$first" "$later" "$stolen"; do
    needs "$release/SHA256SUMS.asc" gates
done
needs build/dist/SHA256SUMS pack
url=$(sed -n 's|^URIs: \(http://127\.0\.0\.1:[0-9]*\)/apt$|\1|p' "$first/$name.sources")
[[ -n $url ]] || fail "$first/$name.sources names no address on 127.0.0.1"
tmp=$(scratch)
www=$tmp/www user=$tmp/user
mkdir "$www" "$user" && mkdir -m 700 "$user/gnupg"
at_exit "GNUPGHOME='$user/gnupg' gpgconf --kill all"

# serve: the server, answering at the address with what www holds (the first release, to begin
# with), until the row ends, which ends it as every process of the row's.
serve() {
    local port=${url##*:} server
    publish "$first"
    python3 -m http.server "$port" --bind 127.0.0.1 --directory "$www" >"$tmp/server.log" 2>&1 &
    server=$!
    for _ in $(seq 50); do
        kill -0 "$server" 2>/dev/null || fail "the server could not listen on 127.0.0.1:$port" \
            "(does another program hold the port?): $(tail -n 1 "$tmp/server.log")"
        if ours_answers; then return; fi
        sleep 0.1
    done
    fail "no answer from the server at $url within 5 s, or another one's"
}
# ours_answers: what answers at the address is the release it serves.
ours_answers() { curl -sf --max-time 1 "$url/SHA256SUMS" | cmp -s - "$www/SHA256SUMS"; }
# publish DIR: the server now serves DIR's files, as a release replaces the last one.
publish() { rm -rf "${www:?}"/*; cp -a "$1"/. "$www"; }
# in_www EDIT...: EDIT run in what is served, in this shell, whose clean-ups it may add to.
in_www() {
    local back=$PWD
    cd "$www" && "$@"
    cd "$back"
}
# stranger: a stranger's key, in a GnuPG home of its own, which gpg and rpmsign then use.
stranger() {
    export GNUPGHOME=$tmp/stranger
    mkdir -m 700 "$GNUPGHOME"
    at_exit "GNUPGHOME='$GNUPGHOME' gpgconf --kill all"
    gpg --batch --passphrase '' --quick-gen-key "a stranger <stranger@example.org>" ed25519 \
        sign never 2>/dev/null
}
# stranger_rpm RPM: RPM signed by the stranger, in a repository made again for it, unsigned.
stranger_rpm() {
    stranger
    rpmsign --addsign --define "_gpg_name stranger@example.org" --define "__gpg $(command -v gpg)" \
        "$1" >/dev/null 2>&1
    createrepo_c --quiet --no-database "$www/rpm"
    rm -f "$www/rpm/repodata/repomd.xml.asc"
}
# changed_revision: repomd.xml's revision changed, still well-formed XML, so that only its
# signature can tell.
changed_revision() {
    sed -i 's|<revision>\([0-9]*\)</revision>|<revision>1\1</revision>|' \
        "$www/rpm/repodata/repomd.xml"
}

# --- What the README and CONTRIBUTING tell users to run.

# readme_commands: the README served, its commands that check what a user fetched, run as
# printed, in a folder and a GnuPG home of their own: those of the sh blocks of "Check what you
# downloaded" and "Install from the repositories" that need no root, with the fingerprints the
# user was given typed in; where a comment quotes what a command says, it must say it.
readme_commands() {
    awk -v fingerprints="$(key_fingerprints "$first/$name.asc" | paste -sd ' ')" -v q="'" '
        /^### / { section = $0 }
        /^```sh$/ && section ~ /^### (Check what you downloaded|Install from the repositories)/ {
            block = ""; within = 1; next }
        within && /^```$/ { within = 0; if (block !~ /sudo /) printf "%s", block; next }
        !within { next }
        /^fingerprints=/ { block = block "fingerprints=\"" fingerprints "\"\n"; next }
        match($0, /# "[^"]*"/) {
            said = substr($0, RSTART + 3, RLENGTH - 4); gsub(/\.\.\./, "", said)
            command = substr($0, 1, RSTART - 1)
            block = block "said=$({ " command "; } 2>&1) || { echo \"$said\"; exit 1; }\n"
            block = block "echo \"$said\"; grep -qF -- " q said q " <<<\"$said\" ||"
            block = block " { echo \"README: it did not say " q said q "\"; exit 1; }\n"
            next }
        { block = block $0 "\n" }' "$first/README.md" >"$tmp/readme-commands"
    grep -q rpmkeys "$tmp/readme-commands" || fail "the README served has no commands to check with"
    env -C "$user" HOME="$user" GNUPGHOME="$user/gnupg" bash -euo pipefail "$tmp/readme-commands"
}
readme_checks() {
    publish "$first"
    readme_commands || fail "the README's commands, run as printed, failed (their output is above)"
    echo "the README's commands check the release as printed"
}
# readme_refuses WANT EDIT...: the README's commands refuse the release once EDIT ran, naming WANT.
readme_refuses() {
    local want=$1
    shift
    publish "$first"
    "$@"
    rejects "the README's commands after $*" "$want" readme_commands
}
# The sums signed by a stranger whose key is beside the release's.
stranger_sums() {
    stranger
    gpg --batch --yes --armor --detach-sign --output "$www/SHA256SUMS.asc" "$www/SHA256SUMS"
    gpg --batch --armor --export >>"$www/$name.asc"
}
thiefs() { publish "$stolen"; }
# contributing_fetch: CONTRIBUTING's commands, which fetch the whole release from its address, as
# it is served.
contributing_fetch() {
    awk '/^## / { section = $0 } /^```sh$/ && section == "## Rebuilding a signed release" {
        within = 1; next } within && /^```$/ { exit } within' CONTRIBUTING.md |
        sed "s|RELEASE/|$url/|g" >"$tmp/fetch-commands"
    mkdir "$tmp/fetch"
    (cd "$tmp/fetch" && bash -euo pipefail "$tmp/fetch-commands")
}
contributing_fetches() {
    publish "$first"
    contributing_fetch || fail "CONTRIBUTING's commands did not fetch the release"
    diff -r --no-dereference "$first" "$tmp/fetch/signed" ||
        fail "what CONTRIBUTING's commands fetch is not the release served"
    echo "CONTRIBUTING's commands fetch the whole release"
}
# contributing_stays: CONTRIBUTING's commands leave a name that would land outside their folder
# unfetched.
contributing_stays() {
    publish "$first"
    echo "$(sha256sum <"$www/README.md" | cut -d' ' -f1)  ../escaped" >>"$www/SHA256SUMS"
    cp "$www/README.md" "$www/escaped"  # where curl, dropping the "../" from the address, asks
    contributing_fetch >/dev/null 2>&1 || true
    [[ ! -e $tmp/fetch/escaped && ! -e $tmp/escaped ]] ||
        fail "CONTRIBUTING's commands fetched a file outside their folder"
    echo "CONTRIBUTING's commands leave a name outside their folder unfetched"
}

# --- apt, with only this repository in view: its lists and archives in a folder of their own.

# _apt cannot write into this script's folder; dpkg, without a terminal of its own, stays in the
# row's process group, where the row's limit reaches it.
apt=(apt-get -q -y -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$tmp/sources"
    -o Dir::State::Lists="$tmp/lists" -o Dir::Cache::Archives="$tmp/archives"
    -o APT::Sandbox::User=root -o Dpkg::Use-Pty=0)
keyring=/usr/share/keyrings/$name-archive-keyring.gpg
installed() { dpkg-query -W -f='${Version}' "$name" 2>/dev/null; }
fresh_lists() { rm -rf "$tmp/lists" && mkdir -p "$tmp/lists/partial"; }
# apt_set_up: as the README tells a new user: the keyring package, then the sources file, of the
# first release, on a machine without either package (a row cut short may have left them); both
# are purged when the row ends.
apt_set_up() {
    local keyring_deb
    keyring_deb=$(basename "$first"/$name-archive-keyring_*_all.deb)
    mkdir -p "$tmp/sources" "$tmp/lists/partial" "$tmp/archives/partial"
    at_exit "purged || echo 'FAIL: dpkg left $name or $name-archive-keyring installed' >&2"
    purged || fail "dpkg cannot purge $name and $name-archive-keyring (dpkg --audit says why)"
    publish "$first"
    curl -sf -o "$tmp/$keyring_deb" "$url/$keyring_deb"
    dpkg -i "$tmp/$keyring_deb"
    curl -sf -o "$tmp/sources/$name.sources" "$url/$name.sources"
}
# purged: neither package installed, even half-installed by a row cut short.
purged() {
    dpkg --purge --force-remove-reinstreq "$name" "$name-archive-keyring" >/dev/null 2>&1
}
# apt_story: apt installs the program, upgrades it and its keyring to the later release; once
# that revokes the old key, refuses the thief's repository and keeps the later release; an
# unsigned build of the program installed over it leaves apt's trust alone; it removes it.
apt_story() {
    local want said
    apt_set_up
    "${apt[@]}" update
    "${apt[@]}" install "$name"
    [[ $(echo 100 | $name) == 120 ]] || fail "apt's $name does not answer 120"
    want=$(dpkg-deb -f "$first"/*_amd64.deb Version)
    [[ $(installed) == "$want" ]] || fail "apt installed $(installed), not $want"
    publish "$later"
    "${apt[@]}" update
    "${apt[@]}" upgrade
    want=$(dpkg-deb -f "$later"/*_amd64.deb Version)
    [[ $(installed) == "$want" ]] || fail "apt upgraded to $(installed), not $want"
    cmp -s "$keyring" "$later/$name.gpg" || fail "apt upgrade did not bring the later keyring"
    echo "apt installed $name, then upgraded it and its keyring to $want, signed by the new key"
    publish "$stolen"
    said=$("${apt[@]}" update 2>&1) || true
    grep -q "REVKEYSIG" <<<"$said" || fail "apt update took the thief's repository: $said"
    "${apt[@]}" upgrade
    [[ $(installed) == "$want" ]] || fail "apt upgraded to the thief's $(installed)"
    echo "apt refuses the thief's repository, signed by the revoked key:" \
        "$(grep REVKEYSIG <<<"$said")"
    publish "$later"
    dpkg -i build/dist/"${name}"_*_amd64.deb
    [[ -s $keyring ]] || fail "the unsigned program's .deb took the keyring away"
    "${apt[@]}" update
    "${apt[@]}" remove "$name"
    ! dpkg -s "$name" 2>/dev/null | grep -qx 'Status: install ok installed' ||
        fail "apt did not remove $name"
    [[ ! -e /usr/bin/$name ]] || fail "apt left /usr/bin/$name"
}
# apt_refuses WANT COMMAND EDIT...: apt, set up, refuses the later release once EDIT ran in what
# is served: at apt-get COMMAND (update, or install after an update), naming WANT.
apt_refuses() {
    local want=$1 command=$2
    shift 2
    apt_set_up
    publish "$later"
    in_www "$@"
    if [[ $command == install ]]; then
        "${apt[@]}" update >/dev/null
        rejects "apt-get install after $*" "$want" "${apt[@]}" install "$name"
    else
        rejects "apt-get update after $*" "$want" "${apt[@]}" update
    fi
}
changed_deb() { flip "apt/pool/main/n/$name/$(basename "$later"/*_amd64.deb)" 1000; }
dists=apt/dists/stable
changed_index() {
    flip $dists/main/binary-amd64/Packages 10
    flip $dists/main/binary-amd64/Packages.gz 100  # the one apt fetches
}
unsigned_repository() { rm $dists/InRelease $dists/Release.gpg; }
strangers_repository() {
    stranger
    gpg --batch --yes --clearsign --output $dists/InRelease $dists/Release 2>/dev/null
    gpg --batch --yes --armor --detach-sign --output $dists/Release.gpg $dists/Release 2>/dev/null
}
changed_inrelease() {
    sed -i 's/^Origin: nearest-factorial$/Origin: nearest-factoriaL/' $dists/InRelease
    rm $dists/Release.gpg $dists/Release
}

# --- dnf and zypper, each into a root of its own.

keys=/etc/pki/rpm-gpg/RPM-GPG-KEY-$name
release_rpm=$(basename "$first"/$name-release-*.noarch.rpm)
served_rpm=rpm/$(basename "$later"/*.x86_64.rpm)
changed_rpm() { flip "$served_rpm"; }
# release_package: the first release's release package fetched, and its keys unpacked beside it.
release_package() {
    curl -sf -o "$tmp/$release_rpm" "$url/$release_rpm"
    rpm2cpio "$tmp/$release_rpm" | (cd "$tmp" && cpio -id --quiet ".$keys")
}
# key_ids RELEASE: the IDs by which rpm names the keys RELEASE's users import, in lower case.
key_ids() { key_fingerprints "$1/$name.asc" | sed 's/.*\(.\{8\}\)$/\L\1/'; }
next_id=''
# retire_keys ROOT: the README's lines that remove the retired keys from rpm's database, run as
# printed, but on ROOT's.
retire_keys() {
    awk '/^```sh$/ { block = ""; within = 1; next }
        within && /^```$/ { within = 0; if (block ~ /-retired/) printf "%s", block; next }
        within { block = block $0 "\n" }' "$first/README.md" |
        sed -e "s|/etc/pki|$1/etc/pki|g" -e "s|sudo rpm|rpm --root $1|g" \
            -e "s|^rpm -q|rpm --root $1 -q|" \
            -e "s|^sudo rm -rf /var/cache/dnf/|rm -rf $tmp/dnf-cache/|" \
            >"$tmp/retire-commands"
    grep -q 'rpm --root' "$tmp/retire-commands" || fail "the README has no lines that retire keys"
    (cd "$tmp" && GNUPGHOME=$user/gnupg bash -euo pipefail "$tmp/retire-commands")
}
# dnf, as the README tells users: the release package, then the program.  dnf reads a gpgkey
# file:// from the host's / even with --installroot, so it is pointed at the root's copy of the
# file, which the release package installed.
root=$tmp/root
dnf=(dnf -y --installroot="$root" --releasever=1 --setopt=reposdir="$root/etc/yum.repos.d"
    --setopt=cachedir="$tmp/dnf-cache"  # not the host's, which the last run may have filled
    --setopt="$name.gpgkey=file://$root$keys")
installed_rpm() { rpm --root "$root" -q --qf '%{VERSION}' "$name"; }
# dnf_set_up: the release package, checked as a user would, in a database of their own, and
# installed.
dnf_set_up() {
    mkdir -p "$root/etc/yum.repos.d"
    publish "$first"
    release_package
    rpmkeys --dbpath "$tmp/rpmdb" --import "$tmp$keys"
    rpmkeys --dbpath "$tmp/rpmdb" -K "$tmp/$release_rpm" | grep -q ': digests signatures OK$' ||
        fail "the release package is not signed by the keys it holds"
    "${dnf[@]}" install "$tmp/$release_rpm"
}
# dnf_story: dnf installs the program, asking twice for each key; one who set up before the next
# key was announced holds only the first, and dnf takes the next from the release package when
# the packages are signed by it, at an upgrade 7 hours on (the metadata is kept 6); once the
# README's lines retire the revoked key, dnf refuses the thief's release; it removes it all.
dnf_story() {
    local said asked held first_version want old_id
    dnf_set_up
    said=$("${dnf[@]}" install "$name" 2>&1) || fail "dnf install $name failed: $said"
    echo "$said"
    asked=$(grep -c "^ From *: $root$keys$" <<<"$said")
    held=$(key_fingerprints "$first/$name.asc" | wc -l)
    ((asked == 2 * held)) ||
        fail "dnf asked $asked times to import a key, not twice for each of $held"
    [[ $(echo 100 | "$root/usr/bin/$name") == 120 ]] || fail "dnf's $name does not answer 120"
    next_id=$(key_ids "$later")
    rpm --root "$root" -e "$(rpm --root "$root" -q gpg-pubkey | grep "^gpg-pubkey-$next_id-")"
    publish "$later"
    first_version=$(installed_rpm)
    faketime -f +5h "${dnf[@]}" upgrade
    [[ $(installed_rpm) == "$first_version" ]] ||
        fail "dnf fetched the metadata again before 6 hours: the .repo's metadata_expire" \
            "is not in force"
    said=$(faketime -f +7h "${dnf[@]}" upgrade 2>&1) || fail "dnf upgrade failed: $said"
    echo "$said"
    want=$(rpm -qp --nosignature --qf '%{VERSION}' "$later"/*.x86_64.rpm 2>/dev/null)
    [[ $(installed_rpm) == "$want" ]] ||
        fail "dnf upgraded to $(installed_rpm), not $want, after 7 hours"
    grep -q "^Importing GPG key 0x${next_id^^}:" <<<"$said" ||
        fail "dnf upgraded without importing the new key from the release package's file"
    cmp -s "$root$keys" "$later/$name.asc" || fail "dnf upgrade did not bring the later keys"
    echo "dnf installed $name, then, 7 hours on, upgraded it to $want, signed by the new key, which"
    echo "it took from the release package"
    retire_keys "$root"
    old_id=$(key_ids "$first" | grep -vxF "$next_id")
    ! rpm --root "$root" -q gpg-pubkey | grep -q "^gpg-pubkey-$old_id-" ||
        fail "the README's lines left the revoked key in rpm's database"
    publish "$stolen"
    # Debian's dnf then skips the repository and exits 0: what counts is what it said and kept.
    said=$("${dnf[@]}" --refresh upgrade 2>&1) || true
    grep -q 'repomd.xml GPG signature verification error' <<<"$said" ||
        fail "dnf took the thief's repository: $said"
    [[ $(installed_rpm) == "$want" ]] || fail "dnf upgraded to the thief's $(installed_rpm)"
    echo "dnf refuses the thief's repository, signed by the revoked key:" \
        "$(grep 'GPG signature verification error' <<<"$said")"
    publish "$later"
    "${dnf[@]}" --refresh remove "$name" "$name-release"
    [[ ! -e $root/usr/bin/$name ]] || fail "dnf did not remove $name"
    [[ ! -e $root$keys && ! -e $root/etc/yum.repos.d/$name.repo ]] ||
        fail "dnf remove left the keys or the .repo"
    for folder in "$root"/usr/share/{doc,licenses}/$name-release; do
        [[ ! -e $folder ]] || fail "dnf remove left $folder, which the release package made"
    done
}
# dnf_refuses WANT EDIT...: dnf, set up, refuses to install the program from the later release
# once EDIT ran in what is served, naming WANT.
dnf_refuses() {
    local want=$1
    shift
    dnf_set_up
    publish "$later"
    in_www "$@"
    rejects "dnf install after $*" "$want" "${dnf[@]}" --refresh "${dnf_options[@]}" install "$name"
}
dnf_options=()
# As for an RPM signed by a stranger: the repository's own check off, so only the package can tell.
stranger_rpm_unchecked() {
    dnf_options=(--setopt="$name.repo_gpgcheck=0")
    stranger_rpm "$www/$served_rpm"
}

zroot=$tmp/zroot
zypper=(zypper --non-interactive --root "$zroot")
# zypper_set_up: as the README tells users: the keys that the release package holds imported
# (where a user compares their fingerprints), the package, then the program.
zypper_set_up() {
    publish "$first"
    release_package
    rpm --root "$zroot" --initdb
    rpm --root "$zroot" --import "$tmp$keys"
    "${zypper[@]}" install "$tmp/$release_rpm"
    "${zypper[@]}" refresh
    "${zypper[@]}" install "$name"
    [[ $(echo 100 | "$zroot/usr/bin/$name") == 120 ]] || fail "zypper's $name does not answer 120"
}
# zypper_story: one who set up before the next key was announced holds only the first: zypper
# refuses the later release, signed by the next, until the keys the release package brought are
# imported, as the README's update line does; then it upgrades.  After the README's lines retire
# the revoked key, it refuses the thief's release; it removes it all.
zypper_story() {
    local got want
    zypper_set_up
    next_id=$(key_ids "$later")
    rpm --root "$zroot" -e "$(rpm --root "$zroot" -q gpg-pubkey | grep "^gpg-pubkey-$next_id-")"
    "${zypper[@]}" update  # the release package again, as at every update
    publish "$later"
    rejects "zypper refresh before the new key is imported" "signed with an unknown key" \
        "${zypper[@]}" refresh
    rpm --root "$zroot" --import "$zroot$keys"
    "${zypper[@]}" refresh
    "${zypper[@]}" update
    got=$(rpm --root "$zroot" -q --qf '%{VERSION}' "$name")
    want=$(rpm -qp --nosignature --qf '%{VERSION}' "$later"/*.x86_64.rpm 2>/dev/null)
    [[ $got == "$want" ]] || fail "zypper upgraded to $got, not $want"
    echo "zypper installed $name, then upgraded it to $want, signed by the new key, which the"
    echo "release package brought"
    retire_keys "$zroot"
    rpm --root "$zroot" --import "$zroot$keys"
    publish "$stolen"
    rejects "zypper refresh of the thief's repository, signed by the revoked key" \
        'signed with an unknown key|Signature verification failed' "${zypper[@]}" refresh
    "${zypper[@]}" update >/dev/null 2>&1 || true
    got=$(rpm --root "$zroot" -q --qf '%{VERSION}' "$name")
    [[ $got == "$want" ]] || fail "zypper upgraded to the thief's $got"
    publish "$later"
    # Debian's zypper then fails to cache the emptied rpm database (rpmdb2solv, status 8): what
    # counts is that the package is gone.
    "${zypper[@]}" remove "$name" "$name-release" || true
    if rpm --root "$zroot" -q "$name" >/dev/null || [[ -e $zroot/usr/bin/$name ]]; then
        fail "zypper did not remove $name"
    fi
    [[ ! -e $zroot/etc/zypp/repos.d/$name.repo && ! -e $zroot$keys ]] ||
        fail "zypper remove left the .repo or the keys"
}
# zypper_refuses WANT COMMAND EDIT...: zypper, set up, and its program removed, refuses the later
# release once EDIT ran in what is served: at zypper refresh --force, or at install after it
# (COMMAND), naming WANT.
zypper_refuses() {
    local want=$1 command=$2
    shift 2
    zypper_set_up
    "${zypper[@]}" remove "$name" || true
    publish "$later"
    in_www "$@"
    if [[ $command == refresh ]]; then
        rejects "zypper refresh after $*" "$want" "${zypper[@]}" refresh --force
    else
        "${zypper[@]}" refresh --force >/dev/null
        rejects "zypper install after $*" "$want" "${zypper[@]}" install "$name"
    fi
}
# zypper checks a signature that is there, whatever the .repo says: an RPM signed by a
# stranger, its repository made again and unsigned, the .repo's check off.
stranger_rpm_unsigned_repository() {
    stranger_rpm "$www/$served_rpm"
    sed -i 's/^repo_gpgcheck=1$/repo_gpgcheck=0/' "$zroot/etc/zypp/repos.d/$name.repo"
}

serve
"$@"
