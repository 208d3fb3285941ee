# Sourced by the test scripts: a working directory of their own, removed at
# the end, and the count of their cases. A case sets `name` and `ok=yes`,
# calls `fail WHY` for each fault it finds and `verdict` at its end;
# `summary WHAT` prints the closing line and is the script's status.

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

summary()
{
	echo "$1: $passed passed, $failed failed"
	[ "$failed" = 0 ]
}
