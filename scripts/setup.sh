#!/usr/bin/env bash
# Installs whatever Tavix needs that this machine lacks: Debian packages by name and the pinned
# registry packages (fonts, icons). Quiet and quick when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

wanted=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' scripts/apt-packages.txt)
missing=()
for pkg in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing Debian packages, which takes a few minutes: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Node.js may come from elsewhere than Debian (its npm then conflicts with Debian's): only a
# machine without npm gets Debian's.
if ! command -v npm >/dev/null 2>&1; then
  echo "setup: installing nodejs npm"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi

# npm packages: reinstall only when the lock file changed since the last install.
stamp=node_modules/.tavix-lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  echo "setup: installing registry packages (fonts and icons)"
  npm ci --silent --no-audit --no-fund >/dev/null
  cp package-lock.json "$stamp"
fi
