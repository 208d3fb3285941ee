#!/bin/sh
# The node map is replaced whole or not at all: with the console closed
# early, with a signal part way, with two runs at once, and with the system
# calls that put it in place failing or refusing, down to the copy into the
# map's own file and the file that then keeps the new map.
#
# usage: replace.sh TALWICK MAKE_CONFIG

talwick=$1
make_config=$2

. "$(dirname "$0")/tally.sh"

"$make_config" 200000 >big.cfg
"$talwick" big.cfg big.want >/dev/null || exit 1
printf 'earlier\r\n' >earlier.want

# The console is closed after its first line: the map is still made whole.
begin console-closed-early
{
	"$talwick" big.cfg piped.em
	echo $? >status
} | head -n 1 >/dev/null
[ "$(cat status)" = 0 ] || fail "exit status $(cat status)"
cmp -s piped.em big.want || fail "the node map is not the whole map"
leaves_nothing
verdict

# A signal at any moment leaves the earlier map or the whole new one. The
# shell starts background runs with SIGINT ignored; env gives it back.
"$make_config" 1000000 >huge.cfg
"$talwick" huge.cfg huge.want >/dev/null || exit 1
default=
env --default-signal=INT true 2>/dev/null && default="env --default-signal=INT"
interrupted=0
for signal in TERM INT HUP; do
	for delay in 0 0.01 0.02 0.04 0.06 0.08 0.1 0.15 0.2; do
		begin "$signal-after-$delay"
		cp earlier.want signal.em
		$default "$talwick" huge.cfg signal.em >/dev/null &
		sleep "$delay"
		kill -s "$signal" $! 2>/dev/null
		wait $!
		status=$?
		if cmp -s signal.em earlier.want; then
			[ "$status" -gt 128 ] || fail "exit status $status, yet the earlier map stayed"
			interrupted=$((interrupted + 1))
		elif cmp -s signal.em huge.want; then
			# Once the new map has the name, the run ends as a success.
			[ "$status" = 0 ] || fail "exit status $status with the new map in place"
		else
			fail "the node map is neither the earlier one nor the new one"
		fi
		leaves_nothing
		verdict
	done
done
# SIGINT once the new map has its name: the console goes to a pipe that
# nobody reads yet, and its last write, after the rename, waits there when
# the signal comes. The run then ends as a success.
"$make_config" 1500 >late.cfg
"$talwick" late.cfg late.want >/dev/null || exit 1
begin sigint-after-the-rename
cp earlier.want late.em
rm -f console.fifo
mkfifo console.fifo
$default "$talwick" late.cfg late.em >console.fifo &
run=$!
exec 3<console.fifo
tries=0
while ! cmp -s late.em late.want && [ $tries -lt 200 ]; do
	sleep 0.05
	tries=$((tries + 1))
done
cmp -s late.em late.want || fail "the new map did not take the name"
kill -INT $run
sleep 0.5
tail -n 1 <&3 >console.got
exec 3<&-
wait $run
status=$?
ended console.got "$status" 0 'Done d00d!'
leaves_nothing
verdict

begin some-runs-interrupted
[ "$interrupted" -gt 0 ] || fail "no signal came before the end of its run"
echo "signals: $interrupted of 27 runs ended by the signal"
verdict

# Two runs at once on one map: it always holds one run's whole map.
"$make_config" 60000 >sixty.cfg
"$make_config" 30000 >thirty.cfg
"$talwick" sixty.cfg sixty.want >/dev/null || exit 1
"$talwick" thirty.cfg thirty.want >/dev/null || exit 1
begin two-runs-at-once
trial=0
while [ $trial -lt 30 ]; do
	"$talwick" sixty.cfg both.em >/dev/null &
	first=$!
	"$talwick" thirty.cfg both.em >/dev/null
	second=$?
	wait $first
	[ $? = 0 ] && [ $second = 0 ] || fail "a run failed"
	cmp -s both.em sixty.want || cmp -s both.em thirty.want ||
		fail "trial $trial: the map is neither run's whole map"
	trial=$((trial + 1))
done
leaves_nothing
verdict

