#!/bin/sh
# What only Windows can show, under wine: names of every script used as
# typed, with the files that a best-fit translation would pick beside them
# untouched; paths longer than MAX_PATH; devices and streams; files other
# programs hold open; attributes; and Ctrl-C.
#
# usage: windows.sh TALWICK.EXE WIN_HELPER.EXE
# TALWICK_EMULATOR is wine. The names are tried under the caller's UTF-8
# locale (C.UTF-8 where it has none), and under each there is of
# en_US.UTF-8 (code page 1252) and ja_JP.UTF-8 (932); one is tried under
# en_US.CP1252.

# The names below are typed in UTF-8. Where the caller's locale has another
# character set (a minimal system, with no LANG at all), wine would read
# them in it: C.UTF-8, which the C library always has, is taken instead.
case $(locale charmap 2>/dev/null) in
UTF-8) ;;
*) export LC_ALL=C.UTF-8 ;;
esac

talwick="${TALWICK_EMULATOR:+$TALWICK_EMULATOR }$1"
helper="${TALWICK_EMULATOR:+$TALWICK_EMULATOR }$2"

. "$(dirname "$0")/tally.sh"

# Wine calls every file whose name starts with a dot hidden, whatever its
# attributes; this makes it show the attributes themselves.
$TALWICK_EMULATOR reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f >/dev/null 2>&1

config='mapstylelocal gate@beta\r\nsite alpha 2:280/10\r\n'
map='10=alpha.beta\r\n'
printf '%b' "$config" >typical.cfg
printf '%b' "$map" >typical.want
printf 'site wrong 9:9/9\r\n' >lookalike.cfg

# convert CONFIG MAP: runs the converter, leaving `status` and console.got.
convert()
{
	$talwick "$1" "$2" >console.got 2>&1
	status=$?
}

# same FILE EXPECTED: the file holds the bytes of the file EXPECTED.
same()
{
	cmp -s "$1" "$2" || fail "$1 differs from $2"
}

# clean DIRECTORY: no file of the run is left there.
clean()
{
	left=$(ls -A "$1" | grep '^\.')
	[ -z "$left" ] || fail "left behind in $1: $left"
}

earlier()
{
	printf 'earlier\r\n' >"$1"
}
printf 'earlier\r\n' >earlier.want

# Each row: a name in a script, and what a best-fit translation into the
# ANSI code page makes of it ("-" where it makes no name a file can have;
# the fullwidth solidus becomes a path).
scripts='café cafe
āčē ace
ｍａｐ map
a／b a/b
карта -
χάρτης -
地図 -
🗺 -'

# names LABEL: the configuration, the map and their directory named in each
# script; the look-alikes keep their bytes.
names()
{
	while read -r word lookalike; do
		begin "names-$1-$word"
		mkdir -p "dir-$word"
		cp typical.cfg "dir-$word/$word.cfg"
		earlier "dir-$word/$word.em"
		if [ "$lookalike" != - ]; then
			mkdir -p "$(dirname "dir-$lookalike/$lookalike")"
			cp lookalike.cfg "dir-$lookalike/$lookalike.cfg"
			earlier "dir-$lookalike/$lookalike.em"
		fi
		convert "dir-$word/$word.cfg" "dir-$word/$word.em"
		ended console.got "$status" 0 'Done d00d!'
		same "dir-$word/$word.em" typical.want
		clean "dir-$word"
		if [ "$lookalike" != - ]; then
			same "dir-$lookalike/$lookalike.cfg" lookalike.cfg
			same "dir-$lookalike/$lookalike.em" earlier.want
			clean "$(dirname "dir-$lookalike/$lookalike")"
		fi
		verdict

		# Redirected, the console has the name in UTF-8, as typed.
		begin "message-$1-$word"
		mkdir -p "dir-$word"
		earlier "dir-$word/$word.em"
		convert "dir-$word/no-$word.cfg" "dir-$word/$word.em"
		ended console.got "$status" 2 "Cannot open the input file dir-$word/no-$word.cfg"
		same "dir-$word/$word.em" earlier.want
		verdict
		rm -rf "dir-$word" "dir-${lookalike%%/*}"
	done <<EOF
$scripts
EOF
}

