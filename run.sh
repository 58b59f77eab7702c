#!/usr/bin/env bash
# Installs what is missing, builds Trovik and starts it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVIK_TESTS=OFF >/dev/null
cmake --build build
if [ -x build/trovik ]; then
  exec build/trovik
else
  echo "run.sh: build/trovik is missing after the build; see the messages above."
fi