# Where no new file can be made beside the map but the map itself may be
# written, it is written in place. Root may write anywhere: the run is made
# as nobody, where that can be done.
printf 'mapstylelocal @beta\r\nsite alpha 2:280/10\r\n' >small.cfg
nobody="setpriv --reuid=65534 --regid=65534 --clear-groups"
chmod 755 "$work"
# That user may not reach the build's folder (a clone in a folder of
# mktemp's): a copy here is run.
cp "$talwick" talwick.copy
if [ "$(id -u)" = 0 ] && $nobody ./talwick.copy --version >/dev/null 2>&1; then
	begin directory-not-writable
	mkdir locked
	cp small.cfg locked/small.cfg
	printf 'earlier\r\n' >locked/map.em
	chmod 666 locked/map.em
	$nobody ./talwick.copy locked/small.cfg locked/map.em >/dev/null
	status=$?
	[ "$status" = 0 ] || fail "exit status $status"
	[ "$(cat locked/map.em)" = "$(printf '10=alpha.beta\r')" ] || fail "the map was not written"
	[ "$(ls -A locked)" = "$(printf 'map.em\nsmall.cfg')" ] || fail "left: $(ls -A locked)"
	verdict
else
	echo "not root, or no setpriv: the unwritable directory is not tried"
fi

