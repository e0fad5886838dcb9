#!/usr/bin/env bash
# Fails, listing the files, when a C or C++ source differs from what the project's
# .clang-format makes of it. clang-format -i on the listed files mends them.
set -euo pipefail
cd "$(dirname "$0")/.."
drift=()
while IFS= read -r -d '' file; do
    clang-format --style=file "$file" | cmp -s - "$file" || drift+=("$file")
done < <(git ls-files -z -- '*.c' '*.cpp' '*.h')
if [ ${#drift[@]} -gt 0 ]; then
    echo "These files are not formatted by .clang-format (clang-format -i mends them):" >&2
    printf '  %s\n' "${drift[@]}" >&2
    exit 1
fi
