#!/bin/sh
# The node map's roads on a POSIX system, tried where they are taken: maps
# that only their own file can hold, names the system will not replace, file
# systems that take no new file, signals and a kill mid-run. Most cases need
# root (mounts, other users, attributes); a case that cannot run here says
# so in one line and is left out.
#
# usage: roads_posix.sh TALWICK MAKE_CONFIG NO_TMPFILE
# NO_TMPFILE is a library that, preloaded, takes away nameless files.

talwick=$1
make_config=$2
no_tmpfile=$3

. "$(dirname "$0")/tally.sh"

root=$([ "$(id -u)" = 0 ] && echo yes)
skip()
{
	echo "skipped $1: $2"
}

printf 'mapstylelocal @beta\r\nsite alpha 2:280/10\r\n' >small.cfg
new="$(printf '10=alpha.beta\r')"
earlier="$(printf 'earlier\r')"
nobody="setpriv --reuid=65534 --regid=65534 --clear-groups"
chmod 755 "$work"

# A runner with no nameless files, as where the file system has none.
# LeakSanitizer cannot work under the tracer some cases add.
nameless_gone="env LD_PRELOAD=$no_tmpfile ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"

# run MAP [RUNNER]: converts small.cfg into MAP; leaves `status` and console.got.
run()
{
	$2 "$talwick" "$work/small.cfg" "$1" >console.got 2>&1
	status=$?
}

# holds FILE new|earlier
holds()
{
	want=$earlier
	[ "$2" = new ] && want=$new
	[ "$(cat "$1")" = "$want" ] || fail "$(echo "$1" | tail -c 40) does not hold the $2 map"
}