# The calls that put the map in place fail: the earlier map stays.
if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
	# LeakSanitizer cannot work under a tracer.
	export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
	# "/rename" stands for every call of that family.
	for fault in "fsync write" "/rename replace"; do
		call=${fault% *}
		begin "${call#/}-fails"
		cp earlier.want fault.em
		strace -f -o /dev/null -e trace="$call" -e inject="$call:error=EIO:when=1" \
			"$talwick" small.cfg fault.em >console.got
		status=$?
		ended console.got "$status" 3 "Cannot ${fault#* } the output file fault.em: an input/output error"
		cmp -s fault.em earlier.want || fail "the earlier map changed"
		leaves_nothing
		verdict
	done

	# Each failure names its cause, as the system gave it, in the
	# program's own words: CALL ERROR [PATH] then what the run ends with.
	while IFS='|' read -r call error path want; do
		if [ "$call" = write ] && [ "${TALWICK_SANITIZED:-0}" = 1 ]; then
			echo "skipped cause-$call-$error: the sanitizers write first"
			continue
		fi
		begin "cause-$call-$error"
		cp earlier.want fault.em
		only=
		[ -z "$path" ] || only="-P $path"
		strace -f -o /dev/null $only -e trace="$call" -e inject="$call:error=$error:when=1" \
			"$talwick" small.cfg fault.em >console.got 2>&1
		status=$?
		case $want in
		*"input file"*) ended console.got "$status" 2 "$want" ;;
		*) ended console.got "$status" 3 "$want" ;;
		esac
		cmp -s fault.em earlier.want || fail "the earlier map changed"
		leaves_nothing
		verdict
	done <<-EOF
	write|ENOSPC||Cannot write the output file fault.em: the disk is full
	write|EDQUOT||Cannot write the output file fault.em: the disk quota is used up
	write|EIO||Cannot write the output file fault.em: an input/output error
	write|EFBIG||Cannot write the output file fault.em: the file is too large
	fsync|EDQUOT||Cannot write the output file fault.em: the disk quota is used up
	fsync|EINVAL||Cannot write the output file fault.em
	fsync|EROFS||Cannot write the output file fault.em: not allowed
	openat|EMFILE|small.cfg|Cannot open the input file small.cfg: too many files are open
	openat|EACCES|small.cfg|Cannot open the input file small.cfg: not allowed
	openat|ENAMETOOLONG|small.cfg|Cannot open the input file small.cfg: the name is too long
	read|EIO|small.cfg|Cannot read the input file small.cfg: an input/output error
	openat|EMFILE|.|Cannot open the output file fault.em: too many files are open
	/rename|EACCES||Cannot replace the output file fault.em: not allowed
	EOF

	# The directory is not flushed after the rename: the run fails, as a
	# power cut may still bring the earlier map back, though the new map
	# holds the name.
	begin directory-flush-fails
	cp earlier.want fault.em
	strace -f -o /dev/null -e trace=fsync -e inject=fsync:error=EIO:when=2 \
		"$talwick" small.cfg fault.em >console.got
	status=$?
	ended console.got "$status" 3 "Cannot write the output file fault.em: an input/output error"
	[ "$(cat fault.em)" = "$(printf '10=alpha.beta\r')" ] || fail "not the new map"
	leaves_nothing
	verdict

	# SIGINT as the new map takes the name, or after it (the directory's
	# flush): the run ends as a success, with the new map. Before, at the
	# flush of the new map, the signal ends it with the earlier map and no
	# file of its own. A missing map takes its name by linkat.
	for row in "fsync 1 earlier.want earlier" "/rename 1 earlier.want new" \
		"fsync 2 earlier.want new" "linkat 1 - new"; do
		set -- $row
		begin "sigint-at-${1#/}-$2-$3"
		rm -f fault.em
		[ "$3" = - ] || cp "$3" fault.em
		strace -f -o /dev/null -e trace="$1" -e inject="$1:signal=INT:when=$2" \
			"$talwick" small.cfg fault.em >console.got
		status=$?
		if [ "$4" = earlier ]; then
			[ "$status" = 130 ] || fail "exit status $status, not SIGINT's"
			cmp -s fault.em earlier.want || fail "the earlier map changed"
		else
			ended console.got "$status" 0 "Done d00d!"
			[ "$(cat fault.em)" = "$(printf '10=alpha.beta\r')" ] || fail "not the new map"
		fi
		leaves_nothing
		verdict
	done

	# A name the system will not replace (a map bound over, another's
	# file in a sticky directory, another device) is written in place.
	for error in EBUSY EPERM EXDEV; do
		begin "rename-refused-$error"
		cp earlier.want fault.em
		strace -f -o /dev/null -e trace=/rename -e inject=/rename:error=$error \
			"$talwick" small.cfg fault.em >console.got
		status=$?
		ended console.got "$status" 0 "Done d00d!"
		[ "$(cat fault.em)" = "$(printf '10=alpha.beta\r')" ] || fail "the map was not written"
		leaves_nothing
		verdict
	done

	# Refused, the new file is made nameless again for the copy; where that
	# fails, its name stays while the run waits for the lock, and a signal
	# there still takes it away.
	begin rename-refused-name-stays
	cp earlier.want fault.em
	# The lock is held until the run has been stopped, and the signal comes
	# once the kernel lists the run as waiting for that lock.
	rm -f released
	flock fault.em sh -c 'while [ ! -e released ]; do sleep 0.05; done' &
	holder=$!
	strace -f -o /dev/null -e trace=/rename,unlinkat -e inject=/rename:error=EXDEV \
		-e inject=unlinkat:error=EPERM:when=1 "$talwick" small.cfg fault.em >console.got &
	tracer=$!
	inode=$(stat -c %i fault.em)
	tries=0
	until grep -Eq "^[0-9]+: -> FLOCK .* [0-9a-f]+:[0-9a-f]+:$inode " /proc/locks; do
		tries=$((tries + 1))
		[ $tries -le 600 ] || { fail "the run never waited for the lock"; break; }
		sleep 0.05
	done
	pkill -TERM -P $tracer
	wait $tracer
	status=$?
	touch released
	wait $holder
	rm -f released
	[ $status -gt 128 ] || fail "exit status $status, not the signal's"
	cmp -s fault.em earlier.want || fail "the earlier map changed"
	leaves_nothing
	verdict

	# A map's name that cannot be looked at is never taken for another
	# file: here it is a second name of the configuration.
	begin map-name-cannot-be-looked-at
	cp small.cfg linked.cfg
	ln linked.cfg linked.em
	strace -f -o /dev/null -P linked.em -e trace=newfstatat,stat,statx \
		-e inject=newfstatat,stat,statx:error=EIO "$talwick" linked.cfg linked.em >console.got 2>/dev/null
	status=$?
	ended console.got "$status" 3 "Cannot open the output file linked.em: an input/output error"
	cmp -s linked.cfg small.cfg || fail "the configuration changed"
	leaves_nothing
	verdict

	# When the name seems free but is a second name of the configuration,
	# the new map takes the name and the configuration stays as it was.
	begin map-name-seems-free
	strace -f -o /dev/null -P linked.em -e trace=newfstatat,stat,statx \
		-e inject=newfstatat,stat,statx:error=ENOENT "$talwick" linked.cfg linked.em >/dev/null 2>&1
	cmp -s linked.cfg small.cfg || fail "the configuration changed"
	leaves_nothing
	verdict

	# The copy into a map only its own file can hold fails at its end: the
	# new map is kept under a name that is said, or, where no name can be
	# made for it either, the write is said to have failed.
	begin copy-fails-map-kept
	cp earlier.want fault.em
	ln -f fault.em fault-link.em
	strace -f -o /dev/null -e trace=ftruncate -e inject=ftruncate:error=EIO \
		"$talwick" small.cfg fault.em >console.got
	status=$?
	kept=$(tail -n 1 console.got | sed -n 's/.*: the new map is kept in //p')
	ended console.got "$status" 3 "Cannot write the output file fault.em: the new map is kept in $kept"
	[ -n "$kept" ] && [ "$(cat "$kept")" = "$(printf '10=alpha.beta\r')" ] ||
		fail "\"$kept\" does not hold the new map"
	rm -f "$kept"
	leaves_nothing
	verdict
	# A close that fails once the copy is whole and flushed loses nothing:
	# the run is done, and no file is kept.
	begin close-fails-after-the-copy
	cp earlier.want fault.em
	ln -f fault.em fault-link.em
	strace -f -o /dev/null -P fault.em -e trace=close -e inject=close:error=EIO \
		"$talwick" small.cfg fault.em >console.got
	status=$?
	ended console.got "$status" 0 "Done d00d!"
	[ "$(cat fault-link.em)" = "$(printf '10=alpha.beta\r')" ] || fail "not the new map"
	leaves_nothing
	verdict
	begin copy-fails-nothing-kept
	strace -f -o /dev/null -e trace=ftruncate,linkat -e inject=ftruncate,linkat:error=EIO \
		"$talwick" small.cfg fault.em >console.got
	status=$?
	ended console.got "$status" 3 "Cannot write the output file fault.em: an input/output error"
	rm -f fault-link.em
	leaves_nothing
	verdict

	# The configuration is looked at once, when it is opened: a fault
	# there is the input's, and the map is not touched.
	begin input-looked-at-once
	strace -f -o trace.got -P small.cfg -e trace=%stat,%fstat "$talwick" small.cfg fault.em \
		>/dev/null 2>&1
	looks=$(grep -c 'stat' trace.got)
	[ "$looks" = 1 ] || fail "the configuration was looked at $looks times"
	cp earlier.want fault.em
	strace -f -o /dev/null -P small.cfg -e trace=%stat,%fstat -e inject=%stat,%fstat:error=EIO \
		"$talwick" small.cfg fault.em >console.got 2>/dev/null
	status=$?
	ended console.got "$status" 2 "Cannot open the input file small.cfg: an input/output error"
	cmp -s fault.em earlier.want || fail "the earlier map changed"
	# What a failed look left is nothing to read; only memcheck sees it
	# every time, where the garbage says a directory only now and then.
	if [ "${TALWICK_SANITIZED:-0}" != 1 ] && command -v valgrind >/dev/null; then
		strace -f -o /dev/null -P small.cfg -e trace=%stat,%fstat \
			-e inject=%stat,%fstat:error=EIO valgrind -q --log-file=memcheck.got \
			--error-exitcode=9 "$talwick" small.cfg fault.em >console.got 2>/dev/null
		status=$?
		ended console.got "$status" 2 "Cannot open the input file small.cfg: an input/output error"
		[ -s memcheck.got ] && fail "memcheck: $(head -n 1 memcheck.got)"
		rm -f memcheck.got
	fi
	rm -f trace.got
	leaves_nothing
	verdict
else
	echo "strace cannot trace here: the system call failures are not tried"
fi

summary replace
