#!/usr/bin/env bash
# Fails when a program source under src/ is over 600 lines, or a function in one is over 80
# lines, without a reason written next to it: a comment holding "Long:" in the comment block just
# above the function (or "Long file:" in the file's first lines). Needs Universal Ctags.
set -euo pipefail
cd "$(dirname "$0")/.."
max_file=600 max_function=80
status=0
mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.h' 2>/dev/null || find src -name '*.cpp' -o -name '*.h')
for f in "${sources[@]}"; do
  lines=$(wc -l < "$f")
  if [ "$lines" -gt "$max_file" ] && ! head -n 15 "$f" | grep -q 'Long file:'; then
    echo "$f: $lines lines (over $max_file, and no \"Long file:\" reason at its top)"
    status=1
  fi
done
while IFS=$'\t' read -r name file line end; do
  [ -n "$end" ] || continue
  length=$((end - line + 1))
  [ "$length" -gt "$max_function" ] || continue
  # The reason stands in the comment block just above the function.
  above=$(awk -v l="$line" 'NR < l { buf[NR] = $0 } END { i = l - 1; while (i > 0 && buf[i] ~ /^[[:space:]]*$/) --i; for (; i > 0 && buf[i] ~ /^[[:space:]]*\/\//; --i) print buf[i] }' "$file")
  if ! grep -q 'Long:' <<<"$above"; then
    echo "$file:$line: $name is $length lines (over $max_function, and no \"Long:\" reason above it)"
    status=1
  fi
done < <(ctags -x --_xformat='%N	%F	%n	%{end}' --c++-kinds=f --language-force=C++ "${sources[@]}" 2>/dev/null)
if [ "$status" -eq 0 ]; then
  echo "Sizes: no source over $max_file lines and no function over $max_function without a reason."
fi
exit "$status"
