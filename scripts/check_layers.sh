#!/usr/bin/env bash
# Includes point down the layers: engine/ includes no game/, content/ or app/ header, game/ no
# content/ or app/ one, content/ no app/ one; and game/ reaches third-party libraries only
# through engine/ (its own angle includes are standard C++ headers). The build's per-layer
# include folders already stop an upward project include; this also catches the ones a system
# include path would let through, and says which line breaks the rule.
# Usage: scripts/check_layers.sh [source-root]   (default: this checkout)
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"

status=0
rule() {  # rule <folder> <regex of forbidden include lines> <what is wrong>
    local hits
    [ -d "$1" ] || return 0
    if hits=$(grep -rnE --include='*.h' --include='*.cpp' "$2" "$1"); then
        printf '%s\n' "$hits" | sed "s|\$|   <- $3|"
        status=1
    fi
}
rule engine '^\s*#\s*include\s*"(game|content|app)/' 'engine includes a layer above it'
rule game '^\s*#\s*include\s*"(content|app)/' 'game includes a layer above it'
rule content '^\s*#\s*include\s*"app/' 'content includes the app'
rule game '^\s*#\s*include\s*<[^>]*[./][^>]*>' 'game includes a third-party or system header; go through engine/'

if [ $status -ne 0 ]; then
    echo "check_layers: includes that break the layers (above)" >&2
    exit 1
fi
echo "check_layers: includes point down the layers"
