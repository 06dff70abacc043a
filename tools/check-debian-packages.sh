#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Builds the Debian packages as a packager does, `dpkg-buildpackage -us -uc -b`,
# from a clean copy of the checkout (its tracked and new files, nothing
# ignored) in a scratch folder, so that nothing lands beside the checkout.
# Then checks that every package holds exactly the files of its own paths,
# that lintian reports no errors, and runs the packages' own tests
# (debian/tests) against the unpacked packages.
#
# Usage: sh tools/check-debian-packages.sh [FOLDER]
# FOLDER (created if missing) keeps the .debs, the .changes and the build
# log; without it they are removed at the end.
set -eu
keep=${1:-}
case $keep in "" | /*) ;; *) keep=$PWD/$keep ;; esac
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
fail() { echo "check-debian-packages: $*" >&2; exit 1; }

if command -v apt-get >/dev/null 2>&1; then
  sh tools/ensure-packages.sh dpkg-dev debhelper dh-python lintian build-essential cmake pkgconf man-db
fi
if ! command -v dpkg-buildpackage >/dev/null 2>&1; then
  echo "check-debian-packages: skipped (dpkg-buildpackage not found)"
  exit 0
fi

# The packages carry the project's version: debian/changelog agrees with
# CMakeLists.txt and every other statement of it.
sh tools/check-versions.sh >/dev/null || fail "the versions disagree (sh tools/check-versions.sh)"
project_version=$(dpkg-parsechangelog -l debian/changelog -S Version)

# Build dependencies: what dpkg-checkbuilddeps finds missing, without
# version constraints and alternatives.
# shellcheck disable=SC2046
sh tools/ensure-packages.sh $(dpkg-checkbuilddeps 2>&1 |
  sed -n 's/.*Unmet build dependencies: //p' | sed 's/([^)]*)//g; s/| *[^ ]*//g')

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

copy=$scratch/roduvivir32-$project_version
mkdir "$copy"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files --cached --others --exclude-standard | while IFS= read -r file; do
    [ -e "$file" ] || [ -L "$file" ] && printf '%s\n' "$file"
  done | tar -cf - -T - | tar -xf - -C "$copy"
else
  tar --exclude=./build --exclude=./out --exclude='./obj-*' -cf - . | tar -xf - -C "$copy"
fi

log=$scratch/build.log
echo "check-debian-packages: building in $copy"
options="parallel=$jobs"
[ -n "${DEB_BUILD_OPTIONS:-}" ] && options="$DEB_BUILD_OPTIONS $options"
if ! (cd "$copy" && DEB_BUILD_OPTIONS=$options dpkg-buildpackage -us -uc -b) >"$log" 2>&1 </dev/null; then
  tail -n 60 "$log" >&2
  [ -n "$keep" ] && mkdir -p "$keep" && cp "$log" "$keep/"
  fail "dpkg-buildpackage failed"
fi

# The paths each package may hold (shell patterns, relative to /) and must
# hold (every pattern but the documentation's matches something). Debug
# symbols go to the -dbgsym packages, whose documentation folder is a link.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=usr/lib/$multiarch
paths() {
  case $1 in
    libroduvivir32-0) echo "$lib/libroduvivir32.so.0 $lib/libroduvivir32.so.0.*" ;;
    libroduvivir32-dev)
      echo "usr/include/roduvivir32.h usr/include/roduvivir32_instance.h $lib/libroduvivir32.so $lib/pkgconfig/roduvivir32.pc" \
        "$lib/cmake/roduvivir32/roduvivir32Config.cmake $lib/cmake/roduvivir32/*" \
        "usr/share/man/man3/roduvivir32.3.gz usr/share/man/man3/Zelvor_Process.3.gz usr/share/man/man3/*.3.gz" ;;
    roduvivir32-convert) echo "usr/bin/roduvivir32-convert usr/share/man/man1/roduvivir32-convert.1.gz" ;;
    python3-roduvivir32)
      echo "usr/lib/python3/dist-packages/roduvivir32/__init__.py" \
        "usr/lib/python3/dist-packages/roduvivir32/_roduvivir32.*.so" \
        "usr/lib/python3/dist-packages/roduvivir32/*" ;;
    libasound2-plugin-roduvivir32) echo "$lib/alsa-lib/libasound_module_rate_roduvivir32.so" ;;
    gstreamer1.0-roduvivir32) echo "$lib/gstreamer-1.0/libgstroduvivir32.so" ;;
    *-dbgsym) echo "usr/lib/debug/.build-id/*" ;;
    *) fail "unexpected package $1" ;;
  esac
}
packages_expected="libroduvivir32-0 libroduvivir32-dev roduvivir32-convert python3-roduvivir32
libasound2-plugin-roduvivir32 gstreamer1.0-roduvivir32"

