# Sourced by the test scripts: a working directory of their own, removed at
# the end, and the count of their cases. A case sets `name` and `ok=yes`,
# calls `fail WHY` for each fault it finds and `verdict` at its end;
# `ended STATUS LINE` checks how the run that left `status` and console.got
# ended, `leaves_nothing` that it left no temporary file; `summary WHAT` prints the closing line and is the script's status.

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

passed=0
failed=0

fail()
{
	echo "FAIL $name: $*"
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
	[ "$status" = "$1" ] || fail "exit status $status, expected $1"
	last=$(tail -n 1 console.got | tr -d '\r')
	[ "$last" = "$2" ] || fail "the last line is \"$last\", not \"$2\""
}

summary()
{
	echo "$1: $passed passed, $failed failed"
	[ "$failed" = 0 ]
}
