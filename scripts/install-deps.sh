#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine. Installs only what is
# missing, so a second run costs a few dpkg queries. Uses sudo only when not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  googletest nlohmann-json3-dev libbrotli-dev
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libxcb-keysyms1-dev libgl-dev
  p7zip-full 7zip
  g++-mingw-w64-x86-64-posix xvfb xauth
  chromium
  xdotool x11-utils x11-xserver-utils imagemagick trayer xcompmgr openbox
)
# Wine without its recommends (no fonts or desktop integration needed for console tests).
wine_packages=(wine64 wine)
# The RAR decoder for 7z: Debian ships it in the non-free component only.
rar_package=p7zip-rar
nonfree_sources=/etc/apt/sources.list.d/quarvelin-non-free.sources
nonfree_pin=/etc/apt/preferences.d/quarvelin-non-free

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing() {
  local out=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      out+=("$p")
    fi
  done
  echo "${out[@]:-}"
}

apt_install() {
  local extra=("$@")
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q "${extra[@]}"
}

# Prints the machine's own Debian source entries again with the non-free component alone, so
# that the archive's addresses come from the machine, never from here.
nonfree_entries() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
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
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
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

# Adds those entries and, unless the machine took non-free packages already, pins the non-free
# component to the RAR decoder alone.
enable_nonfree() {
  local entries had=0
  entries=$(nonfree_entries)
  if grep -qsE '^(Components:|deb[[:space:]]).*[[:space:]]non-free([[:space:]]|$)' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    $(ls /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -vxF "$nonfree_sources"); then
    had=1
  fi
  if [ -z "$entries" ]; then
    # Every Debian entry carries non-free already, or there is none to add it to.
    [ "$had" = 1 ] && return 0
    echo "install-deps: no Debian source entry found to add non-free to; RAR data will not extract" >&2
    return 1
  fi
  printf '%s\n' "$entries" | "${sudo_cmd[@]}" tee "$nonfree_sources" >/dev/null
  if [ "$had" = 0 ]; then
    printf 'Package: *\nPin: release c=non-free\nPin-Priority: -1\n\nPackage: %s\nPin: release c=non-free\nPin-Priority: 500\n' \
      "$rar_package" | "${sudo_cmd[@]}" tee "$nonfree_pin" >/dev/null
  fi
}

need=$(missing "${packages[@]}")
nonfree=0
if [ "${QUARVELIN_NO_NONFREE:-0}" != 1 ] && [ -n "$(missing "$rar_package")" ]; then
  echo "install-deps: enabling Debian's non-free component for $rar_package alone, the RAR decoder" \
    "for 7z (Debian's main component leaves it out); set QUARVELIN_NO_NONFREE=1 to do without it"
  if enable_nonfree; then nonfree=1; fi
fi
need_wine=$(missing "${wine_packages[@]}")
if ! command -v node >/dev/null 2>&1; then need="$need nodejs npm"; fi

if [ -n "${need// /}" ] || [ -n "${need_wine// /}" ] || [ "$nonfree" = 1 ]; then
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
fi
if [ -n "${need// /}" ]; then
  # shellcheck disable=SC2086
  apt_install $need
fi
if [ -n "${need_wine// /}" ]; then
  # shellcheck disable=SC2086
  apt_install --no-install-recommends $need_wine
fi
if [ "$nonfree" = 1 ]; then
  # Without the decoder the program still works; RAR data then fails with 7-Zip's own reason.
  apt_install "$rar_package" ||
    echo "install-deps: $rar_package could not be installed; RAR data will not extract" >&2
fi