names default
# locale NAME CHARMAP: whether the locale is there (localedef makes it).
locale_there()
{
	locale -a | grep -qix "$(echo "$1" | sed 's/UTF-8/utf8/')" && return
	echo "no locale $1 (localedef -i ${1%.*} -f $2 $1): not tried"
	return 1
}

for locale in en_US.UTF-8 ja_JP.UTF-8; do
	locale_there "$locale" UTF-8 || continue
	echo "$locale: code page $(LC_ALL=$locale $helper code-page | tr -d '\r')"
	LC_ALL=$locale names "$locale"
done

# Under a locale of code page 1252 itself, wine reads the arguments, and
# the names on the disk, in it: the name is typed in 1252, and the console
# redirected still gets it in UTF-8.
if locale_there en_US.CP1252 CP1252; then
	begin names-en_US.CP1252
	typed=$(printf 'caf\351')
	cp typical.cfg "$typed.cfg"
	mkdir -p dir-cafe
	cp lookalike.cfg dir-cafe/cafe.cfg
	LC_ALL=en_US.CP1252 convert "$typed.cfg" "$typed.em"
	ended console.got "$status" 0 'Done d00d!'
	same "$typed.em" typical.want
	same dir-cafe/cafe.cfg lookalike.cfg
	LC_ALL=en_US.CP1252 convert "no$typed.cfg" "$typed.em"
	ended console.got "$status" 2 'Cannot open the input file nocafé.cfg'
	rm -rf "$typed.cfg" "$typed.em" dir-cafe
	clean .
	verdict
fi

# A name may hold a lone surrogate, which is no UTF-16 but which NTFS takes;
# only the helper can pass one. It is used as itself, never as the name
# with U+FFFD in its place beside it. Wine holds no such name: the run
# fails, and the console has the name's WTF-8 bytes.
lone=$(printf 'lone-\355\240\200')
fffd=$(printf 'lone-\357\277\275')
for side in config map; do
	begin "lone-surrogate-$side"
	cp typical.cfg "$fffd.cfg"
	earlier "$fffd.em"
	if [ $side = config ]; then
		$helper run "$1" 'lone-\uD800.cfg' 'lone-\uD800.em' >console.got 2>&1
		status=$?
		ended console.got "$status" 2 "Cannot open the input file $lone.cfg"
	else
		$helper run "$1" typical.cfg 'lone-\uD800.em' >console.got 2>&1
		status=$?
		ended console.got "$status" 3 "Cannot open the output file $lone.em"
	fi
	same "$fffd.cfg" typical.cfg
	same "$fffd.em" earlier.want
	clean .
	verdict
done
rm -f "$fffd.cfg" "$fffd.em"

# On a console the name is shown as typed too: wine's console writes it to
# the terminal in the terminal's character set.
if command -v script >/dev/null && locale_there en_US.UTF-8 UTF-8; then
	begin console-name
	LC_ALL=en_US.UTF-8 script -qc "$talwick nocafé.cfg карта.em" /dev/null </dev/null |
		tr -d '\r' >console.got
	grep -q 'Cannot open the input file nocafé.cfg' console.got ||
		fail "no name as typed in: $(cat console.got)"
	verdict

	# A byte of the configuration that is no UTF-8 is shown in the
	# console's code page (437 here), as DOS showed it.
	begin console-config-byte
	printf 'site caf\351 1:1/1\r\n' >oem.cfg
	LC_ALL=en_US.UTF-8 script -qc "$talwick oem.cfg oem.em" /dev/null </dev/null |
		tr -d '\r' >console.got
	grep -q 'Site: cafΘ ' console.got || fail "not in code page 437: $(cat console.got)"
	verdict
fi

# Under ja_JP the console's code page is 932: a Shift-JIS name's two bytes
# are one character, the second byte no letter of its own, and the name
# is padded to 25 bytes.
if command -v script >/dev/null && locale_there ja_JP.UTF-8 UTF-8; then
	begin console-double-byte
	printf 'site \203\156\203\175 1:1/1\r\nsite \222\156\220\175 1:1/2\r\n' >sjis.cfg
	LC_ALL=ja_JP.UTF-8 script -qc "$talwick sjis.cfg sjis.em" /dev/null </dev/null |
		tr -d '\r' >console.got
	grep -q 'Site: ハマ                       Address: 1:1/1' console.got ||
		fail "not in code page 932: $(cat console.got)"
	grep -q 'Site: 地図                       Address: 1:1/2' console.got ||
		fail "not in code page 932: $(cat console.got)"
	verdict
	rm -f sjis.cfg sjis.em
