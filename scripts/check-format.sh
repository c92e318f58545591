#!/usr/bin/env bash
# Fails when a tracked C or C++ source differs from the checked-in .clang-format, and names the
# files. Mend them with: git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -d .git ] && ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "Formatting check skipped: not a git checkout." >&2
  exit 0
fi
mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c')
bad=()
for f in "${sources[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ "${#bad[@]}" -gt 0 ]; then
  echo "These sources differ from .clang-format (clang-format $(clang-format --version | grep -o '[0-9][0-9.]*' | head -1)):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  echo "Mend them with: clang-format -i FILE ..." >&2
  exit 1
fi
echo "Formatting: all ${#sources[@]} sources match .clang-format."
