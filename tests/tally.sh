# Sourced by the test scripts: a working directory of their own, removed at
# the end, and the count of their cases.
#
#   begin NAME                 starts a case
#   fail WHY                   notes a fault of the case; it goes on
#   ended CONSOLE GOT WANT LINE  the run exited with WANT (it gave GOT) and
#                              the file CONSOLE ends in the line LINE
#   leaves_nothing             the run left no temporary file here
#   verdict                    ends the case and counts it
#   summary WHAT               prints the closing line; the script's status

# A case that mounts adds the mount point to `mounted`, and one that marks
# files immutable or append-only marks them inside $work: both are undone
# before the working directory goes.
work=$(mktemp -d) || exit 1
mounted=
cleanup()
{
	for point in $mounted; do
		umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null
	done
	chattr -R -ia "$work" 2>/dev/null
	rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM
cd "$work" || exit 1

passed=0
failed=0

begin()
{
	name=$1
	ok=yes
}

fail()
{
	printf 'FAIL %s: %s\n' "$name" "$*"
	ok=
}

verdict()
{
	if [ -n "$ok" ]; then
		passed=$((passed + 1))
	else
		failed=$((failed + 1))
	fi
}

# A run, failed or not, leaves no file of its own (a hidden temporary
# file) in the working directory; any that it left goes.
leaves_nothing()
{
	left=$(ls -A | grep '^\.')
	[ -z "$left" ] || fail "left behind: $left"
	rm -f .[!.]*
}

# Carriage returns aside, as DOS ends its console lines in them.
ended()
{
	if [ $# != 4 ]; then
		fail "ended takes CONSOLE GOT WANT LINE, not: $*"
		return
	fi
	[ "$2" = "$3" ] || fail "exit status $2, expected $3"
	last=$(tail -n 1 "$1" | tr -d '\r')
	[ "$last" = "$4" ] || fail "the last line is \"$last\", not \"$4\""
}

summary()
{
	echo "$1: $passed passed, $failed failed"
	[ "$failed" = 0 ]
}
