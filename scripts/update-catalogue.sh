#!/usr/bin/env bash
# Brings po/en.po up to the texts of the sources: every text marked _("...") or N_("...")
# gets an entry (an empty one for a new text, to be written in English), and entries
# whose text is gone are dropped.  tests/catalogue_check.py fails until every entry has
# its English line.
set -euo pipefail
cd "$(dirname "$0")/.."
pot=$(mktemp --suffix=.pot)
trap 'rm -f "$pot"' EXIT
scripts/extract-messages.sh "$pot"
msgmerge --quiet --no-fuzzy-matching --no-wrap --no-location --update --backup=none po/en.po "$pot"
msgattrib --no-obsolete --no-wrap --no-location -o po/en.po po/en.po
# The header keeps no date: two engineers adding texts would otherwise clash on it.
sed -i '/^"POT-Creation-Date: /d; /^"Report-Msgid-Bugs-To: /d' po/en.po
