#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Writes the source release of the committed tree, roduvivir32-VERSION.tar.xz,
# and its SHA-256 (roduvivir32-VERSION.tar.xz.sha256, as sha256sum checks it),
# into FOLDER (default out/). VERSION is that of the commit's CMakeLists.txt.
#
#   sh tools/make-release.sh [FOLDER]
#
# The archive holds every file of HEAD's tree under roduvivir32-VERSION/ and
# nothing else: no build output, no uncommitted change. Everything a build
# needs is committed, the generated tables included (tools/gen_tables.cpp,
# tools/gen_arb_columns.cpp), so nothing is generated for it. The bytes
# depend only on the commit: git archive writes the tree's files in the
# tree's order, owned by 0/0 (root), with the commit's time as every mtime and
# modes from the tree alone (umask 022 whatever the host's); xz compresses
# single-threaded at fixed settings, and xz records no name or time. (Other
# versions of git or xz may lay out the same files in other bytes.)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-out}
cd "$top"
fail() { echo "make-release: $*" >&2; exit 1; }

# This tree's own commit, never that of a checkout around an unpacked copy.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" != "$(pwd -P)" ] || ! git rev-parse -q --verify HEAD >/dev/null; then
  fail "$top is not the top of a git checkout with a commit"
fi
version=$(git show HEAD:CMakeLists.txt | sed -n 's/^project(roduvivir32 VERSION \([0-9][0-9.]*\) .*/\1/p')
[ -n "$version" ] || fail "no version in the commit's CMakeLists.txt"
name=roduvivir32-$version
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "make-release: uncommitted changes are not in the release; it is made from HEAD" >&2
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
# Only regular files (or nothing) are replaced at the names written.
for file in "$out/$name.tar.xz" "$out/$name.tar.xz.sha256"; do
  if [ -e "$file" ] || [ -L "$file" ]; then
    if [ ! -f "$file" ] || [ -L "$file" ]; then fail "$file exists and is not a regular file"; fi
  fi
done

tmp=$(mktemp "$out/.$name.XXXXXX")
trap 'rm -f "$tmp" "$tmp.sha256"' EXIT
# No host setting may change a byte: line endings, the umask, attributes
# from outside the tree.
git -c core.autocrlf=false -c core.eol=lf -c tar.umask=0022 \
  archive --format=tar --prefix="$name/" HEAD | xz --format=xz --check=crc64 -6 --threads=1 -c >"$tmp"
hash=$(sha256sum <"$tmp" | cut -d ' ' -f 1)
printf '%s  %s\n' "$hash" "$name.tar.xz" >"$tmp.sha256"
chmod 0644 "$tmp" "$tmp.sha256"
mv -f "$tmp" "$out/$name.tar.xz"
mv -f "$tmp.sha256" "$out/$name.tar.xz.sha256"
echo "make-release: $out/$name.tar.xz (commit $(git rev-parse --short HEAD))"
cat "$out/$name.tar.xz.sha256"
