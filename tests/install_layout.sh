#!/bin/sh
# Installs into an empty prefix and checks that every file lands in its place.
# usage: install_layout.sh CMAKE BUILD_DIR PROGRAM BINDIR MANDIR DOCDIR
cmake=$1 build=$2 program=$3 bindir=$4 mandir=$5 docdir=$6
prefix=$(mktemp -d) || exit 1
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null || exit 1
status=0
for file in "$bindir/$program" "$mandir/man1/talwick.1" "$docdir/README.md" \
	"$docdir/gateway.cfg" "$docdir/gateway.map"; do
	if [ -s "$prefix/$file" ]; then
		echo "installed $file"
	else
		echo "FAIL: $file not installed"
		status=1
	fi
done
exit $status
