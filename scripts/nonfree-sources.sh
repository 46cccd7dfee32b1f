#!/usr/bin/env bash
# Usage: nonfree-sources.sh ETC PACKAGE
# Writes ETC/sources.list.d/quarvelin-non-free.sources: the machine's own Debian source entries
# under ETC (apt's configuration folder, /etc/apt) again with the non-free component alone, so
# that the archive's addresses come from the machine, never from here. Unless the machine takes
# packages from Debian's non-free already, ETC/preferences.d/quarvelin-non-free pins Debian's
# non-free to PACKAGE alone (other archives' non-free components keep their priorities). A file
# whose content stays the same is not written again, and one no longer wanted is removed. Prints
# the paths of the files it leaves in place.
# apt must then read its sources and pins with no error it did not have without these files,
# or they are taken out again.
# Exit status: 0 when done; 2 when there is no Debian entry to add non-free to; 3 when apt
# cannot read the files written, which are removed again; 1 on another failure, told on stderr,
# after which neither file is left.
set -euo pipefail
export LC_ALL=C
if [ $# -ne 2 ]; then
  echo "usage: nonfree-sources.sh ETC PACKAGE" >&2
  exit 1
fi
etc=$1
package=$2
if ! [[ $package =~ ^[a-z0-9][a-z0-9+.-]+$ ]]; then
  echo "nonfree-sources: \"$package\" is no package name" >&2
  exit 1
fi
nonfree_sources=$etc/sources.list.d/quarvelin-non-free.sources
nonfree_pin=$etc/preferences.d/quarvelin-non-free

# The files apt reads, in its order: the main list, then the parts by name (apt passes over
# names with other characters than these).
files=()
[ -f "$etc/sources.list" ] && files+=("$etc/sources.list")
for f in "$etc"/sources.list.d/*; do
  case ${f##*/} in *[!A-Za-z0-9_.-]*) continue ;; *.list | *.sources) ;; *) continue ;; esac
  [ -f "$f" ] && [ "$f" != "$nonfree_sources" ] && files+=("$f")
done

work=$(mktemp -d)
outcome=
# A run that stops short takes the non-free entries out, so that they are never left without
# their pin.
finish() {
  local rc=$?
  rm -rf "$work"
  if [ "$rc" != 0 ] && [ -z "$outcome" ]; then
    rm -f "$nonfree_sources" "$nonfree_pin"
    echo "nonfree-sources: stopped (exit status $rc); no non-free entries are left under $etc" >&2
    exit 1
  fi
}
trap finish EXIT

