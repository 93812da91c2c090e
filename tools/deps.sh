#!/bin/sh
# Installs what the build and the tests need on Debian 12, skipping what is already there.
set -eu
# libdeflate-dev inflates the PNG images icons hold. The image tools write the files that the
# foreign-file tests read (python3-pil: Pillow); libuemf-dev
# writes metafiles and libwmf-bin (with librsvg2-bin and the fonts libwmf loads) draws them for them;
# the validators check the installed desktop entry and AppStream metadata.
packages="cmake g++ make qt6-base-dev qt6-qpa-plugins libgtest-dev libgmock-dev libbenchmark-dev fonts-liberation fonts-dejavu-core libgl-dev libdeflate-dev imagemagick graphicsmagick netpbm icoutils python3-pil dpkg-dev desktop-file-utils appstream libuemf-dev libwmf-bin librsvg2-bin fonts-urw-base35"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages:$missing; run 'make deps' as root (or: sudo apt-get install$missing)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends $missing >/dev/null
