#!/bin/sh
# Large and hostile configurations: each must end with the right status and
# well-formed records, in the same few MiB whatever the input.
#
# usage: stress.sh TALWICK PEAK_RSS MAKE_CONFIG
# TALWICK_CHECK_MEMORY=0 skips the memory bounds (in sanitized builds).

talwick=$1
peak_rss=$2
make_config=$3
export LC_ALL=C
cr=$(printf '\r')

. "$(dirname "$0")/tally.sh"

# run NAME CONFIG STATUS RECORDS [LAST]
# Converts CONFIG into a new map and checks the status and that the peak
# memory stays within the baseline, the buffers it fills and 1 MiB to spare:
# 3 MiB in all, whatever the input. A run that succeeds must
# leave RECORDS records ("-": any), each well formed and matching a site
# line; one that fails must leave no map and end its console with LAST.
# With EARLIER=yes there is an earlier map, which a failure must leave.
run()
{
	begin "$1"
	config=$2 want=$3 records=$4 last=$5
	rm -f map.em
	[ "${EARLIER:-}" != yes ] || printf 'earlier\r\n' >map.em
	"$peak_rss" rss "$talwick" "$config" map.em >console.got 2>&1
	status=$?
	if [ "$want" = 0 ]; then
		ended console.got "$status" 0 "Done d00d!"
		n=$(grep -c '' map.em)
		[ "$records" = - ] || [ "$n" = "$records" ] || fail "$n records, expected $records"
		bad=$(grep -c -v -E "^[0-9]{1,5}=[^$cr]*$cr\$" map.em)
		[ "$bad" = 0 ] || fail "$bad malformed records"
		sites=$(grep -c '^Site: ' console.got)
		[ "$sites" = "$n" ] || fail "$sites site lines for $n records"
	else
		ended console.got "$status" "$want" "$last"
		if [ "${EARLIER:-}" = yes ]; then
			[ "$(cat map.em)" = "$(printf 'earlier\r')" ] || fail "the earlier map changed"
		else
			[ ! -e map.em ] || fail "a map was left"
		fi
	fi
	if [ "${TALWICK_CHECK_MEMORY:-1}" = 1 ] && [ -n "$baseline" ]; then
		limit=$((baseline + 3072))
		[ "$(cat rss)" -le "$limit" ] ||
			fail "peak memory $(cat rss) KiB, over $limit KiB"
		echo "$name: peak memory $(cat rss) KiB (limit $limit KiB)"
	fi
	leaves_nothing
	verdict
}

printf 'mapstylelocal @d\r\nsite a 1:1/1\r\n' >tiny.cfg
baseline=
run baseline tiny.cfg 0 1
baseline=$(cat rss)

"$make_config" 1000000 >million.cfg
# One site in twenty is of another network, and gives no record.
run million-sites million.cfg 0 950000

too_long() { echo "Cannot read the input file $1: line $2 is longer than 32767 bytes"; }

{ printf 'Site Big 2:280/5 '; head -c 52428800 /dev/zero | tr '\0' x; } >noline.cfg
run fifty-megabytes-without-line-feed noline.cfg 2 - "$(too_long noline.cfg 1)"
run endless-zero-bytes /dev/zero 2 - "$(too_long /dev/zero 1)"
EARLIER=yes run endless-zero-bytes-earlier-map /dev/zero 2 - "$(too_long /dev/zero 1)"

# The same bytes on every run, so that a failure can be made again.
awk 'BEGIN { srand(7); for (i = 0; i < 4194304; i++) printf "%c", int(rand() * 256) }' >random.cfg
run random-bytes random.cfg 0 -

head -c 1048576 /dev/zero | tr '\0' '\032' >ctrl-z.cfg
run only-ctrl-z ctrl-z.cfg 0 0
head -c 10485760 /dev/zero | tr '\0' '\r' >cr.cfg
run only-carriage-returns cr.cfg 2 - "$(too_long cr.cfg 1)"

# As editors on Windows save a configuration: UTF-8 with its mark, and
# UTF-16 as Notepad's "Unicode" writes it.
printf '\357\273\277MapStyleLocal @d\r\nSite a 1:1/1\r\n' >utf8.cfg
run utf-8-with-byte-order-mark utf8.cfg 0 1
printf '\377\376M\0a\0p\0S\0t\0y\0l\0e\0L\0o\0c\0a\0l\0 \0@\0d\0\r\0\n\0' >utf16.cfg
run utf-16 utf16.cfg 2 - \
	"Cannot read the input file utf16.cfg: it is UTF-16 text, save it as ANSI or UTF-8"

# Too little memory, at every limit from where the loader cannot start the
# program to well past where it runs: a clear message and status 4 with the
# earlier map kept, or the whole new map; never the earlier map lost, a
# file left, a crash or any other status, and never a refusal above a limit
# that converted. Sanitized builds, whose shadow memory no such limit
# allows, leave it out.
if [ "${TALWICK_CHECK_MEMORY:-1}" = 1 ]; then
	begin little-memory
	"$make_config" 2000 >sites.cfg
	"$talwick" sites.cfg sites.want >/dev/null || exit 1
	printf 'earlier\r\n' >earlier.em
	mkdir memory
	refused= converted=
	# The window between the two is narrow (the buffers take a few
	# hundred KiB), hence the small steps.
	kib=1024
	while [ $kib -le 8192 ]; do
		cp earlier.em memory/map.em
		(ulimit -v $kib && exec "$talwick" sites.cfg memory/map.em >console.got 2>&1)
		status=$?
		case $status in
		0)
			ended console.got 0 0 "Done d00d!"
			cmp -s memory/map.em sites.want || fail "$kib KiB: status 0, not the new map"
			converted=${converted:-$kib}
			;;
		4)
			ended console.got 4 4 "Cannot run: not enough memory"
			refused=$kib
			cmp -s memory/map.em earlier.em || fail "$kib KiB: the earlier map changed"
			;;
		127)
			# The loader gave up before the program began: no banner.
			! grep -q "^TALWICK" console.got || fail "$kib KiB: exit status 127"
			cmp -s memory/map.em earlier.em || fail "$kib KiB: the earlier map changed"
			;;
		*) fail "$kib KiB: exit status $status" ;;
		esac
		[ "$(ls -A memory)" = map.em ] || fail "$kib KiB: left $(ls -A memory)"
		leaves_nothing
		kib=$((kib + 16))
	done
	[ -n "$refused" ] || fail "no limit tried was too little for the buffers"
	[ -n "$converted" ] || fail "no limit tried was enough"
	[ -z "$refused" ] || [ -z "$converted" ] || [ "$refused" -lt "$converted" ] ||
		fail "converted at $converted KiB but refused at $refused KiB"
	echo "little-memory: not enough at $refused KiB, converted from $converted KiB"
	verdict
fi

summary stress
