#!/bin/sh
# Another user, or another program, changes what the map's name stands for
# between the run's look at it and its use of it: the run works on what it
# looked at, or refuses, and never writes or replaces another file. The
# window is held open by strace, which delays the return of a call that
# comes after the look; a second user, by setpriv, plants the link there.
# Needs root, strace and setpriv; what is missing is said and left out.
#
# usage: races_posix.sh TALWICK

talwick=$1

. "$(dirname "$0")/tally.sh"

if [ "$(id -u)" != 0 ]; then
	echo "skipped races: not root"
	summary races
	exit
fi
if ! strace -o /dev/null true 2>/dev/null; then
	echo "skipped races: strace cannot trace here"
	summary races
	exit
fi
nobody="setpriv --reuid=65534 --regid=65534 --clear-groups"
chmod 755 "$work"
# That user may not reach the build's folder: a copy here is run.
cp "$talwick" talwick.copy && talwick=$work/talwick.copy
if ! $nobody "$talwick" --version >/dev/null 2>&1; then
	echo "skipped races: setpriv cannot run as nobody here"
	summary races
	exit
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

printf 'mapstylelocal @beta\r\nsite alpha 2:280/10\r\n' >small.cfg
new="$(printf '10=alpha.beta\r')"

# A file another user must never reach through root's run.
mkdir secret
chmod 700 secret
fresh_victim()
{
	printf 'secret\r\n' >secret/victim
	chmod 600 secret/victim
}
mkdir sticky
chmod 1777 sticky

victim_stays()
{
	[ "$(cat secret/victim)" = "$(printf 'secret\r')" ] || fail "secret/victim was written"
	[ "$(stat -c %a:%u secret/victim)" = 600:0 ] || fail "secret/victim is now $(stat -c %a:%u secret/victim)"
	only_these secret victim
}

# only_these DIR NAME...: DIR holds those files and no other.
only_these()
{
	dir=$1
	shift
	got=$(ls -A "$dir" | sort | tr '\n' ' ')
	want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
	[ "$got" = "$want" ] || fail "$dir holds: $got"
}

# race CALL MAP ACTION: runs on MAP with the return of the first CALL
# delayed by 1.5 s, and does ACTION (a shell command) 0.5 s into it. The
# call "read" is the first read of the configuration, after the look.
race()
{
	(sleep 0.5 && eval "$3") &
	actor=$!
	only=
	[ "$1" = read ] && only="-P small.cfg"
	strace -f -o /dev/null $only -e trace="$1" -e inject="$1:delay_exit=1500000:when=1" \
		"$talwick" small.cfg "$2" >console.got 2>&1
	status=$?
	wait $actor
}

# The map is missing when it is looked at; then the other user links its
# name to a file of root's. The delay is on the look itself, and later on
# the configuration's first read, and on the new map's flush, just before
# it takes its name.
for at in statx read fsync; do
	begin planted-link-after-$at
	rm -f sticky/map.em
	fresh_victim
	race $at sticky/map.em "$nobody ln -s $work/secret/victim $work/sticky/map.em"
	victim_stays
	[ -L sticky/map.em ] || [ "$(cat sticky/map.em)" = "$new" ] ||
		fail "sticky/map.em is neither the link nor the new map"
	[ $status = 0 ] || [ $status = 3 ] || fail "exit status $status"
	only_these sticky map.em
	verdict
done

# With the link there before the run, it is refused as the kernel refuses
# root a link of another user's in a sticky directory.
begin planted-link-before
rm -f sticky/map.em
fresh_victim
$nobody ln -s "$work/secret/victim" sticky/map.em
"$talwick" small.cfg sticky/map.em >console.got 2>&1
status=$?
ended console.got "$status" 3 "Cannot open the output file sticky/map.em: not allowed"
victim_stays
only_these sticky map.em
verdict

# A name that led to a device when it was looked at, then to a plain file:
# the device is written, or nothing, never the file.
awk 'BEGIN { for (i = 0; i < 20000; i++) printf "%d=filler.earlier.map\r\n", i }' >plain.em
cp plain.em plain.want
for at in faccessat2 read; do
	begin stream-repointed-after-$at
	ln -sf /dev/null stream.em
	cp plain.want plain.em
	race $at stream.em "ln -sf $work/plain.em $work/stream.em"
	cmp -s plain.em plain.want || fail "the plain file was written: $(head -c 20 plain.em | od -c | head -n 1)"
	[ $status = 0 ] || [ $status = 3 ] || fail "exit status $status"
	verdict
done

# A map only its own file can hold (it has a second name), whose name
# another program moves away meanwhile, renaming its own file over it or
# removing it: the file that was looked at takes the new map, the other
# file stays as it was, and as the name no longer leads to the new map,
# the run fails and says where the new map is kept.
mkdir swap
for change in "mv $work/swap/other.em $work/swap/map.em" "rm $work/swap/map.em"; do
	begin "name-moved-${change%% *}"
	rm -f swap/*
	printf 'earlier\r\n' >swap/map.em
	ln swap/map.em swap/map-link.em
	printf 'other\r\n' >swap/other.em
	ln swap/other.em swap/keep.em
	race read swap/map.em "$change"
	kept=$(tail -n 1 console.got | sed -n 's/.*: the new map is kept in //p')
	ended console.got "$status" 3 "Cannot write the output file swap/map.em: the new map is kept in $kept"
	[ -n "$kept" ] && [ "$(cat "$kept")" = "$new" ] || fail "\"$kept\" does not hold the new map"
	[ "$(cat swap/map-link.em)" = "$new" ] || fail "the map's own file does not hold the new map"
	[ "$(cat swap/keep.em)" = "$(printf 'other\r')" ] || fail "the other file was written"
	rm -f "$kept"
	verdict
done

summary races
