#!/usr/bin/env bash
# Usage: nonfree-sources.sh ETC PACKAGE
# Writes ETC/sources.list.d/quarvelin-non-free.sources: the machine's own Debian source entries
# under ETC (apt's configuration folder, /etc/apt) again with the non-free component alone, so
# that the archive's addresses come from the machine, never from here. Unless the machine takes
# non-free packages already, ETC/preferences.d/quarvelin-non-free pins that component to PACKAGE
# alone. A file whose content stays the same is not written again, and one no longer wanted is
# removed. Prints the paths of the files it leaves in place; exits 1 when there is no Debian
# entry to add non-free to.
set -euo pipefail
export LC_ALL=C
etc=$1
package=$2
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
trap 'rm -rf "$work"' EXIT
# Prints the entries into $work/sources, each a stanza of its own, and "had" when an enabled entry
# carries non-free already. A line apt would refuse is passed over with a warning.
had=$(awk -v out="$work/sources" '
  function emit(stanza) { printf "%s%s", (emitted++ ? "\n" : ""), stanza > out }
  function warn(why) { printf "nonfree-sources: %s:%d: %s; line passed over\n", FILENAME, FNR, why > "/dev/stderr" }
  function components(list,   w, n, i) {
    n = split(list, w)
    for (i = 1; i <= n; i++) { if (w[i] == "main") main = 1; if (w[i] == "non-free") nonfree = 1 }
  }
  function types(list,   w, n, i) { n = split(list, w); for (i = 1; i <= n; i++) if (w[i] == "deb") deb = 1 }
  function disabled(value) { value = tolower(value); gsub(/[ \t]/, "", value); return value ~ /^(no|false|without|off|disable|0)$/ }
  # An entry is wanted when it is enabled, of binary packages, of the Debian archive, with
  # "main" and without "non-free"; the entry again with "Components: non-free" is then emitted.
  function entry(fields) {
    if (!deb || !enabled) return
    if (nonfree) had = 1
    else if (main && debian) emit("Types: deb\n" fields)
  }
  function start() { fields = ""; field = ""; deb = main = nonfree = debian = 0; enabled = 1 }
  function stanza_end() { if (fields != "") entry(fields); start() }
  # The one-line option "name=value" as a deb822 field.
  function option(o,   key, value, suffix, w, n, i, name) {
    key = substr(o, 1, index(o, "=") - 1); value = substr(o, index(o, "=") + 1)
    if (key ~ /[+-]$/) { suffix = key ~ /\+$/ ? "-Add" : "-Remove"; key = substr(key, 1, length(key) - 1) }
    if (key == "arch" || key == "lang" || key == "target")
      return (key == "arch" ? "Architectures" : key == "lang" ? "Languages" : "Targets") suffix ": " value "\n"
    n = split(key, w, "-")
    for (i = 1; i <= n; i++) name = name (i > 1 ? "-" : "") toupper(substr(w[i], 1, 1)) substr(w[i], 2)
    if (key == "signed-by" && value ~ /debian-archive-keyring/) debian = 1
    return name suffix ": " value "\n"
  }
  BEGIN { start() }
  FNR == 1 { stanza_end() }

  # deb822 stanzas; comments do not end a stanza, a blank line does.
  FILENAME ~ /\.sources$/ {
    if (/^#/) next
    if (/^[ \t]*$/) { stanza_end(); next }
    if (/^[ \t]/) {
      # A continuation line of the field before.
      if (field == "") warn("continuation without a field")
      else if (field == "components") components($0)
      else if (field == "types") types($0)
      else fields = fields $0 "\n"
      next
    }
    if (!match($0, /^[^: \t]+:/)) { warn("not a field"); next }
    field = tolower(substr($0, 1, RLENGTH - 1)); value = substr($0, RLENGTH + 1)
    if (field == "types") { types(value); next }
    if (field == "components") { components(value); fields = fields "Components: non-free\n"; next }
    if (field == "enabled" && disabled(value)) enabled = 0
    if ((field == "uris" && value ~ /debian/) || (field == "signed-by" && value ~ /debian-archive-keyring/)) debian = 1
    fields = fields $0 "\n"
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
    if ($n ~ /debian/) debian = 1
    for (i = n + 2; i <= NF; i++) components($i)
    entry("URIs: " $n "\nSuites: " $(n + 1) "\nComponents: non-free\n" options)
  }
  END { stanza_end(); if (had) print "had" }
' /dev/null "${files[@]}")

# Puts the file NAME of $work into FILE unless FILE holds it already.
put() {
  cmp -s "$work/$1" "$2" && return 0
  mkdir -p "${2%/*}"
  cp "$work/$1" "$2.new"
  chmod 644 "$2.new"
  mv -f "$2.new" "$2"
}

if [ ! -s "$work/sources" ]; then
  # Every Debian entry carries non-free already, or there is none to add it to.
  rm -f "$nonfree_sources" "$nonfree_pin"
  if [ "$had" = had ]; then exit 0; fi
  exit 1
fi
put sources "$nonfree_sources"
echo "$nonfree_sources"
if [ "$had" = had ]; then
  rm -f "$nonfree_pin"
else
  printf 'Package: *\nPin: release c=non-free\nPin-Priority: -1\n\nPackage: %s\nPin: release c=non-free\nPin-Priority: 500\n' \
    "$package" >"$work/pin"
  put pin "$nonfree_pin"
  echo "$nonfree_pin"
fi
