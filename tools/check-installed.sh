#!/bin/bash
# Checks an installed Tolvane under PREFIX as a desktop program: the desktop entry, its icons, the
# manual page, the AppStream metadata, the copyright file and the changelog, and that they all
# name the installed host's version. Each failure is printed; the exit status is 1 if any.
#   check-installed.sh PREFIX
# Needs desktop-file-validate (desktop-file-utils) and appstreamcli (appstream).
set -uo pipefail
Prefix=${1:?usage: check-installed.sh PREFIX}
Host=$Prefix/bin/tolvane-host
Id=com.orvanda.tolvane
Failures=0
fail() {
  echo "check-installed: $*" >&2
  Failures=$((Failures + 1))
}

[ -x "$Host" ] || { echo "check-installed: no host at $Host" >&2; exit 1; }
Version=$("$Host" --version | sed -n 's/^tolvane-host (Tolvane) //p')
[ -n "$Version" ] || fail "$Host --version names no version"
echo "check-installed: $Prefix, version $Version"

Entry=$Prefix/share/applications/$Id.desktop
if [ -f "$Entry" ]; then
  desktop-file-validate "$Entry" || fail "$Entry is not a valid desktop entry"
  # The entry runs the installed host and names the installed icon.
  Exec=$(sed -n 's/^Exec=//p' "$Entry")
  [ -x "$Prefix/bin/${Exec%% *}" ] || fail "$Entry runs '$Exec', which is not in $Prefix/bin"
  Icon=$(sed -n 's/^Icon=//p' "$Entry")
  [ "$Icon" = "$Id" ] || fail "$Entry names the icon '$Icon', not $Id"
  # The window opens and stays open until it is closed (here by the time limit).
  Run=$(mktemp -d)
  Status=0
  QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$Run PATH=$Prefix/bin:$PATH timeout 3 $Exec </dev/null >"$Run/output" 2>&1 \
    || Status=$?
  [ "$Status" -eq 124 ] || fail "'$Exec' from $Entry ended with status $Status instead of showing its window: $(cat "$Run/output")"
  rm -rf "$Run"
else
  fail "no desktop entry $Entry"
fi

[ -f "$Prefix/share/icons/hicolor/scalable/apps/$Id.svg" ] || fail "no scalable icon $Id.svg"
Png=$Prefix/share/icons/hicolor/48x48/apps/$Id.png
if [ -f "$Png" ]; then
  # The PNG signature, then the header's width and height (32-bit, big-endian).
  Head=$(od -An -tx1 -N24 "$Png" | tr -d ' \n')
  [ "${Head:0:16}" = 89504e470d0a1a0a ] || fail "$Png is not a PNG"
  [ "${Head:32:16}" = 0000003000000030 ] || fail "$Png is not 48 by 48 pixels"
else
  fail "no 48-pixel icon $Png"
fi

Manual=$Prefix/share/man/man1/tolvane-host.1.gz
if [ -f "$Manual" ]; then
  Page=$(zcat "$Manual")
  grep -q "^\.TH TOLVANE-HOST 1 .*\"Tolvane $Version\"" <<<"$Page" || fail "$Manual does not name version $Version"
  # Every option of --help is documented (the page writes a hyphen as \-).
  for Option in $("$Host" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "${Option//-/\\-}" <<<"$Page" || fail "$Manual does not document $Option"
  done
  for Section in SYNOPSIS OPTIONS SCRIPTS ENVIRONMENT FILES; do
    grep -q "^\.SH $Section" <<<"$Page" || fail "$Manual has no section $Section"
  done
else
  fail "no manual page $Manual"
fi

Metainfo=$Prefix/share/metainfo/$Id.metainfo.xml
if [ -f "$Metainfo" ]; then
  appstreamcli validate --no-net "$Metainfo" || fail "$Metainfo is not valid AppStream metadata"
  grep -q "<launchable type=\"desktop-id\">$Id.desktop</launchable>" "$Metainfo" || fail "$Metainfo launches no $Id.desktop"
  grep -q "<release version=\"$Version\"" "$Metainfo" || fail "$Metainfo has no release $Version"
else
  fail "no AppStream metadata $Metainfo"
fi

Docs=$Prefix/share/doc/tolvane
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$Docs/copyright" \
  || fail "$Docs/copyright is not a machine-readable copyright file"
if [ -f "$Docs/changelog.gz" ]; then
  zcat "$Docs/changelog.gz" | head -1 | grep -q "^tolvane ($Version) " || fail "$Docs/changelog.gz does not start with $Version"
else
  fail "no changelog $Docs/changelog.gz"
fi

if [ "$Failures" -gt 0 ]; then
  echo "check-installed: $Failures failures" >&2
  exit 1
fi
echo "check-installed: desktop entry, icons, manual page, AppStream metadata, copyright and changelog in order"
