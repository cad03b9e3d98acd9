#!/usr/bin/env bash
# Puts every C++ file of src/, bench/, fuzz/, tools/ and resources/ into the
# form of the repository's .clang-format (clang-format 14), or checks it.
#
#   scripts/format.sh            # rewrites the files that are not in form
#   scripts/format.sh --check    # changes nothing; lists the files not in
#                                # form and fails when there is one (CI)
#   scripts/format.sh [--check] FILE...   # only these files
#
# The files are those git knows of (tracked, or new and not ignored), so
# build directories and stray copies are never touched. Other versions of
# clang-format lay out some constructs differently: the check uses version 14
# (CLANG_FORMAT names another binary).
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi

if [ -n "${CLANG_FORMAT:-}" ]; then
  clang_format=$CLANG_FORMAT
elif command -v clang-format-14 >/dev/null; then
  clang_format=clang-format-14
elif command -v clang-format >/dev/null; then
  clang_format=clang-format
else
  echo "format.sh: clang-format not found (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
version=$("$clang_format" --version)
if [[ ! "$version" =~ version\ 14\. ]]; then
  echo "format.sh: warning: $version is not clang-format 14; its layout may differ" >&2
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
    'src/*.cpp' 'src/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' \
    'tools/*.cpp' 'tools/*.h' 'resources/*.cpp' 'resources/*.h' | sort -u)
fi

unformatted=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue  # deleted in the work tree, not yet in the index
  if ! "$clang_format" --style=file "$f" | cmp -s - "$f"; then
    unformatted+=("$f")
  fi
done

if [ ${#unformatted[@]} -eq 0 ]; then
  echo "format.sh: ${#files[@]} files in form"
  exit 0
fi
if [ $check -eq 1 ]; then
  echo "format.sh: ${#unformatted[@]} of ${#files[@]} files are not in clang-format's form" \
    "(scripts/format.sh formats them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
"$clang_format" --style=file -i "${unformatted[@]}"
printf 'formatted %s\n' "${unformatted[@]}"
