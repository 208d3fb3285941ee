#!/bin/sh
# The benchmark's yardstick must do the same work as talwick: on a generated
# configuration of 1,000 sites, the awk version writes the same node map and
# the same console lines (after its banner).
#
# usage: awk_peer.sh TALWICK MAKE_CONFIG AWK_FILE
talwick=$1 make_config=$2 awk_file=$3
export LC_ALL=C
awk=$(command -v mawk || command -v awk) || exit 1

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

"$make_config" 1000 >sites.cfg || exit 1
"$talwick" sites.cfg talwick.map >talwick.txt || exit 1
"$awk" -v out=awk.map -f "$awk_file" sites.cfg >awk.txt || exit 1
status=0
if ! cmp talwick.map awk.map; then
	echo "FAIL: the node maps differ"
	status=1
fi
tail -n +3 awk.txt >awk.lines
if ! tail -n +3 talwick.txt | cmp - awk.lines; then
	echo "FAIL: the console lines differ"
	status=1
fi
records=$(grep -c '' talwick.map)
# One site in twenty is of another network, and gives no record.
[ "$records" = 950 ] || { echo "FAIL: $records records, expected 950"; status=1; }
[ $status = 0 ] && echo "the awk version agrees on 1000 sites, 950 of them mapped"
exit $status
