#!/bin/sh
# Regenerates every art, sound and map file under content/ from the generators here.
# Standard-library Python only; the output is deterministic, so a rerun changes nothing.
set -e
here=$(cd "$(dirname "$0")" && pwd)
content=${1:-$here/../../content}
python3 "$here/gen_maps.py" "$content"
python3 "$here/gen_art.py" "$content"
python3 "$here/gen_sounds.py" "$content"
python3 "$here/check_maps.py" "$content"
python3 "$here/check_assets.py" "$content"