fi

# Paths of 300 characters, relative and in their \\?\ form.
part=$(printf '%050d' 0)
deep="$part/$part/$part/$part/$part"
mkdir -p "$deep"
windows_cwd="Z:$(pwd | tr / '\\')"
for form in relative prefixed; do
	begin "path-300-$form"
	where=$deep
	[ $form = prefixed ] && where="\\\\?\\$windows_cwd\\$(echo "$deep" | tr / '\\')"
	cp typical.cfg "$deep/long.cfg"
	earlier "$deep/long.em"
	convert "$where\\long.cfg" "$where\\long.em"
	ended console.got "$status" 0 'Done d00d!'
	same "$deep/long.em" typical.want
	clean "$deep"
	verdict
done

# Maps whose full names are 252 to 259 characters long: the new map is made
# beside them, whose name is longer still, and put in place.
length=252
while [ $length -le 259 ]; do
	begin "map-path-$length"
	room=$((length - ${#windows_cwd} - 1 - ${#part} - 1))
	file=$(printf '%0*d' "$room" 0)
	earlier "$part/$file"
	convert typical.cfg "$part/$file"
	ended console.got "$status" 0 'Done d00d!'
	same "$part/$file" typical.want
	clean "$part"
	rm -f "$part/$file"
	verdict
	length=$((length + 1))
done

# A map's name as long as the disk holds (255 bytes here, in UTF-8) is
# replaced, and made where it is missing: the new file's name is cut to fit.
for word in a 地 é 🗺; do
	case $word in
	a) count=255 ;;
	地) count=85 ;;
	é) count=127 ;;
	🗺) count=63 ;;
	esac
	file=$(awk -v w="$word" -v n=$count 'BEGIN { for (i = 0; i < n; i++) printf "%s", w }')
	for before in earlier missing; do
		begin "longest-name-$word-$before"
		rm -f "$file"
		[ $before = earlier ] && earlier "$file"
		convert typical.cfg "$file"
		ended console.got "$status" 0 'Done d00d!'
		same "$file" typical.want
		clean .
		verdict
	done
	rm -f "$file"
done

# Devices are no configuration; the map is not touched.
mkdir sub
for device in NUL nul.txt CON con.cfg AUX COM1 com9.cfg LPT1 'sub\nul.cfg' 'NUL:' '\\?\NUL' \
	'\\.\COM1'; do
	begin "device-$device"
	earlier kept.em
	convert "$device" kept.em
	ended console.got "$status" 2 "Cannot open the input file $device"
	same kept.em earlier.want
	clean .
	verdict
done

# Under \\?\ and \\.\ a name is a file's, nul.txt too.
for prefix in '\\?\' '\\.\'; do
	begin "prefixed-nul.txt-$prefix"
	cp typical.cfg sub/nul.txt
	convert "$prefix$windows_cwd\sub\nul.txt" sub.em
	ended console.got "$status" 0 'Done d00d!'
	same sub.em typical.want
	rm -f sub.em sub/nul.txt
	verdict
done

# A stream of the configuration is the configuration; any other stream, or
# a wildcard, names no file the map can be.
begin stream-of-config
cp typical.cfg stream.cfg
convert stream.cfg stream.cfg:extra
ended console.got "$status" 3 'Cannot open the output file stream.cfg:extra: it is the input file'
same stream.cfg typical.cfg
verdict
for bad in other.em:extra 'other.em::$DATA' '*.em' 'map?.em' 'a<b.em' 'a|b.em'; do
	begin "invalid-$bad"
	convert typical.cfg "$bad"
	ended console.got "$status" 3 "Cannot open the output file $bad: not a name a file can have"
	[ ! -e other.em ] || fail "other.em was made"
	clean .
	verdict
done

# await STEPS TEST...: until TEST holds, looking again every 0.05 s, at
# most STEPS times; false if it never did.
await()
{
	steps=$1
	shift
	until "$@"; do
		[ "$steps" -gt 0 ] || return 1
		steps=$((steps - 1))
		sleep 0.05
	done
}

