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
here=$(cd "$(dirname "$0")" && pwd)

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

# Adds the machine's own Debian entries again with the non-free component and, unless the
# machine took Debian's non-free packages already, pins that component to the RAR decoder alone.
# apt must then read its sources and pins with no error it did not have before, or the files
# written are taken out again.
enable_nonfree() {
  local rc=0
  "${sudo_cmd[@]}" "$here/nonfree-sources.sh" /etc/apt "$rar_package" >/dev/null || rc=$?
  case $rc in
  0) return 0 ;;
  2) echo "install-deps: no Debian source entry found to add non-free to; RAR data will not extract" >&2 ;;
  3) echo "install-deps: the non-free entries are removed again (the reason is above);" \
    "RAR data will not extract" >&2 ;;
  *) echo "install-deps: the non-free entries could not be set up (the reason is above);" \
    "RAR data will not extract" >&2 ;;
  esac
  return 1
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
