#!/bin/sh
# The conversion's own cases on DOS or Windows: the configurations of
# make_cases.cpp (the unit tables' cases as files, and COUNT made at random
# from SEED) converted by the build of that platform and by the host's, all
# in one DOSBox session or one wine console: the node map, the console (its
# lines in CR LF there) and the status are the host's, byte for byte. A
# difference shows both sides as bytes.
#
# usage: cases.sh dos|windows PROGRAM HOST_TALWICK MAKE_CASES COUNT SEED [RUNNER]
# RUNNER runs a DOS program (tests/dosbox_run.sh) or a Windows one (wine).

kind=$1
program=$2
host=$3
make_cases=$4
count=$5
seed=$6
runner=$7

. "$(dirname "$0")/tally.sh"

"$make_cases" . "$count" "$seed" || {
	echo "make_cases failed"
	exit 1
}
cases=$(ls *.cfg | sed 's/\.cfg$//')

# What the host makes of each: CASE.hem, CASE.hout (in CR LF), CASE.hst.
for case in $cases; do
	"$host" "$case.cfg" "$case.hem" >"$case.hlf"
	echo $? >"$case.hst"
	LC_ALL=C sed 's/$/\r/' "$case.hlf" >"$case.hout"
done

# The other platform's: CASE.em, CASE.out and CASE.st, all in one start.
case $kind in
dos)
	for case in $cases; do
		printf 'D:\\TALWICK %s.cfg %s.em > %s.OUT\r\ncall E:\\STATUS.BAT %s.ST\r\n' \
			"$case" "$case" "$case" "$case"
	done >cases.bat
	DOSBOX_BEFORE='call CASES.BAT' sh "$runner" "$program" --version >/dev/null
	;;
windows)
	cp "$program" talwick.exe
	for case in $cases; do
		printf 'talwick.exe %s.cfg %s.em > %s.out\r\n>%s.st echo %%ERRORLEVEL%%\r\n' \
			"$case" "$case" "$case" "$case"
	done >cases.bat
	$runner cmd /c cases.bat >/dev/null 2>&1
	;;
*)
	echo "usage: cases.sh dos|windows PROGRAM HOST_TALWICK MAKE_CASES COUNT SEED [RUNNER]"
	exit 1
	;;
esac

# A file as bytes, or that there is none.
bytes()
{
	if [ -f "$1" ]; then
		od -A d -c "$1" | head -n 40
	else
		echo "(no file)"
	fi
}

# Both files alike, or both missing.
alike()
{
	if [ -f "$1" ] || [ -f "$2" ]; then
		cmp -s "$1" "$2" 2>/dev/null
	fi
}

differs()
{
	fail "$1 differs from the host's; the host's, then this build's:"
	bytes "$2"
	bytes "$3"
}

for case in $cases; do
	begin "$case"
	[ -f "$case.st" ] || fail "did not run"
	got=$(tr -d ' \r\n' <"$case.st" 2>/dev/null)
	want=$(cat "$case.hst")
	[ "$got" = "$want" ] || fail "exit status $got, the host's $want"
	alike "$case.hem" "$case.em" || differs "the node map" "$case.hem" "$case.em"
	alike "$case.hout" "$case.out" || differs "the console" "$case.hout" "$case.out"
	verdict
done

summary "cases ($kind)"