# Whether a name that PATTERN begins is in DIR, the current one if none:
# the hidden files of a run.
hidden_there()
{
	ls -A "${2:-.}" | grep -q "^$1"
}

hidden_gone()
{
	! hidden_there "$@"
}

# hold FILE SHARING: another program holds FILE open, with read, write and
# delete access, for four seconds, sharing what SHARING names.
hold()
{
	rm -f held
	$helper hold "$1" "$2" 4000 held &
	holder=$!
	await 200 [ -e held ]
	[ -e held ] || fail "the helper did not hold $1"
}

begin config-held-sharing-delete
cp typical.cfg held.cfg
hold held.cfg rwd
convert held.cfg held.em
ended console.got "$status" 0 'Done d00d!'
same held.em typical.want
wait $holder
verdict

# A map another program holds is written in its own file where it may be
# written, and refused before the conversion where it may not.
for sharing in rw rwd; do
	begin "map-held-sharing-$sharing"
	earlier held.em
	hold held.em $sharing
	convert typical.cfg held.em
	ended console.got "$status" 0 'Done d00d!'
	same held.em typical.want
	clean .
	wait $holder
	verdict
done
begin map-held-sharing-read
earlier held.em
hold held.em r
convert typical.cfg held.em
ended console.got "$status" 3 'Cannot open the output file held.em'
same held.em earlier.want
clean .
wait $holder
verdict

# Standard output opened on the map, sharing reading and writing as `>>`
# does: the console's lines would go into the map. Refused at the start,
# with not a line written: the earlier map stays as it was.
for form in same upper-case; do
	begin "console-is-the-map-$form"
	earlier self.em
	map=self.em
	[ $form = upper-case ] && map=SELF.EM
	$helper output-on self.em "$1" typical.cfg $map >console.got 2>&1
	status=$?
	[ "$status" = 3 ] || fail "exit status $status, expected 3"
	printf 'earlier\r\n' >self.want
	cmp -s self.em self.want || fail "the earlier map changed: $(od -c self.em)"
	clean .
	rm -f self.em self.want
	verdict
done

# Standard output opened on the configuration, as `>>` does: the console's
# lines would go into it while it is read. Refused with status 2 and not a
# line written: both files stay as they were.
begin console-is-the-configuration
printf 'site a 1:1/1\r\n' >own.cfg
cp own.cfg own.want
earlier own.em
$helper output-on own.cfg "$1" own.cfg own.em >console.got 2>&1
status=$?
[ "$status" = 2 ] || fail "exit status $status, expected 2"
cmp -s own.cfg own.want || fail "the configuration changed: $(od -c own.cfg)"
cmp -s own.em earlier.want || fail "the earlier map changed: $(od -c own.em)"
clean .
rm -f own.cfg own.want own.em
verdict

# A named pipe as the map: its server's one instance is left for the
# writing, and gets the whole map.
begin pipe-as-map
rm -f ready pipe.got
$helper take-pipe talwick-map ready pipe.got &
server=$!
await 200 [ -e ready ]
convert typical.cfg '\\.\pipe\talwick-map'
ended console.got "$status" 0 'Done d00d!'
wait $server
same pipe.got typical.want
verdict

# A pipe as the configuration, whose server gives it and lets the session
# go: the end of the data.
begin pipe-as-config-let-go
rm -f ready pipe.em
$helper give-pipe talwick-config ready typical.cfg &
server=$!
await 200 [ -e ready ]
convert '\\.\pipe\talwick-config' pipe.em
ended console.got "$status" 0 'Done d00d!'
wait $server
same pipe.em typical.want
rm -f ready pipe.got pipe.em
verdict

