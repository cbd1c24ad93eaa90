#!/usr/bin/env bash
# Prints the package's machine-readable copyright file.
# Usage: copyright.sh OPT_DIR [--with-core]
# The fonts' and flags' notices come from the licence files that the assets
# build copied out of the pinned npm packages.
set -euo pipefail
opt=$1
with_core=${2:-}

# A licence text as the body of a copyright field: every line indented, empty
# lines as " .".
body() { sed -e 's/[[:space:]]*$//' -e 's/^$/./' -e 's/^/ /' "$1"; }
# The "Copyright ..." line at the top of a licence file.
holder() { grep -m1 -i '^copyright' "$1" | sed -e 's/^[Cc]opyright\( (c)\)\? *//'; }

fonts=$opt/assets/fonts
flags=$opt/assets/flags

cat <<HEAD
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Quorvel
Upstream-Contact: Quorvel <support@quorvel.net>
Source: https://quorvel.net/

Files: *
Copyright: 2026 Quorvel
License: LicenseRef-Quorvel
 The Quorvel client may be installed and used with a Quorvel subscription
 on any number of the subscriber's own computers. All other rights reserved.

Files: opt/quorvel/assets/fonts/onest-* opt/quorvel/assets/fonts/Onest-LICENSE.txt
Copyright: $(holder "$fonts/Onest-LICENSE.txt")
License: OFL-1.1

Files: opt/quorvel/assets/fonts/unbounded-* opt/quorvel/assets/fonts/Unbounded-LICENSE.txt
Copyright: $(holder "$fonts/Unbounded-LICENSE.txt")
License: OFL-1.1

Files: opt/quorvel/assets/flags/*
Copyright: $(holder "$flags/flag-icons-LICENSE.txt")
License: Expat
HEAD

if [ "$with_core" = --with-core ]; then
  cat <<CORE

Files: opt/quorvel/xray/xray
Copyright: Project X Community
License: MPL-2.0
 On Debian systems the full text of the Mozilla Public License 2.0 is in
 /usr/share/common-licenses/MPL-2.0.

Files: opt/quorvel/xray/geoip.dat opt/quorvel/xray/geosite.dat
Copyright: the authors of the geo data files shipped with the core
License: LicenseRef-core-data
 The terms that came with the core's data files apply; they are in
 /opt/quorvel/xray/ when the core's folder held a LICENSE file.
CORE
fi

echo
echo "License: OFL-1.1"
# The font licence after its copyright line (the same text for both fonts).
body <(sed -n '/^This Font Software is licensed/,$p' "$fonts/Onest-LICENSE.txt")
echo
echo "License: Expat"
body <(sed -n '/^Permission is hereby granted/,$p' "$flags/flag-icons-LICENSE.txt")