# Prints the entries into $work/sources, each a stanza of its own, and "had" when an enabled entry
# of Debian's carries non-free already. A line apt would refuse is passed over with a warning.
#
# Debian's own entries: apt learns an archive's origin from its Release file only once it has
# fetched it, so the entry decides, by what apt would take it from:
# - a Signed-By that names key files: the entry is Debian's when one of them is one of Debian's
#   archive keyrings (debian-archive-*, as /usr/share/keyrings/debian-archive-keyring.gpg), and
#   a vendor's otherwise, whatever its address: apt would not accept Debian's archive signed by
#   another key. Fingerprints or a key written out in the entry leave it to the address.
# - else the address: a host of debian.org (deb.debian.org, security.debian.org,
#   ftp.de.debian.org, ...), or a mirror elsewhere whose archive folder has the name of Debian's
#   (.../debian or .../debian-security; for mirror+file: and the like, the list file debian.list
#   or debian-security.list of a cloud image) when all the entry's suites are Debian's: a
#   release's codename or alias, alone or with -updates, -security, -backports and the like.
#   A vendor's folder named debian carries suites such as "stable" or "nodistro" as a rule; one
#   named debian with a Debian suite and no Signed-By is taken for a mirror.
# An entry with several URIs is copied when every one of them is Debian's, and counts as
# "non-free in use" when any one is.
had=$(awk -v out="$work/sources" '
  function emit(stanza) { printf "%s%s", (emitted++ ? "\n" : ""), stanza > out }
  function warn(why) { printf "nonfree-sources: %s:%d: %s; line passed over\n", FILENAME, FNR, why > "/dev/stderr" }
  function components(list,   w, n, i) {
    n = split(list, w)
    for (i = 1; i <= n; i++) { if (w[i] == "main") main = 1; if (w[i] == "non-free") nonfree = 1 }
  }
  function types(list,   w, n, i) { n = split(list, w); for (i = 1; i <= n; i++) if (w[i] == "deb") deb = 1 }
  function disabled(value) { value = tolower(value); gsub(/[ \t]/, "", value); return value ~ /^(no|false|without|off|disable|0)$/ }
  # 1 when the Signed-By value names a keyring of Debian, 0 when it names other key files only, -1
  # when it names no file.
  function keyring(value,   w, n, i, named) {
    if (value ~ /-----BEGIN/) return -1
    n = split(value, w, /[ \t,]+/)
    for (i = 1; i <= n; i++) if (w[i] ~ /\//) {
      named = 1
      sub(/.*\//, "", w[i])
      if (w[i] ~ /^debian-archive-/) return 1
    }
    return named ? 0 : -1
  }
  function debian_suite(s) {
    return s ~ /^(buzz|rex|bo|hamm|slink|potato|woody|sarge|etch|lenny|squeeze|wheezy|jessie|stretch|buster|bullseye|bookworm|trixie|forky|duke|sid|(old)*stable|testing|unstable|experimental)(-updates|-security|-backports|-backports-sloppy|-proposed-updates|\/updates)?$/ ||
      s == "proposed-updates"
  }
  function debian_address(uri,   scheme, rest, host, i, folder, w, n) {
    if (!match(uri, /^[A-Za-z][A-Za-z0-9+.-]*:/)) return 0
    scheme = tolower(substr(uri, 1, RLENGTH - 1)); rest = substr(uri, RLENGTH + 1)
    if (substr(rest, 1, 2) == "//") {
      rest = substr(rest, 3)
      i = index(rest, "/"); if (i == 0) i = length(rest) + 1
      host = tolower(substr(rest, 1, i - 1)); rest = substr(rest, i)
      sub(/^.*@/, "", host); sub(/:[0-9]*$/, "", host); sub(/\.$/, "", host)
      if (host == "debian.org" || host ~ /\.debian\.org$/) return 1
    }
    sub(/\/+$/, "", rest); folder = rest; sub(/.*\//, "", folder)
    if (scheme ~ /^mirror/) sub(/\.list$/, "", folder)
    if (folder != "debian" && folder != "debian-security") return 0
    n = split(suites, w)
    for (i = 1; i <= n; i++) if (!debian_suite(w[i])) return 0
    return n > 0
  }
  # An entry is wanted when it is enabled, of binary packages, of the Debian archive, with
  # "main" and without "non-free"; the entry again with "Components: non-free" is then emitted.
  function entry(fields,   key, w, n, i, debian) {
    if (!deb || !enabled) return
    key = keyring(keys)
    n = split(uris, w)
    for (i = 1; i <= n; i++) debian += key >= 0 ? key : debian_address(w[i])
    if (nonfree) { if (debian) had = 1 }
    else if (main && n && debian == n) emit("Types: deb\n" fields)
  }
  function start() { fields = field = uris = suites = keys = ""; deb = main = nonfree = 0; enabled = 1 }
  function stanza_end() { if (fields != "") entry(fields); start() }
  # The one-line option "name=value" as a deb822 field.
  function option(o,   key, value, suffix, w, n, i, name) {
    key = substr(o, 1, index(o, "=") - 1); value = substr(o, index(o, "=") + 1)
    if (key ~ /[+-]$/) { suffix = key ~ /\+$/ ? "-Add" : "-Remove"; key = substr(key, 1, length(key) - 1) }
    if (key == "arch" || key == "lang" || key == "target")
      return (key == "arch" ? "Architectures" : key == "lang" ? "Languages" : "Targets") suffix ": " value "\n"
    n = split(key, w, "-")
    for (i = 1; i <= n; i++) name = name (i > 1 ? "-" : "") toupper(substr(w[i], 1, 1)) substr(w[i], 2)
    if (key == "signed-by") keys = value
    return name suffix ": " value "\n"
  }
  BEGIN { start() }
  FNR == 1 { stanza_end() }

  # deb822 stanzas; comments do not end a stanza, a blank line does. A field may go on over
  # continuation lines.
  FILENAME ~ /\.sources$/ {
    if (/^#/) next
    if (/^[ \t]*$/) { stanza_end(); next }
    if (/^[ \t]/) {
      if (field == "") { warn("continuation without a field"); next }
      value = $0
    } else {
      if (!match($0, /^[^: \t]+:/)) { warn("not a field"); next }
      field = tolower(substr($0, 1, RLENGTH - 1)); value = substr($0, RLENGTH + 1)
      if (field == "components") fields = fields "Components: non-free\n"
      if (field == "enabled" && disabled(value)) enabled = 0
    }
    if (field == "types") types(value)
    else if (field == "components") components(value)
    else {
      fields = fields $0 "\n"
      if (field == "uris") uris = uris " " value
      else if (field == "suites") suites = suites " " value
      else if (field == "signed-by") keys = keys " " value
    }
    next
  }

  # One-line entries: "deb [options] URI SUITE COMPONENT...".
  {
    sub(/#.*/, "")
    if (NF == 0) next
    start()
    types($1)
    n = 2; options = ""
    if ($2 ~ /^\[/) {
      # The option block runs to the first word that ends with "]".
      block = ""
      for (; n <= NF && $n !~ /\]$/; n++) block = block " " $n
      if (n > NF) { warn("option block without its closing ]"); next }
      block = block " " $n; n++
      gsub(/[][]/, " ", block)
      k = split(block, o)
      for (i = 1; i <= k; i++) {
        if (o[i] !~ /^[A-Za-z-]+[+-]?=/) { warn("option \"" o[i] "\" is no assignment"); next }
        options = options option(o[i])
      }
    }
    if (NF < n + 2) next
    if ($n !~ /^[A-Za-z][A-Za-z0-9+.-]*:/) { warn("no URI"); next }
    uris = $n; suites = $(n + 1)
    for (i = n + 2; i <= NF; i++) components($i)
    entry("URIs: " $n "\nSuites: " $(n + 1) "\nComponents: non-free\n" options)
  }
  END { stanza_end(); if (had) print "had" }
' /dev/null "${files[@]}")

# What apt finds wrong when it reads its sources and pins, with PARTS for sources.list.d and
# PINS for preferences.d: its E: lines, and its exit status when it fails. The files are named
# as under $etc.
apt_complaints() {
  local out rc=0
  out=$(apt-cache -o Dir::Etc="$etc" -o Dir::Etc::SourceParts="$1" -o Dir::Etc::PreferencesParts="$2" \
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= policy 2>&1 >/dev/null) || rc=$?
  out=${out//"$1/"/"$etc/sources.list.d/"}
  out=${out//"$2/"/"$etc/preferences.d/"}
  grep '^E:' <<<"$out" || true
  [ "$rc" = 0 ] || echo "apt-cache policy failed with exit status $rc"
}

# Puts the file NAME of $work into FILE unless FILE holds it already.
put() {
  cmp -s "$work/$1" "$2" && return 0
  if ! { mkdir -p "${2%/*}" && cp "$work/$1" "$2.new" && chmod 644 "$2.new" && mv -f "$2.new" "$2"; }; then
    rm -f "$2.new"
    echo "nonfree-sources: cannot write $2" >&2
    return 1
  fi
}

if [ ! -s "$work/sources" ]; then
  # Every Debian entry carries non-free already, or there is none to add it to.
  rm -f "$nonfree_sources" "$nonfree_pin"
  if [ "$had" = had ]; then exit 0; fi
  outcome=no-entry
  exit 2
fi

# The pin goes first: the entries are never in place without it.
if [ "$had" = had ]; then
  rm -f "$nonfree_pin"
else
  # Debian's archives say "Origin: Debian" in their Release files, its backports "Debian
  # Backports"; the package itself is taken from the first alone.
  printf 'Package: *\nPin: release o=/^Debian( Backports)?$/,c=non-free\nPin-Priority: -1\n\nPackage: %s\nPin: release o=Debian,c=non-free\nPin-Priority: 500\n' \
    "$package" >"$work/pin"
  put pin "$nonfree_pin"
fi
put sources "$nonfree_sources"

new=$(apt_complaints "$etc/sources.list.d" "$etc/preferences.d")
if [ -n "$new" ]; then
  # What apt finds wrong without the files written here, all else as it is, are the machine's
  # own errors: no reason to take the files out again.
  mkdir "$work/parts" "$work/pins"
  for f in "$etc"/sources.list.d/*; do
    [ -e "$f" ] && [ "$f" != "$nonfree_sources" ] && ln -s "$f" "$work/parts/"
  done
  for f in "$etc"/preferences.d/*; do
    [ -e "$f" ] && [ "$f" != "$nonfree_pin" ] && ln -s "$f" "$work/pins/"
  done
  apt_complaints "$work/parts" "$work/pins" >"$work/before"
  new=$(grep -vxF -f "$work/before" <<<"$new" || true)
fi
if [ -n "$new" ]; then
  rm -f "$nonfree_sources" "$nonfree_pin"
  echo "nonfree-sources: apt cannot read its sources with the non-free entries ($(head -n1 <<<"$new"));" \
    "removed them again" >&2
  outcome=refused
  exit 3
fi
for f in "$nonfree_sources" "$nonfree_pin"; do [ ! -e "$f" ] || echo "$f"; done