# Another program takes hold of the map while the run converts, so that it
# cannot be replaced: the move is tried again for about a second. Killed
# or ended by TerminateProcess between those tries, the run leaves the
# earlier map and no file of its own, hidden or not.
for how in kill-9 terminate-process; do
	begin "ended-while-the-move-is-tried-again-$how"
	rm -f slow.cfg go held .retried.em.*
	mkfifo slow.cfg
	earlier retried.em
	if [ $how = kill-9 ]; then
		$talwick slow.cfg retried.em >console.got 2>&1 &
	else
		$helper end-when go 300 "$1" slow.cfg retried.em >console.got 2>&1 &
	fi
	run=$!
	# The configuration ends once the map is held.
	{
		printf '%b' "$config"
		await 200 [ -e held ]
	} >slow.cfg 2>/dev/null &
	writer=$!
	await 200 hidden_there '\.retried'
	hold retried.em rw
	wait $writer
	: >go
	if [ $how = kill-9 ]; then
		sleep 0.3
		kill -KILL $run
	fi
	wait $run
	status=$?
	[ $how = kill-9 ] && [ "$status" != 137 ] && fail "exit status $status, expected 137"
	[ $how = terminate-process ] && [ "$status" != 0 ] && fail "not ended: $(cat console.got)"
	# Wine's server closes the handles of a killed process a moment later:
	# seconds later on a loaded machine.
	await 200 hidden_gone '\.retried'
	same retried.em earlier.want
	clean .
	wait $holder
	rm -f go slow.cfg retried.em .retried.em.*
	verdict
done

# Another program moves a file of its own over the map's name after the
# look, and holds it, so that the move is refused and the run turns to
# writing the map's own file: the name no longer holds the file looked at
# (an earlier map, or none), and the run is refused, the other program's
# file left as it made it.
for before in earlier-map no-map; do
	begin "swapped-after-the-look-$before"
	rm -f slow.cfg held swapped.em .swapped.em.*
	mkfifo slow.cfg
	[ $before = earlier-map ] && earlier swapped.em
	printf 'not the map\r\n' >other.em
	cp other.em other.want
	$talwick slow.cfg swapped.em >console.got 2>&1 &
	run=$!
	# The configuration ends once the other file has the name and is held.
	{
		printf '%b' "$config"
		await 200 [ -e held ]
	} >slow.cfg 2>/dev/null &
	writer=$!
	# The new file beside the map is made after the look.
	await 200 hidden_there '\.swapped'
	$helper swap other.em swapped.em || fail "the helper did not move other.em"
	hold swapped.em rw
	wait $writer
	wait $run
	ended console.got "$?" 3 'Cannot replace the output file swapped.em'
	same swapped.em other.want
	clean .
	wait $holder
	rm -f slow.cfg swapped.em other.want
	verdict
done

# attributes FILE LETTERS: what the helper reads of FILE's attributes.
attributes()
{
	got=$($helper attributes "$1" | tr -d '\r')
	[ "$got" = "$1 $2" ] || fail "attributes \"$got\", not \"$1 $2\""
}

begin read-only-map
earlier fixed.em
$helper set fixed.em RA
convert typical.cfg fixed.em
ended console.got "$status" 3 'Cannot open the output file fixed.em: it is read-only'
same fixed.em earlier.want
attributes fixed.em RA
clean .
verdict

begin hidden-system-map-keeps-them
earlier secret.em
$helper set secret.em HS
convert typical.cfg secret.em
ended console.got "$status" 0 'Done d00d!'
same secret.em typical.want
attributes secret.em HSA
clean .
verdict

begin new-map-not-hidden
convert typical.cfg fresh.em
ended console.got "$status" 0 'Done d00d!'
attributes fresh.em A
verdict

# A map on a disk that takes no new file and has too little room: the new
# map is made in the directory for temporary files, and the room for it in
# the map's own file is found missing before a byte of the earlier map
# changes. With room, it is copied in. The map's name is this run's own, so
# that a file an earlier run left there is not taken for one of its own.
mkdir small
if mount -t tmpfs -o size=64k,nr_inodes=4 none small 2>/dev/null; then
	mounted="$work/small $mounted"
	awk 'BEGIN { for (i = 1; i <= 3000; i++) printf "site s%d 1:1/%d\r\n", i, i }' >many.cfg
	earlier small/map$$.em
	i=0
	while [ $i -lt 10 ] && (: >small/f$i) 2>/dev/null; do
		i=$((i + 1))
	done
	# Room for a sparse end, but not for the new map.
	dd if=/dev/zero of=small/f0 bs=1k count=40 2>/dev/null
	temp=$($helper temp | tr -d '\r')
	begin full-disk-taking-no-file
	convert many.cfg "small\map$$.em"
	ended console.got "$status" 3 "Cannot write the output file small\map$$.em"
	same small/map$$.em earlier.want
	clean small
	left=$($helper attributes "$temp.map$$.em.*")
	[ -z "$left" ] || fail "left in $temp: $left"
	verdict
	begin disk-taking-no-file
	: >small/f0
	earlier small/map$$.em
	convert typical.cfg "small\map$$.em"
	ended console.got "$status" 0 'Done d00d!'
	same small/map$$.em typical.want
	clean small
	left=$($helper attributes "$temp.map$$.em.*")
	[ -z "$left" ] || fail "left in $temp: $left"
	verdict
	umount small
