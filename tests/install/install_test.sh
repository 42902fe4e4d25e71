#!/usr/bin/env bash
# The installed package as a host sees it. Installs the build tree into a temporary prefix and
# moves the prefix; then, against the moved prefix, builds a C host with pkg-config and a
# CMake project with find_package, runs both on the installed sample catalogue, and runs the
# installed velk and velk-catalogue (also through a link from elsewhere).
#
# CTest gives: VELK_BINARY_DIR, VELK_SOURCE_DIR, VELK_LIBDIR (the install's library folder),
# CMAKE, GENERATOR, CC, CFLAGS and LDFLAGS (the build's own, so sanitizer builds link).
set -euo pipefail
for name in VELK_BINARY_DIR VELK_SOURCE_DIR VELK_LIBDIR CMAKE GENERATOR CC; do
  [ -n "${!name:-}" ] || { echo "install test: $name is not set" >&2; exit 1; }
done
CFLAGS=${CFLAGS:-}
LDFLAGS=${LDFLAGS:-}
unset VELK_CATALOGUE VELK_LIBRARY
work=$(mktemp -d "${TMPDIR:-/tmp}/velk-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}
expect() {  # expect TEXT FILE: FILE holds TEXT
  grep -qF -- "$1" "$2" || fail "$2 lacks \"$1\": $(cat "$2")"
}

"$CMAKE" --install "$VELK_BINARY_DIR" --prefix "$work/first" --strip >"$work/install.log" ||
  fail "cmake --install failed: $(cat "$work/install.log")"
mv "$work/first" "$work/moved"
prefix=$work/moved
libdir=$prefix/$VELK_LIBDIR
sample=$prefix/share/velk600/sample

# What the prefix holds.
for file in include/velk600.h bin/velk bin/velk-catalogue "$VELK_LIBDIR/libvelk600.so" \
  "$VELK_LIBDIR/pkgconfig/velk600.pc" "$VELK_LIBDIR/cmake/velk600/velk600Config.cmake" \
  "$VELK_LIBDIR/cmake/velk600/velk600ConfigVersion.cmake" share/velk600/sample/MODELLIN.DBF; do
  [ -e "$prefix/$file" ] || fail "the install has no $file"
done
readelf -d "$libdir/libvelk600.so" >"$work/dynamic"
expect "Library soname: [libvelk600.so.2]" "$work/dynamic"
[ -e "$libdir/libvelk600.so.2" ] || fail "no libvelk600.so.2 for the SONAME"
# A sanitizer build keeps the names of the sources it compiled, among them those the build
# makes in its tree (the page's assets): those names lead nowhere at run time, any other does.
names_build_tree() {
  if [[ ${CFLAGS:-} == *sanitize* ]]; then
    strings -a "$1" | grep -F -- "$VELK_BINARY_DIR" | grep -qvE '\.(c|cpp|h)$'
  else
    grep -qF -- "$VELK_BINARY_DIR" "$1"
  fi
}
: >"$work/tree-paths"
while IFS= read -r -d '' file; do
  if names_build_tree "$file"; then echo "$file" >>"$work/tree-paths"; fi
done < <(find "$prefix" -type f -print0)
[ ! -s "$work/tree-paths" ] || fail "installed files name the build tree: $(cat "$work/tree-paths")"

# A C host built with pkg-config: the documented example.
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(cd "$(pkg-config --variable=prefix velk600)" && pwd -P)" = "$(cd "$prefix" && pwd -P)" ] ||
  fail "velk600.pc names another prefix: $(pkg-config --variable=prefix velk600)"
# shellcheck disable=SC2046,SC2086  # the flags are lists of words
"$CC" $CFLAGS $(pkg-config --cflags velk600) "$VELK_SOURCE_DIR/examples/host_example.c" \
  -o "$work/pkg-config-host" $(pkg-config --libs velk600) \
  -Wl,-rpath,"$(pkg-config --variable=libdir velk600)" $LDFLAGS
(cd "$sample" && "$work/pkg-config-host") >"$work/pkg-config-host.out"

# A CMake project with find_package.
"$CMAKE" -S "$VELK_SOURCE_DIR/tests/install/consumer" -B "$work/consumer" -G "$GENERATOR" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$CC" -DCMAKE_C_FLAGS="$CFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_BUILD_TYPE=Release >"$work/consumer.log" ||
  fail "the consumer project does not configure: $(cat "$work/consumer.log")"
"$CMAKE" --build "$work/consumer" >>"$work/consumer.log" ||
  fail "the consumer project does not build: $(cat "$work/consumer.log")"
(cd "$sample" && "$work/consumer/consumer") >"$work/consumer.out"

# The installed velk, from another folder: its library and its default catalogue are found
# beside it, also when it is started through a link.
cd "$work"
"$prefix/bin/velk" --version >"$work/version"
expect "velk $(sed -n 's/^Version: //p' "$libdir/pkgconfig/velk600.pc")" "$work/version"
"$prefix/bin/velk-catalogue" --version >"$work/version"
expect "velk-catalogue " "$work/version"
lines=$("$prefix/bin/velk" --json lines | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["lines"]))')
[ "$lines" -gt 0 ] || fail "the installed velk lists no model lines"
expect "$lines model lines (library version 200)" "$work/pkg-config-host.out"
expect "library version 200, $lines model lines" "$work/consumer.out"
mkdir "$work/elsewhere"
ln -s "$prefix/bin/velk" "$work/elsewhere/velk"
"$work/elsewhere/velk" lines >"$work/linked.out"
"$prefix/bin/velk" lines >"$work/direct.out"
cmp -s "$work/linked.out" "$work/direct.out" || fail "velk through a link lists other lines"
"$prefix/bin/velk" check >"$work/check.out" || fail "velk check of the installed sample: $(cat "$work/check.out")"
expect "$sample" "$work/check.out"
# The installed sample is the whole of data/sample: its dump gives the sources back.
"$prefix/bin/velk-catalogue" dump "$sample" "$work/dumped" >/dev/null
diff -r "$VELK_SOURCE_DIR/data/sample" "$work/dumped" >"$work/dump.diff" ||
  fail "the installed sample differs from data/sample: $(head -20 "$work/dump.diff")"
echo "install test: installed, moved and used from $prefix"