for name in $packages_expected; do
  ls "$scratch/${name}_"*.deb >/dev/null 2>&1 || fail "package $name was not built"
done
for deb in "$scratch"/*.deb; do
  name=$(dpkg-deb -f "$deb" Package)
  patterns=$(paths "$name")
  # Every entry but folders, without the leading "./" and a link's target.
  dpkg-deb -c "$deb" | sed -E 's/^([^ ]+ +){5}//; s/ -> .*//; s|^\./||' | grep -v -e '/$' -e '^$' >"$scratch/files"
  while IFS= read -r file; do
    ok=""
    case $file in
      "usr/share/doc/$name"/* | "usr/share/doc/$name" | "usr/share/lintian/overrides/$name") ok=1 ;;
    esac
    for pattern in $patterns; do
      # shellcheck disable=SC2254
      case $file in $pattern) ok=1 ;; esac
    done
    [ -n "$ok" ] || fail "$name holds $file, outside its paths"
  done <"$scratch/files"
  for pattern in $patterns; do
    found=""
    while IFS= read -r file; do
      # shellcheck disable=SC2254
      case $file in $pattern) found=1; break ;; esac
    done <"$scratch/files"
    [ -n "$found" ] || fail "$name lacks $pattern"
  done
done
echo "check-debian-packages: every package holds its own files and only those"

# lintian: errors fail, warnings are shown (docs/packaging.md says why each
# one stays).
changes=$(ls "$scratch"/*.changes)
lintian --fail-on error --tag-display-limit 0 "$changes" >"$scratch/lintian.txt" 2>&1 ||
  { cat "$scratch/lintian.txt" >&2; fail "lintian reports errors"; }
grep -v 'running with root privileges' "$scratch/lintian.txt" | sed 's/^/lintian: /' || true

# The packages' own tests against the unpacked packages: the programs, the
# module, the GStreamer element, the pkg-config file and the CMake package of
# the unpacked tree.
root=$scratch/root
for deb in "$scratch"/*.deb; do
  dpkg-deb -x "$deb" "$root"
done
# The reference from the -dev package: man finds the entry points' pages (and,
# through its .so line, the overview that documents a record) in the unpacked
# tree.
for page in Zelvor_Process Zelvor_MultiChannel_Open Zelvor_InstanceLatency Zelvor_Param; do
  MANWIDTH=80 man -M "$root/usr/share/man" 3 "$page" 2>"$scratch/man.err" | grep -q "^NAME" ||
    { cat "$scratch/man.err" >&2; fail "man 3 $page does not show its page from libroduvivir32-dev"; }
done
echo "check-debian-packages: man 3 Zelvor_Process shows its page from libroduvivir32-dev"

# Installed, the pkg-config file names the system's folders, which
# pkg-config leaves out; the tests read it from the unpacked tree as a sysroot.
pc_flags=$(PKG_CONFIG_LIBDIR="$root/$lib/pkgconfig" pkg-config --cflags --libs roduvivir32)
[ "${pc_flags% }" = "-lroduvivir32" ] || fail "pkg-config gives '$pc_flags', not -lroduvivir32"
tests=$(sed -n 's/^Tests: *//p' "$copy/debian/tests/control")
for test in $tests; do
  tmp=$(mktemp -d "$scratch/test.XXXXXX")
  status=0
  (cd "$copy" && AUTOPKGTEST_TMP=$tmp PATH="$root/usr/bin:/usr/bin:$PATH" \
    LD_LIBRARY_PATH="$root/$lib" PYTHONPATH="$root/usr/lib/python3/dist-packages" \
    PKG_CONFIG_PATH="$root/$lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$root" CMAKE_PREFIX_PATH="$root/usr" \
    GST_PLUGIN_PATH="$root/$lib/gstreamer-1.0" GST_REGISTRY="$tmp/gst-registry.bin" \
    sh "debian/tests/$test") >"$tmp.out" 2>"$tmp.err" </dev/null || status=$?
  # As autopkgtest does, a test that writes to standard error fails.
  if [ "$status" -ne 0 ] || [ -s "$tmp.err" ]; then
    cat "$tmp.out" "$tmp.err" >&2
    fail "debian/tests/$test failed (status $status)"
  fi
done
printf 'check-debian-packages: debian/tests passed: %s\n' "$(echo "$tests" | tr '\n' ' ')"

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp "$scratch"/*.deb "$scratch"/*.changes "$scratch"/*.buildinfo "$log" "$scratch/lintian.txt" "$keep/"
  echo "check-debian-packages: packages in $keep"
fi
