#!/bin/sh
# Large and hostile configurations: each must end with the right status and
# well-formed records, in memory bounded by the longest line.
#
# usage: stress.sh TALWICK PEAK_RSS
# TALWICK_CHECK_MEMORY=0 skips the memory bounds (in sanitized builds).

talwick=$1
peak_rss=$2
export LC_ALL=C
cr=$(printf '\r')

. "$(dirname "$0")/tally.sh"

# run NAME CONFIG STATUS RECORDS LONGEST
# Converts CONFIG and checks the status, the number of records ("-": any), that every
# record is well formed, and that the peak memory stays within the baseline
# plus LONGEST bytes (the longest line) plus 1 MiB.
run()
{
	name=$1 config=$2 status=$3 records=$4 longest=$5
	ok=yes
	"$peak_rss" rss "$talwick" "$config" map.em >console.txt 2>&1
	got=$?
	[ "$got" = "$status" ] || fail "exit status $got, expected $status"
	n=$(grep -c '' map.em)
	[ "$records" = - ] || [ "$n" = "$records" ] || fail "$n records, expected $records"
	bad=$(grep -c -v -E "^[0-9]{1,5}=[^$cr]*$cr\$" map.em)
	[ "$bad" = 0 ] || fail "$bad malformed records"
	sites=$(grep -c '^Site: ' console.txt)
	[ "$sites" = "$n" ] || fail "$sites site lines for $n records"
	if [ "${TALWICK_CHECK_MEMORY:-1}" = 1 ] && [ -n "$baseline" ]; then
		limit=$((baseline + longest / 1024 + 1024))
		[ "$(cat rss)" -le "$limit" ] ||
			fail "peak memory $(cat rss) KiB, over $limit KiB"
		echo "$name: peak memory $(cat rss) KiB (limit $limit KiB)"
	fi
	verdict
}

printf 'mapstylelocal @d\r\nsite a 1:1/1\r\n' >tiny.cfg
baseline=
run baseline tiny.cfg 0 1 0
baseline=$(cat rss)

awk 'BEGIN {
	printf "MapStyleLocal gate@F280.N2.FidoNet.Org\r\n"
	for (i = 0; i < 1000000; i++)
		printf "Site  Node%d  2:%d/%d   ; sysop %d\r\n", i, 280 + i % 50, 1 + i % 9999, i
}' >million.cfg
run million-lines million.cfg 0 1000000 100

{ printf 'Site Big 2:280/5 '; head -c 52428800 /dev/zero | tr '\0' x; } >noline.cfg
run fifty-megabytes-without-line-feed noline.cfg 0 1 52428817

# A line that does not fit in the memory there is cannot be read.
if [ "${TALWICK_CHECK_MEMORY:-1}" = 1 ]; then
	name=line-beyond-memory ok=yes
	(ulimit -v 65536 && "$talwick" noline.cfg map.em >console.txt 2>&1)
	got=$?
	[ "$got" = 2 ] || fail "exit status $got, expected 2"
	grep -q '^Cannot read the input file noline.cfg' console.txt || fail "no read error reported"
	verdict
fi

# The same bytes on every run, so that a failure can be made again.
awk 'BEGIN { srand(7); for (i = 0; i < 4194304; i++) printf "%c", int(rand() * 256) }' >random.cfg
run random-bytes random.cfg 0 - 4194304

head -c 1048576 /dev/zero | tr '\0' '\032' >ctrl-z.cfg
run only-ctrl-z ctrl-z.cfg 0 0 0
head -c 10485760 /dev/zero | tr '\0' '\r' >cr.cfg
run only-carriage-returns cr.cfg 0 0 10485760

summary stress
