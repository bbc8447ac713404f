#!/usr/bin/env bash
# Prints the mails the local kopratu-server "sent" (account confirmations, password resets) with their links.
# Reads the operator token that scripts/run-game.sh keeps beside the server's data.
set -euo pipefail
data="${KOPRATU_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/kopratu-server}"
token_file="$data/operator-token"
if [ ! -s "$token_file" ]; then
  echo "read-mail: no operator token in $token_file: start the game with scripts/run-game.sh first" >&2
  exit 1
fi
KOP_MAIL_URL="http://127.0.0.1:${KOPRATU_HTTP_PORT:-7380}/webshop/outbox?limit=${1:-10}" \
KOP_MAIL_TOKEN_FILE="$token_file" python3 - <<'PY'
import json, os, urllib.request
token = open(os.environ["KOP_MAIL_TOKEN_FILE"]).read().strip()
req = urllib.request.Request(os.environ["KOP_MAIL_URL"], headers={"Authorization": "Bearer " + token})
mails = json.load(urllib.request.urlopen(req, timeout=5))["mails"]
if not mails:
    print("No mail yet.")
for m in mails:
    print("To: %s\nSubject: %s\nLink: %s\n" % (m["to"], m["subject"], m["link"]))
PY
