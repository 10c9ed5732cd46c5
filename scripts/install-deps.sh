#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, run and benchmark.
# Idempotent: when everything is already present it does not touch apt at all.
# With --fuzz it also installs clang and its fuzzing runtime, which only the fuzz preset needs.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6xml6 libqt6network6 libqt6test6 libgl-dev qt6-multimedia-dev
  libboost-dev libboost-serialization-dev libboost-thread-dev libboost-stacktrace-dev
  liblog4cplus-dev libpng-dev zlib1g-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libpugixml-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-noto-cjk fonts-dejavu-core fontconfig libfontconfig-dev
  xvfb xauth qt6-qpa-plugins
  samba libsmbclient-dev
)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
elif command -v sudo >/dev/null 2>&1; then
  sudo_cmd=(sudo)
else
  echo "install-deps: missing packages (${missing[*]}) and not root without sudo" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

# The media copy tests start their own smbd on loopback addresses; the package's services would
# only hold the SMB ports of this machine, so they stay off where systemd runs them.
if [ -d /run/systemd/system ] && command -v systemctl >/dev/null 2>&1; then
  for unit in smbd nmbd samba-ad-dc; do
    "${sudo_cmd[@]}" systemctl disable --now "$unit" >/dev/null 2>&1 || true
  done
fi
