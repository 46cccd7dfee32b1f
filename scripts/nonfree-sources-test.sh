#!/usr/bin/env bash
# Runs nonfree-sources.sh over a table of apt source trees in a temporary folder and has apt
# itself read each result beside the tree's own entries. Needs neither root nor the network.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/state/lists/partial" "$work/cache" "$work/bin"
: >"$work/status"
# apt, the script's included, keeps to an empty package status and no caches of its own.
cat >"$work/apt.conf" <<EOF
Dir::State "$work/state";
Dir::State::status "$work/status";
Dir::Cache "$work/cache";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
EOF
export APT_CONFIG=$work/apt.conf
# An apt-cache that refuses the entries written, as apt cannot be made to do with good ones.
cat >"$work/bin/apt-cache" <<'EOF'
#!/bin/sh
for a; do case $a in Dir::Etc::SourceParts=*) parts=${a#*=} ;; esac; done
if [ -e "${parts:?}/quarvelin-non-free.sources" ]; then
  echo "E: Malformed stanza 1 in source list $parts/quarvelin-non-free.sources (type)" >&2
  exit 100
fi
exec /usr/bin/apt-cache "$@"
EOF
chmod +x "$work/bin/apt-cache"

main=http://archive.example/debian
security=http://archive.example/debian-security
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
ours=sources.list.d/quarvelin-non-free.sources
pin=preferences.d/quarvelin-non-free
# A line apt refuses itself (in a source list or a pin file); the script reads it, and it is
# taken out of the tree before the test has apt read the result.
refused="# refused by apt"

# The Debian 12 default: the main suites and security, each a stanza of its own.
debian_sources="Types: deb
# a mirror's own comment
URIs: $main
Suites: bookworm bookworm-updates
Components: main
Signed-By: $keyring

Types: deb
URIs: $security
Suites: bookworm-security
Components: main
Signed-By: $keyring"
debian_targets="$main bookworm
$main bookworm-updates
$security bookworm-security"

# Each case writes a tree under $etc and says what apt must then see from the entries written
# (SITE SUITE, one a line), whether the pin is written and how the script exits.
put() { cat >"$etc/$1"; }

deb822_alone() {
  put sources.list.d/debian.sources <<<"$debian_sources"
  want=$debian_targets
}
deb822_and_list() {
  put sources.list.d/debian.sources <<<"$debian_sources"
  put sources.list.d/backports.list <<<"deb $main bookworm-backports main"
  want="$debian_targets
$main bookworm-backports"
}
list_alone() {
  put sources.list <<EOF
#deb cdrom:[Debian GNU/Linux 12 _Bookworm_ - Official amd64 DVD Binary-1]/ bookworm main
deb [arch=amd64,i386 signed-by=$keyring] $main bookworm main contrib
deb-src [signed-by=$keyring] $main bookworm main
deb [ check-valid-until=no ] $security bookworm-security main
deb $main bookworm-updates main # the point releases

EOF
  want=$debian_targets
}
two_deb822_files() {
  put sources.list.d/debian.sources <<<"${debian_sources%%$'\n\n'*}"
  put sources.list.d/debian-security.sources <<<"${debian_sources#*$'\n\n'}"
  want=$debian_targets
}
disabled_stanza() {
  put sources.list.d/debian.sources <<EOF
$debian_sources

Types: deb
URIs: $main
Suites: bookworm-backports
Components: main contrib non-free
Enabled: no
EOF
  want=$debian_targets
}
firmware_only() {
  put sources.list <<EOF
deb $main/ bookworm main non-free-firmware
deb $security/ bookworm-security main non-free-firmware
deb $main/ bookworm-updates main non-free-firmware
EOF
  want=$debian_targets
}
malformed_options() {
  put sources.list <<EOF
deb [arch=amd64 $main bookworm main $refused
deb [trusted] $main bookworm main $refused
deb $main bookworm-updates main
EOF
  want="$main bookworm-updates"
}
nonfree_already() {
  put sources.list.d/debian.sources <<<"${debian_sources/Components: main/Components: main contrib non-free}"
  want="$security bookworm-security" want_pin=no
}
no_debian_entry() {
  put sources.list <<<"deb http://packages.example/node nodistro main"
  want="" want_pin=no want_rc=2
}
# A vendor's "non-free" is not Debian's: Debian's non-free still needs the pin.
vendor_nonfree() {
  put sources.list.d/debian.sources <<<"$debian_sources"
  put sources.list.d/vendor.list <<<"deb https://repo.vendor.example/apt stable main non-free"
  want=$debian_targets
}
# A key other than Debian's makes an entry a vendor's, whatever its address; Debian's keyring
# makes it Debian's, whatever its address.
signed_by_decides() {
  put sources.list.d/debian.sources <<<"$debian_sources"
  put sources.list.d/vendor.sources <<EOF
Types: deb
URIs: https://packages.vendor.example/debian
Suites: bookworm
Components: main non-free
Signed-By: /usr/share/keyrings/vendor-archive-keyring.gpg

Types: deb
URIs: https://packages.vendor.example/debian
Suites: bookworm-backports
Components: main
Signed-By:
 /etc/apt/keyrings/vendor.gpg
EOF
  put sources.list <<<"deb [signed-by=$keyring] http://mirror.hoster.example/packages bookworm-backports main"
  want="$debian_targets
http://mirror.hoster.example/packages bookworm-backports"
}
# Without Signed-By, the address decides: a host under debian.org, or a Debian archive folder
# (.../debian, .../debian-security, a cloud image's mirror list) of a Debian suite.
address_decides() {
  put sources.list <<EOF
deb https://deb.debian.org/debian bookworm main non-free
deb http://ftp.de.debian.org/debian/ bookworm-updates main
deb http://security.debian.org/ bookworm-security main
deb http://deb.debian.org.vendor.example/apt bookworm main
deb http://mirror.vendor.example/debian nodistro main
deb http://mirror.vendor.example/debian bookworm main
EOF
  put sources.list.d/cloud.sources <<EOF
Types: deb
URIs: mirror+file:///etc/apt/mirrors/debian.list
Suites: bookworm-backports
Components: main

Types: deb
URIs: https://deb.debian.org/debian
 https://repo.vendor.example/apt
Suites: bookworm-proposed-updates
Components: main
EOF
  want="http://ftp.de.debian.org/debian bookworm-updates
http://security.debian.org bookworm-security
http://mirror.vendor.example/debian bookworm
mirror+file:/etc/apt/mirrors/debian.list bookworm-backports"
  want_pin=no
}
# The machine's own apt errors are no reason to take the entries out again.
preexisting_apt_error() {
  put sources.list.d/debian.sources <<<"$debian_sources"
  put preferences.d/vendor <<EOF
Pin: origin repo.vendor.example $refused
Pin-Priority: 900 $refused
EOF
  want=$debian_targets
}
# Entries apt cannot read beside the machine's are taken out again.
apt_refuses_entries() {
  put sources.list.d/debian.sources <<<"$debian_sources"
  path=$work/bin:$PATH
  want="" want_pin=no want_rc=3 want_err="removed them again"
}
# A file that cannot be written leaves none of the entries behind and says what failed.
pins_folder_not_writable() {
  put sources.list.d/debian.sources <<<"$debian_sources"
  rmdir "$etc/preferences.d"
  : >"$etc/preferences.d"
  want="" want_pin=no want_rc=1 want_err="preferences.d"
}

# Packages in local archives for apt to choose from: Debian's with the Release fields of Debian's
# own archives, and a vendor's with a non-free component of its own.
archive() { # FOLDER SUITE ORIGIN, then COMPONENT PACKAGE lines
  local dists=$1/dists/$2 c p
  mkdir -p "$dists"
  while read -r c p; do
    mkdir -p "$dists/$c/binary-$arch"
    printf 'Package: %s\nVersion: 1.0\nArchitecture: all\nMaintainer: M <m@example.org>\nFilename: pool/%s.deb\nSize: 1\nDescription: %s\n\n' \
      "$p" "$p" "$p" >>"$dists/$c/binary-$arch/Packages"
  done
  {
    printf 'Origin: %s\nLabel: %s\nSuite: %s\nCodename: %s\nDate: %s\nArchitectures: %s\nComponents: main non-free\nSHA256:\n' \
      "$3" "$3" "$2" "$2" "$(date -Ru)" "$arch"
    (cd "$dists" && for f in */binary-"$arch"/Packages; do
      echo " $(sha256sum <"$f" | cut -d' ' -f1) $(stat -c %s "$f") $f"
    done)
  } >"$dists/Release"
}
# apt itself picks the candidates: p7zip-rar from Debian's non-free, nothing else from it (nor
# from Debian's backports), and the vendor's non-free as before.
pin_confines_debian() {
  local repo=$work/$case/repo
  archive "$repo/debian" bookworm Debian <<<"main p7zip-full
non-free p7zip-rar
non-free unrar"
  archive "$repo/debian" bookworm-backports "Debian Backports" <<<"main p7zip-full
non-free unrar-backport"
  archive "$repo/vendor" stable Vendor <<<"main vendor-base
non-free vendor-tool"
  put sources.list <<EOF
deb [trusted=yes] file:$repo/debian bookworm main
deb [trusted=yes] file:$repo/debian bookworm-backports main
deb [trusted=yes] file:$repo/vendor stable main non-free
EOF
  want="file:$repo/debian bookworm
file:$repo/debian bookworm-backports"
  want_candidates="p7zip-rar 1.0
unrar (none)
unrar-backport (none)
vendor-tool 1.0"
}

# apt confined to the tree at $etc.
apt_on_tree() { "$@" -o Dir::Etc="$etc"; }
candidates() {
  # shellcheck disable=SC2086
  apt_on_tree apt-cache policy $1 | awk '/^[^ ]/ { sub(/:$/, ""); p = $0 } $1 == "Candidate:" { print p, $2 }'
}
snapshot() { (cd "$etc" && find . -type f -printf '%p %m %T@\n' -exec md5sum {} + | sort); }

failures=0
fail() {
  echo "FAIL $case: $*"
  failures=$((failures + 1))
}

arch=$(dpkg --print-architecture)
for case in deb822_alone deb822_and_list list_alone two_deb822_files disabled_stanza \
  firmware_only malformed_options nonfree_already no_debian_entry vendor_nonfree \
  signed_by_decides address_decides preexisting_apt_error apt_refuses_entries \
  pins_folder_not_writable pin_confines_debian; do
  etc=$work/$case/etc/apt
  mkdir -p "$etc/sources.list.d" "$etc/preferences.d"
  want="" want_pin=yes want_rc=0 want_err="" want_candidates="" path=$PATH
  "$case"

  listed=$(PATH=$path timeout 20 "$here/nonfree-sources.sh" "$etc" p7zip-rar 2>"$work/$case/stderr")
  rc=$?
  if [ "$rc" = 124 ]; then
    fail "did not finish"
    continue
  fi
  [ "$rc" = "$want_rc" ] || fail "exit code $rc, not $want_rc: $(cat "$work/$case/stderr")"
  [ -z "$want_err" ] || grep -q -- "$want_err" "$work/$case/stderr" ||
    fail "no word of $want_err in: $(cat "$work/$case/stderr")"
  # The set-up removes what it lists when apt cannot read it.
  present=$(for f in "$etc/$ours" "$etc/$pin"; do [ -e "$f" ] && echo "$f"; done)
  [ "$listed" = "$present" ] || fail "lists" "$listed" "instead of" "$present"

  before=$(snapshot)
  PATH=$path timeout 20 "$here/nonfree-sources.sh" "$etc" p7zip-rar >/dev/null 2>&1
  [ "$(snapshot)" = "$before" ] || fail "a second run changed the tree"

  for f in "$etc/sources.list" "$etc"/sources.list.d/* "$etc"/preferences.d/*; do
    [ -f "$f" ] && sed -i "/$refused\$/d" "$f"
  done
  # shellcheck disable=SC2016
  seen=$(apt_on_tree apt-get indextargets --no-release-info \
    --format '$(SITE) $(RELEASE) $(COMPONENT) $(SOURCESENTRY)' 2>"$work/$case/apt")
  [ -s "$work/$case/apt" ] && fail "apt: $(cat "$work/$case/apt")"
  seen=$(awk -v ours="$etc/$ours:" 'index($4, ours) == 1 { print $1, $2, $3 }' <<<"$seen" | sort -u)
  expected=$(sed '/./s/$/ non-free/' <<<"$want" | sort -u)
  [ "$seen" = "$expected" ] || fail "apt sees from the entries written:" $'\n'"$seen" \
    $'\n'"instead of:"$'\n'"$expected"

  if [ "$want_pin" = yes ]; then
    [ -f "$etc/$pin" ] || fail "no pin"
  else
    [ ! -e "$etc/$pin" ] || fail "a pin"
  fi

  if [ -n "$want_candidates" ]; then
    apt_on_tree apt-get update -q -o APT::Sandbox::User=root >/dev/null 2>"$work/$case/update" ||
      fail "apt-get update: $(cat "$work/$case/update")"
    got=$(candidates "$(cut -d' ' -f1 <<<"$want_candidates")")
    [ "$got" = "$want_candidates" ] || fail "apt's candidates:"$'\n'"$got"$'\n'"instead of:"$'\n'"$want_candidates"
  fi

  # apt compares some options of every entry of a suite with those of the first one it read
  # (Signed-By for one): the entries written go before and after the machine's own parts.
  if [ -f "$etc/$ours" ]; then
    cp "$etc/$ours" "$etc/sources.list.d/00-first.sources"
    cp "$etc/$ours" "$etc/sources.list.d/zz-last.sources"
    if ! out=$(apt_on_tree apt-cache policy 2>&1 >/dev/null) || grep -q '^E:' <<<"$out"; then
      fail "apt: $out"
    fi
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all cases passed"
