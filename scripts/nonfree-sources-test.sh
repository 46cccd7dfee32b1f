#!/usr/bin/env bash
# Runs nonfree-sources.sh over a table of apt source trees in a temporary folder and has apt
# itself read each result beside the tree's own entries. Needs neither root nor the network.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/state/lists/partial" "$work/cache"
: >"$work/status"

main=http://archive.example/debian
security=http://archive.example/debian-security
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
ours=sources.list.d/quarvelin-non-free.sources
pin=preferences.d/quarvelin-non-free
# A line apt refuses itself; it is taken out of the tree before apt reads it.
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
  want="" want_pin=no want_rc=1
}

# apt confined to the tree at $etc, with an empty package status and no caches on disk.
apt_on_tree() {
  "$@" -o Dir::Etc="$etc" -o Dir::State="$work/state" -o Dir::State::status="$work/status" \
    -o Dir::Cache="$work/cache" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
}
snapshot() { (cd "$etc" && find . -type f -printf '%p %m %T@\n' -exec md5sum {} + | sort); }

failures=0
fail() {
  echo "FAIL $case: $*"
  failures=$((failures + 1))
}

for case in deb822_alone deb822_and_list list_alone two_deb822_files disabled_stanza \
  firmware_only malformed_options nonfree_already no_debian_entry; do
  etc=$work/$case/etc/apt
  mkdir -p "$etc/sources.list.d" "$etc/preferences.d"
  want="" want_pin=yes want_rc=0
  "$case"

  listed=$(timeout 20 "$here/nonfree-sources.sh" "$etc" p7zip-rar 2>"$work/$case/stderr")
  rc=$?
  if [ "$rc" = 124 ]; then
    fail "did not finish"
    continue
  fi
  [ "$rc" = "$want_rc" ] || fail "exit code $rc, not $want_rc: $(cat "$work/$case/stderr")"
  # The set-up removes what it lists when apt cannot read it.
  present=$(for f in "$etc/$ours" "$etc/$pin"; do [ -e "$f" ] && echo "$f"; done)
  [ "$listed" = "$present" ] || fail "lists" "$listed" "instead of" "$present"

  before=$(snapshot)
  timeout 20 "$here/nonfree-sources.sh" "$etc" p7zip-rar >/dev/null 2>&1
  [ "$(snapshot)" = "$before" ] || fail "a second run changed the tree"

  for f in "$etc/sources.list" "$etc"/sources.list.d/*; do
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
