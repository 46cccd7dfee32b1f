#!/usr/bin/env bash
# Usage: nonfree-sources.sh ETC PACKAGE
# Writes ETC/sources.list.d/quarvelin-non-free.sources: the machine's own Debian source entries
# under ETC (apt's configuration folder, /etc/apt) again with the non-free component alone, so
# that the archive's addresses come from the machine, never from here. Unless the machine takes
# non-free packages already, ETC/preferences.d/quarvelin-non-free pins that component to PACKAGE
# alone. Exits 1 when there is no Debian entry to add non-free to.
set -euo pipefail
etc=$1
package=$2
nonfree_sources=$etc/sources.list.d/quarvelin-non-free.sources
nonfree_pin=$etc/preferences.d/quarvelin-non-free

nonfree_entries() {
  local f
  for f in "$etc"/sources.list.d/*.sources; do
    [ -e "$f" ] && [ "$f" != "$nonfree_sources" ] || continue
    # deb822 stanzas of the Debian archive that carry "main" but not yet "non-free": the same
    # stanza with the non-free component alone.
    awk '
      function flush() {
        if (stanza != "" && main && !has && debian && enabled) { printf "%s%s", sep, stanza; sep = "\n" }
        stanza = ""; main = 0; has = 0; debian = 0; enabled = 1
      }
      BEGIN { enabled = 1 }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]*#/ { next }
      tolower($1) == "components:" {
        for (i = 2; i <= NF; i++) { if ($i == "main") main = 1; if ($i == "non-free") has = 1 }
        stanza = stanza "Components: non-free\n"; next
      }
      tolower($1) == "signed-by:" && $2 ~ /debian-archive-keyring/ { debian = 1 }
      tolower($1) == "uris:" && $0 ~ /debian/ { debian = 1 }
      tolower($1) == "enabled:" && tolower($2) == "no" { enabled = 0 }
      { stanza = stanza $0 "\n" }
      END { flush() }
    ' "$f"
  done
  for f in "$etc"/sources.list "$etc"/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    # One-line entries: "deb [options] URI SUITE main ..." becomes "... SUITE non-free".
    awk '
      $1 == "deb" {
        n = 2; if ($2 ~ /^\[/) { while ($n !~ /\]$/) n++; n++ }
        has_main = 0; has = 0
        for (i = n + 2; i <= NF; i++) { if ($i == "main") has_main = 1; if ($i == "non-free") has = 1 }
        if (!has_main || has || $n !~ /debian/) next
        line = "Types: deb\nURIs: " $n "\nSuites: " $(n + 1) "\nComponents: non-free\n"
        if ($2 ~ /^\[/) {
          for (i = 2; i < n; i++) {
            o = $i; gsub(/[\[\]]/, "", o)
            if (o ~ /^signed-by=/) line = line "Signed-By: " substr(o, 11) "\n"
          }
        }
        printf "%s%s", sep, line; sep = "\n"
      }
    ' "$f"
  done
}

entries=$(nonfree_entries)
had=0
# shellcheck disable=SC2046
if grep -qsE '^(Components:|deb[[:space:]]).*[[:space:]]non-free([[:space:]]|$)' \
  "$etc"/sources.list "$etc"/sources.list.d/*.list \
  $(ls "$etc"/sources.list.d/*.sources 2>/dev/null | grep -vxF "$nonfree_sources"); then
  had=1
fi
if [ -z "$entries" ]; then
  # Every Debian entry carries non-free already, or there is none to add it to.
  [ "$had" = 1 ] && exit 0
  exit 1
fi
printf '%s\n' "$entries" >"$nonfree_sources"
if [ "$had" = 0 ]; then
  printf 'Package: *\nPin: release c=non-free\nPin-Priority: -1\n\nPackage: %s\nPin: release c=non-free\nPin-Priority: 500\n' \
    "$package" >"$nonfree_pin"
fi