# only_these DIR NAME...: DIR holds those files and no other.
only_these()
{
	dir=$1
	shift
	got=$(ls -A "$dir" | sort | tr '\n' ' ')
	want=
	[ $# = 0 ] || want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
	[ "$got" = "$want" ] || fail "$dir holds: $got"
}

# An empty name is refused before a byte of the configuration is read.
begin empty-map-name
run ""
ended console.got "$status" 3 "Cannot open the output file : not a name a file can have"
grep -q Gateway console.got && fail "the configuration was read"
leaves_nothing
verdict

# A map without any write bit is read-only for every user, root too; so is
# an immutable or append-only one.
begin read-only
printf 'earlier\r\n' >ro.em
chmod 444 ro.em
run ro.em
ended console.got "$status" 3 "Cannot open the output file ro.em: it is read-only"
holds ro.em earlier
leaves_nothing
verdict
for flag in i a; do
	begin attribute-$flag
	printf 'earlier\r\n' >attr.em
	if chattr +$flag attr.em 2>/dev/null; then
		run attr.em
		ended console.got "$status" 3 "Cannot open the output file attr.em: it is read-only"
		chattr -$flag attr.em
		holds attr.em earlier
		leaves_nothing
		verdict
	else
		skip $name "chattr +$flag does not work here"
	fi
done

# A name as long as the system takes (255 bytes here) is a name; one byte
# longer is refused, and said to be too long.
begin name-limit
long=$(printf '%0255d' 0)
run "$long"
ended console.got "$status" 0 "Done d00d!"
holds "$long" new
run "${long}1"
ended console.got "$status" 3 "Cannot open the output file ${long}1: the name is too long"
[ ! -e "${long}1" ] || fail "a file of 256 bytes was made"
rm -f "$long"
leaves_nothing
verdict

# Another name of the map gets the new map too.
begin hard-link
printf 'earlier\r\n' >linked.em
ln linked.em other.em
inode=$(stat -c %i linked.em)
run linked.em
ended console.got "$status" 0 "Done d00d!"
holds linked.em new
holds other.em new
[ "$(stat -c %i linked.em)" = "$inode" ] || fail "the map is another file"
leaves_nothing
verdict

# A failed read on that road leaves the earlier map as it was.
if [ -r /proc/self/mem ]; then
	begin hard-link-read-error
	printf 'earlier\r\n' >linked.em
	"$talwick" /proc/self/mem linked.em >console.got 2>&1
	status=$?
	ended console.got "$status" 2 "Cannot read the input file /proc/self/mem: an input/output error"
	holds linked.em earlier
	holds other.em earlier
	leaves_nothing
	verdict
fi

# A descriptor's name whose file was deleted makes no file named after it.
begin deleted-descriptor
printf 'earlier\r\n' >victim
exec 7<>victim
rm victim
"$talwick" small.cfg /proc/self/fd/7 >console.got 2>&1
status=$?
ended console.got "$status" 0 "Done d00d!"
[ "$(cat /proc/self/fd/7)" = "$new" ] || fail "the open file does not hold the new map"
exec 7>&-
only_these . small.cfg console.got linked.em other.em ro.em attr.em
leaves_nothing
verdict

# 40 links are as many as the system follows: the chain stays, the map
# at its end changes; one more is refused.
begin forty-links
mkdir chain
printf 'earlier\r\n' >chain/map.em
previous=map.em
i=40
while [ $i -gt 0 ]; do
	ln -s $previous chain/l$i
	previous=l$i
	i=$((i - 1))
done
run chain/l1
ended console.got "$status" 0 "Done d00d!"
holds chain/map.em new
[ -L chain/l1 ] && [ -L chain/l40 ] || fail "the chain of links was broken"
[ "$(ls -A chain | wc -l)" = 41 ] || fail "chain/ holds: $(ls -A chain | grep -v '^l[0-9]')"
verdict
begin forty-one-links
printf 'earlier\r\n' >chain/map.em
ln -s l1 chain/l0
run chain/l0
ended console.got "$status" 3 "Cannot open the output file chain/l0"
holds chain/map.em earlier
[ "$(ls -A chain | wc -l)" = 42 ] || fail "chain/ holds: $(ls -A chain | grep -v '^l[0-9]')"
verdict

# A map whose path is a few bytes short of the longest the system takes
# still takes the main road: a new file, put in its place.
begin path-near-the-limit
limit=$(getconf PATH_MAX "$work" 2>/dev/null || echo 4096)
part=$(printf '%0200d' 0)
deep=$work
while [ $((${#deep} + 201)) -lt $((limit - 12)) ]; do
	deep=$deep/$part
done
deep=$deep/$(printf '%0*d' $((limit - 12 - ${#deep} - 1)) 0)
if mkdir -p "$deep" 2>/dev/null; then
	long=$deep/map.em
	printf 'earlier\r\n' >"$long"
	inode=$(stat -c %i "$long")
	run "$long"
	ended console.got "$status" 0 "Done d00d!"
	holds "$long" new
	[ "$(stat -c %i "$long")" != "$inode" ] || fail "the map of ${#long} bytes was written in place"
	only_these "$deep" map.em
	verdict
else
	skip $name "no directory of that depth here"
fi

# Access lists: the earlier map's stays, and a new map takes the
# directory's default.
if command -v setfacl >/dev/null && setfacl -m u:65534:rw linked.em 2>/dev/null; then
	begin access-list-kept
	setfacl -b linked.em
	rm other.em
	mkdir acl
	printf 'earlier\r\n' >acl/map.em
	chmod 600 acl/map.em
	setfacl -m u:65534:rw acl/map.em
	run acl/map.em
	ended console.got "$status" 0 "Done d00d!"
	holds acl/map.em new
	getfacl -cpn acl/map.em 2>/dev/null | grep -q '^user:65534:rw-' || fail "the access list was lost"
	[ "$(stat -c %A acl/map.em)" = "-rw-rw----" ] || fail "mode $(stat -c %A acl/map.em)"
	only_these acl map.em
	verdict

	begin default-access-list
	mkdir dacl
	setfacl -d -m u:65534:rw,g::r,o::- dacl
	(umask 077 && "$talwick" small.cfg dacl/map.em >console.got 2>&1)
	status=$?
	ended console.got "$status" 0 "Done d00d!"
	holds dacl/map.em new
	getfacl -cpn dacl/map.em 2>/dev/null | grep -q '^user:65534:rw-' ||
		fail "the directory's default access list was not taken"
	[ "$(stat -c %A dacl/map.em)" = "-rw-rw----" ] || fail "mode $(stat -c %A dacl/map.em)"
	verdict

	# An earlier map without a list keeps its own permissions there.
	begin no-access-list-kept
	setfacl -b dacl/map.em
	chmod 640 dacl/map.em
	run dacl/map.em
	ended console.got "$status" 0 "Done d00d!"
	holds dacl/map.em new
	getfacl -cpn dacl/map.em 2>/dev/null | grep -q '^user:65534' && fail "an access list was added"
	[ "$(stat -c %a dacl/map.em)" = 640 ] || fail "mode $(stat -c %a dacl/map.em)"
	only_these dacl map.em
	verdict
else
	skip access-lists "no setfacl, or no access lists on this file system"
fi

# A user's own extended attribute and the no-dump flag stay with the map.
mkdir marks
printf 'earlier\r\n' >marks/map.em
if command -v setfattr >/dev/null && setfattr -n user.origin -v gateway marks/map.em 2>/dev/null
then
	begin user-attribute-kept
	run marks/map.em
	ended console.got "$status" 0 "Done d00d!"
	holds marks/map.em new
	[ "$(getfattr --only-values -n user.origin marks/map.em 2>/dev/null)" = gateway ] ||
		fail "the attribute was lost"
	only_these marks map.em
	verdict
else
	skip user-attribute-kept "no setfattr (attr), or no user attributes on this file system"
fi
printf 'earlier\r\n' >marks/flag.em
if chattr +d marks/flag.em 2>/dev/null; then
	begin no-dump-flag-kept
	run marks/flag.em
	ended console.got "$status" 0 "Done d00d!"
	holds marks/flag.em new
	lsattr -d marks/flag.em 2>/dev/null | cut -d' ' -f1 | grep -q d || fail "the flag was lost"
	only_these marks map.em flag.em
	verdict
else
	skip no-dump-flag-kept "chattr +d does not work here"
fi

# An append-only directory keeps every name made in it: none is made.
mkdir append
printf 'earlier\r\n' >append/map.em
if chattr +a append 2>/dev/null; then
	begin append-only-directory
	TMPDIR=$work/staging
	export TMPDIR
	mkdir "$TMPDIR"
	run append/map.em
	ended console.got "$status" 0 "Done d00d!"
	holds append/map.em new
	run append/new.em
	ended console.got "$status" 0 "Done d00d!"
	holds append/new.em new
	only_these append map.em new.em
	only_these "$TMPDIR"
	verdict
	# Without nameless files the earlier map is staged in TMPDIR, and a
	# new map cannot be made.
	begin append-only-directory-named
	run append/map.em "$nameless_gone"
	ended console.got "$status" 0 "Done d00d!"
	holds append/map.em new
	run append/other.em "$nameless_gone"
	ended console.got "$status" 3 "Cannot open the output file append/other.em"
	only_these append map.em new.em
	only_these "$TMPDIR"
	unset TMPDIR
	verdict
else
	skip append-only-directory "chattr +a does not work here"
fi

"$make_config" 1000000 >huge.cfg
"$talwick" huge.cfg huge.want >/dev/null || exit 1

# Too little memory and /dev/zero are tried in stress.sh.

# Where no nameless file can be made (NFS, FAT), the unfinished file has a
# name from the start: every signal that ends the run takes it away, and
# the run ends by that signal. 35 is a real-time signal.
mkdir named
begin named-unfinished-file
printf 'earlier\r\n' >named/map.em
chmod 640 named/map.em
# Where strace runs, it shows that the file was made with a name.
tracer=
strace -o /dev/null true 2>/dev/null && tracer="strace -f -o trace.got -e trace=openat"
$tracer $nameless_gone "$talwick" small.cfg named/map.em >console.got 2>&1
status=$?
ended console.got "$status" 0 "Done d00d!"
holds named/map.em new
[ "$(stat -c %a named/map.em)" = 640 ] || fail "mode $(stat -c %a named/map.em)"
[ -z "$tracer" ] || grep -q 'O_CREAT|O_EXCL' trace.got || fail "no named file was made"
rm -f trace.got
only_these named map.em
verdict
default=
env --default-signal=INT true 2>/dev/null && default="env --default-signal=INT"
ended_by=0
for signal in HUP INT QUIT USR1 USR2 ALRM TERM VTALRM PROF XCPU 35; do
	begin signal-$signal
	for delay in 0.05 0.1 0.2; do
		printf 'earlier\r\n' >named/map.em
		(ulimit -c 0 && exec $default $nameless_gone "$talwick" huge.cfg named/map.em >/dev/null) &
		sleep $delay
		case $signal in
		[0-9]*) kill -$signal $! 2>/dev/null ;;
		*) kill -s $signal $! 2>/dev/null ;;
		esac
		wait $!
		status=$?
		if cmp -s named/map.em huge.want; then
			[ $status = 0 ] || [ $status -gt 128 ] || fail "exit status $status"
		else
			holds named/map.em earlier
			[ $status -gt 128 ] || fail "exit status $status, yet the earlier map stayed"
			ended_by=$((ended_by + 1))
		fi
		only_these named map.em
		rm -f named/.map.em.*
	done
	verdict
done
begin signals-came-in-time
[ $ended_by -gt 0 ] || fail "no signal came before the end of its run"
echo "signals with named files: $ended_by of 33 runs ended by the signal"
verdict

# A signal that comes while the signals are held, as the named file is
# made, waits until its handler is there, and then takes the name away;
# a signal the caller ignores (as nohup ignores a hang-up) stays ignored,
# and the run goes on to its end. strace holds the run 1 s in the hold,
# or in its first read of the configuration, while the signal comes.
if strace -o /dev/null true 2>/dev/null; then
	# held CALL SIGNAL [RUNNER]: runs on named/map.em, delaying the first
	# CALL, and sends SIGNAL 0.5 s into it.
	held()
	{
		printf 'earlier\r\n' >named/map.em
		only=
		[ "$1" = read ] && only="-P $work/small.cfg"
		$3 strace -f -o /dev/null $only -e trace="$1" -e inject="$1:delay_exit=1000000:when=1" \
			$nameless_gone "$talwick" "$work/small.cfg" named/map.em >console.got 2>&1 &
		tracer=$!
		sleep 0.5
		kill -s "$2" "$(pgrep -P $tracer)"
		wait $tracer
		status=$?
	}
	begin signal-during-the-hold
	held rt_sigprocmask TERM
	[ $status -gt 128 ] || fail "exit status $status, not the signal's"
	holds named/map.em earlier
	only_these named map.em
	verdict
	if env --ignore-signal=HUP true 2>/dev/null; then
		begin ignored-hang-up
		held read HUP "env --ignore-signal=HUP"
		ended console.got "$status" 0 "Done d00d!"
		holds named/map.em new
		only_these named map.em
		verdict
	else
		skip ignored-hang-up "env cannot ignore a signal here"
	fi
else
	skip signal-during-the-hold "strace cannot trace here"
fi

# Two runs at once on a map only its own file can hold: the lock keeps it
# one run's whole map.
"$make_config" 60000 >sixty.cfg
"$make_config" 30000 >thirty.cfg
"$talwick" sixty.cfg sixty.want >/dev/null || exit 1
"$talwick" thirty.cfg thirty.want >/dev/null || exit 1
begin staged-runs-at-once
mkdir both
printf 'earlier\r\n' >both/map.em
ln both/map.em both/other.em
trial=0
while [ $trial -lt 20 ]; do
	"$talwick" sixty.cfg both/map.em >/dev/null &
	first=$!
	"$talwick" thirty.cfg both/map.em >/dev/null
	second=$?
	wait $first
	[ $? = 0 ] && [ $second = 0 ] || fail "a run failed"
	cmp -s both/map.em sixty.want || cmp -s both/map.em thirty.want ||
		fail "trial $trial: the map is neither run's whole map"
	trial=$((trial + 1))
done
only_these both map.em other.em
verdict

# Another program's record lock (fcntl) on a map only its own file can
# hold is waited for, as the lock of another run is: what that program
# writes under its lock comes before the new map, never over it.
if command -v python3 >/dev/null; then
	begin record-lock-waited-for
	printf 'earlier\r\n' >both/map.em
	python3 -c '
import fcntl, os, sys, time
with open(sys.argv[1], "r+b") as f:
    fcntl.lockf(f, fcntl.LOCK_EX)
    open(sys.argv[2], "w").close()
    time.sleep(1.5)
    f.write(b"HOLDER WROTE THIS\r\n")
    f.flush()
    os.fsync(f.fileno())
' both/map.em locked.flag &
	holder=$!
	while [ ! -e locked.flag ]; do sleep 0.05; done
	run both/map.em
	wait $holder
	ended console.got "$status" 0 "Done d00d!"
	holds both/map.em new
	holds both/other.em new
	rm -f locked.flag
	verdict
else
	skip record-lock-waited-for "no python3 to hold a record lock"
fi

# Killed mid-run, on the main road and on the staged one: never a file of
# the run left behind.
mkdir killed
TMPDIR=$work/staging
export TMPDIR
for road in replace staged; do
	begin killed-$road
	killed=0
	for delay in 0.02 0.05 0.1 0.2; do
		printf 'earlier\r\n' >killed/map.em
		[ $road = staged ] && ln -f killed/map.em killed/other.em
		"$talwick" huge.cfg killed/map.em >/dev/null &
		sleep $delay
		kill -s KILL $! 2>/dev/null
		wait $! 2>/dev/null
		[ $? = 137 ] && killed=$((killed + 1))
		if [ $road = replace ]; then
			cmp -s killed/map.em huge.want || holds killed/map.em earlier
			# Between the link of the whole new map under its hidden
			# name and the rename, a kill leaves that file: only there,
			# and only whole.
			for left in killed/.map.em.??????; do
				[ -f "$left" ] && cmp -s "$left" huge.want || continue
				echo "killed between the link and the rename: $left holds the whole new map"
				rm -f "$left"
			done
			only_these killed map.em
		else
			only_these killed map.em other.em
		fi
		only_these "$TMPDIR"
	done
	[ $killed -gt 0 ] || fail "no run was killed before its end"
	echo "kill -9 on the $road road: $killed of 4 runs killed mid-run"
	verdict
done
unset TMPDIR

if [ -z "$root" ]; then
	skip mounts-and-users "not root"
	summary "posix roads"
	exit
fi

# No inode left: the new map cannot be made beside the earlier one, which
# takes it in place, staged in TMPDIR; a missing map is refused.
mkdir full
if mount -t tmpfs -o size=1m,nr_inodes=8 talwick-test "$work/full" 2>/dev/null; then
	mounted="$work/full $mounted"
	begin no-inode-left
	printf 'earlier\r\n' >full/map.em
	i=0
	while (: >full/f$i) 2>/dev/null; do
		i=$((i + 1))
	done
	TMPDIR=$work/staging
	export TMPDIR
	mkdir -p "$TMPDIR"
	run full/map.em
	ended console.got "$status" 0 "Done d00d!"
	holds full/map.em new
	[ "$(ls -A full | grep -vc '^f[0-9]')" = 1 ] || fail "full/ holds: $(ls -A full | grep -v '^f[0-9]')"
	only_these "$TMPDIR"
	verdict
	begin no-inode-for-a-new-map
	run full/new.em
	ended console.got "$status" 3 "Cannot open the output file full/new.em: the disk is full"
	[ ! -e full/new.em ] || fail "full/new.em was made"
	only_these "$TMPDIR"
	unset TMPDIR
	verdict
else
	skip no-inode-left "cannot mount a tmpfs here"
fi

# A disk with room for the new map once but not twice: the staged copy
# cannot reserve its room, and the earlier map keeps every byte and its
# length, though ext4 keeps what a failed reservation took.
if command -v mkfs.ext4 >/dev/null && truncate -s 8M ext4.img &&
	mkfs.ext4 -q -F ext4.img 2>/dev/null && mkdir disk &&
	mount -o loop ext4.img "$work/disk" 2>/dev/null; then
	mounted="$work/disk $mounted"
	begin staged-disk-full
	"$make_config" 100000 >big.cfg
	printf 'earlier\r\n' >disk/map.em
	ln disk/map.em disk/link.em
	"$talwick" "$work/big.cfg" disk/map.em >console.got 2>&1
	status=$?
	ended console.got "$status" 3 "Cannot write the output file disk/map.em: the disk is full"
	holds disk/map.em earlier
	[ "$(wc -c <disk/map.em)" = 9 ] || fail "the earlier map is $(wc -c <disk/map.em) bytes long"
	only_these disk link.em lost+found map.em
	verdict
else
	skip staged-disk-full "cannot make and mount an ext4 image here"
fi

# Root's run keeps the earlier map's owner and group, and its mode.
begin root-keeps-the-owner
mkdir owned
printf 'earlier\r\n' >owned/map.em
chown 4242:4243 owned/map.em
chmod 640 owned/map.em
run owned/map.em
ended console.got "$status" 0 "Done d00d!"
holds owned/map.em new
[ "$(stat -c %u:%g:%a owned/map.em)" = 4242:4243:640 ] ||
	fail "the map is now $(stat -c %u:%g:%a owned/map.em)"
only_these owned map.em
verdict

# The configuration and the map on two file systems, where both files have
# the same inode number: they are two files, and the map is written.
mkdir one two
if mount -t tmpfs talwick-one "$work/one" 2>/dev/null &&
	mount -t tmpfs talwick-two "$work/two" 2>/dev/null; then
	mounted="$work/one $work/two $mounted"
	cp small.cfg one/small.cfg
	printf 'earlier\r\n' >two/map.em
	if [ "$(stat -c %i one/small.cfg)" = "$(stat -c %i two/map.em)" ]; then
		begin same-inode-other-device
		"$talwick" one/small.cfg two/map.em >console.got 2>&1
		status=$?
		ended console.got "$status" 0 "Done d00d!"
		holds two/map.em new
		verdict
	else
		skip same-inode-other-device "the two files got inodes $(stat -c %i one/small.cfg two/map.em)"
	fi
else
	skip same-inode-other-device "cannot mount two tmpfs here"
fi

# A file bound over the map: the map's own file takes the new map.
printf 'earlier\r\n' >bound.em
printf 'source\r\n' >source.em
if mount --bind "$work/source.em" "$work/bound.em" 2>/dev/null; then
	mounted="$work/bound.em $mounted"
	begin bind-mounted-map
	run bound.em
	ended console.got "$status" 0 "Done d00d!"
	holds bound.em new
	holds source.em new
	leaves_nothing
	verdict
else
	skip bind-mounted-map "mount --bind does not work here"
fi

# Another user's map: as that user's file it stays, in the user's own
# directory and in a sticky one. That user may not reach the build's folder
# (a clone in a folder of mktemp's), so the runs from here on take a copy.
cp "$talwick" talwick.copy && talwick=$work/talwick.copy
if $nobody "$talwick" --version >/dev/null 2>&1; then
	for where in own sticky; do
		begin another-users-map-$where
		mkdir $where
		if [ $where = own ]; then chown 65534:65534 $where; else chmod 1777 $where; fi
		printf 'earlier\r\n' >$where/map.em
		chown 4242:4242 $where/map.em
		chmod 666 $where/map.em
		run $where/map.em "$nobody"
		ended console.got "$status" 0 "Done d00d!"
		holds $where/map.em new
		[ "$(stat -c %u:%g $where/map.em)" = 4242:4242 ] ||
			fail "the owner is now $(stat -c %u:%g $where/map.em)"
		only_these $where map.em
		verdict
	done

	# The user's own map whose group the user is not in keeps its group.
	begin foreign-group
	printf 'earlier\r\n' >own/group.em
	chown 65534:4242 own/group.em
	chmod 664 own/group.em
	run own/group.em "$nobody"
	ended console.got "$status" 0 "Done d00d!"
	holds own/group.em new
	[ "$(stat -c %u:%g own/group.em)" = 65534:4242 ] ||
		fail "the owner is now $(stat -c %u:%g own/group.em)"
	only_these own map.em group.em
	verdict

	# Another user's map this user may not write is read-only to the user,
	# even in the user's own directory.
	begin not-writable-by-this-user
	printf 'earlier\r\n' >own/theirs.em
	chmod 644 own/theirs.em
	run own/theirs.em "$nobody"
	ended console.got "$status" 3 "Cannot open the output file own/theirs.em: it is read-only"
	holds own/theirs.em earlier
	only_these own map.em group.em theirs.em
	verdict

	# A new map where this user may make no file: said to be not allowed.
	begin directory-not-allowed
	mkdir closed
	run closed/new.em "$nobody"
	ended console.got "$status" 3 "Cannot open the output file closed/new.em: not allowed"
	only_these closed
	verdict

	# A directory its user may write but not read is still flushed.
	begin unreadable-directory
	mkdir blind
	printf 'earlier\r\n' >blind/map.em
	chown -R 65534:65534 blind
	chmod 300 blind
	run blind/map.em "$nobody"
	ended console.got "$status" 0 "Done d00d!"
	holds blind/map.em new
	chmod 700 blind
	only_these blind map.em
	verdict
else
	skip another-users-map "setpriv cannot run as nobody here"
fi

# A map that shares its blocks with a copy made by reflink (XFS), and has a
# second name: writing it in place needs new blocks for the shared ones. With
# too little room for them, the run fails before a byte of it changes. The
# user may make no file beside it, so the new map is staged in TMPDIR.
if command -v mkfs.xfs >/dev/null && $nobody "$talwick" --version >/dev/null 2>&1 &&
	truncate -s 320m xfs.img && mkfs.xfs -q -m reflink=1 xfs.img 2>/dev/null && mkdir xfs &&
	mount -o loop xfs.img "$work/xfs" 2>/dev/null; then
	mounted="$work/xfs $mounted"
	begin reflinked-map-disk-full
	"$make_config" 30000 >reflink.cfg
	sed 's/FidoNet/FodoNet/' reflink.cfg >other.cfg
	mkdir xfs/maps
	"$talwick" reflink.cfg xfs/maps/map.em >/dev/null
	chmod 666 xfs/maps/map.em
	ln xfs/maps/map.em xfs/maps/link.em
	cp xfs/maps/map.em reflink.want
	if cp --reflink=always xfs/maps/map.em xfs/copy.em 2>/dev/null; then
		avail=$(df --output=avail -B1 "$work/xfs" | tail -n 1)
		fallocate -l $((avail - 160 * 1024)) xfs/filler
		TMPDIR=$work/staging
		export TMPDIR
		mkdir -p "$TMPDIR"
		chmod 777 "$TMPDIR"
		$nobody "$talwick" "$work/other.cfg" xfs/maps/map.em >console.got 2>&1
		status=$?
		ended console.got "$status" 3 "Cannot write the output file xfs/maps/map.em: the disk is full"
		cmp -s xfs/maps/map.em reflink.want || fail "the map changed"
		cmp -s xfs/maps/link.em reflink.want || fail "the map's other name changed"
		cmp -s xfs/copy.em reflink.want || fail "the copy changed"
		only_these "$TMPDIR"
		only_these xfs/maps link.em map.em
		unset TMPDIR
	else
		fail "cp --reflink does not work on a reflink XFS image"
	fi
	verdict
else
	skip reflinked-map-disk-full "no mkfs.xfs, no XFS image with reflinks, or no setpriv"
fi

summary "posix roads"