else
	echo "no tmpfs could be mounted (it takes root): the full disk is not tried"
fi

# A configuration that comes slowly holds the run while its new map is
# unfinished: the file is hidden, and Ctrl-C (SIGINT, which wine hands to
# the console handler) removes it and ends with status 130. The map's name
# is the longest of those above.
file=$(printf '%0*d' $((259 - ${#windows_cwd} - 1 - ${#part} - 1)) 0)
rm -f slow.cfg
mkfifo slow.cfg
earlier "$part/$file"
$talwick slow.cfg "$part/$file" >console.got 2>&1 &
run=$!
{
	printf '%b' "$config"
	sleep 6
} >slow.cfg 2>/dev/null &
writer=$!
begin unfinished-map-hidden
await 200 hidden_there '\.' "$part"
unfinished=$(ls -A "$part" | grep '^\.')
[ -n "$unfinished" ] || fail "no unfinished file"
[ -n "$unfinished" ] && attributes "$part/$unfinished" HA
verdict
begin ctrl-c
kill -INT $run
wait $run
status=$?
[ "$status" = 130 ] || fail "exit status $status, expected 130"
same "$part/$file" earlier.want
clean "$part"
kill $writer 2>/dev/null
verdict

# Ctrl-C once the new map has its name: the run ends as a success. The
# console goes to a pipe that nobody reads yet; what is left of it after
# the first block fills the pipe, and its last write, after the rename,
# waits there when Ctrl-C comes.
awk 'BEGIN { printf "mapstylelocal @beta\r\n"
	for (i = 1; i <= 2000; i++) printf "site s%d 2:280/%d\r\n", i, i }' >many.cfg
awk 'BEGIN { for (i = 1; i <= 2000; i++) printf "%d=s%d.beta\r\n", i, i }' >many.want
begin ctrl-c-after-the-rename
earlier late.em
rm -f console.fifo
mkfifo console.fifo
$talwick many.cfg late.em >console.fifo 2>/dev/null &
run=$!
exec 3<console.fifo
await 200 cmp -s late.em many.want
cmp -s late.em many.want || fail "the new map did not take the name"
kill -INT $run
sleep 1
tail -n 1 <&3 >console.got
exec 3<&-
wait $run
status=$?
ended console.got "$status" 0 'Done d00d!'
same late.em many.want
clean .
verdict

# Killed, or ended by TerminateProcess as Windows ends a process whose
# console closed and whose handler ran too long, the run runs no handler:
# its unfinished file goes with its handle all the same.
for how in kill-9 terminate-process; do
	begin "unfinished-map-gone-$how"
	rm -f slow.cfg .killed.em.*
	mkfifo slow.cfg
	earlier killed.em
	if [ $how = kill-9 ]; then
		$talwick slow.cfg killed.em >console.got 2>&1 &
	else
		$helper end-when '.killed.em.*' 0 "$1" slow.cfg killed.em >console.got 2>&1 &
	fi
	run=$!
	{
		printf '%b' "$config"
		sleep 6
	} >slow.cfg 2>/dev/null &
	writer=$!
	# The helper ends the run itself once it sees the unfinished file.
	if [ $how = kill-9 ]; then
		await 200 hidden_there '\.killed'
		ls -A | grep -q '^\.killed' || fail "no unfinished file"
		kill -KILL $run
	fi
	wait $run
	status=$?
	[ $how = kill-9 ] && [ "$status" != 137 ] && fail "exit status $status, expected 137"
	[ $how = terminate-process ] && [ "$status" != 0 ] && fail "not ended: $(cat console.got)"
	# Wine's server closes the handles of a killed process a moment later:
	# seconds later on a loaded machine.
	await 200 hidden_gone '\.killed'
	same killed.em earlier.want
	clean .
	kill $writer 2>/dev/null
	verdict
done

summary windows
