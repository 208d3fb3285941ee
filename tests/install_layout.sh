#!/bin/sh
# Installs into an empty prefix and checks that every file lands in its place.
# usage: install_layout.sh CMAKE BUILD_DIR FILE...
cmake=$1 build=$2
shift 2
prefix=$(mktemp -d) || exit 1
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null || exit 1
status=0
for file in "$@"; do
	if [ -s "$prefix/$file" ]; then
		echo "installed $file"
	else
		echo "FAIL: $file not installed"
		status=1
	fi
done
exit $status
