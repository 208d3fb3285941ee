#!/bin/sh
# Runs a DOS program under DOSBox, headless, as if it were a program of this
# system: the working directory is drive C: and the current directory, the
# program's own directory is D:. Prints what the program printed and exits
# with its ERRORLEVEL (0 to 4, and 130; 5 stands for any other).
#
# usage: dosbox_run.sh PROGRAM [ARG...]
# DOSBOX_MOUNT="A IMAGE [B IMAGE]" also mounts floppy images as drives A:
# and B:.
# DOSBOX_BEFORE holds DOS commands, one a line, run before the program
# (mount f ., loadfix -600); among them, "call E:\STATUS.BAT FILE" writes
# the ERRORLEVEL of the run before it into FILE, as this script reads it.
# DOSBOX_WRAPPER is a command that runs DOSBox itself (strace -e inject=).

program=$1
shift
home=$(cd "$(dirname "$program")" && pwd) || exit 125
name=$(basename "$program" | tr '[:lower:]' '[:upper:]')
work=$(mktemp -d) || exit 125
trap 'rm -rf "$work"' EXIT

# Batch lines end in CR LF; a redirection on an "if" line would empty its
# file whatever the test, so each status has a label of its own. DOSBox
# keeps ERRORLEVEL across a CALL.
{
	printf '@echo off\r\n'
	printf 'if errorlevel 131 goto status5\r\n'
	for status in 130 5 4 3 2 1; do
		printf 'if errorlevel %s goto status%s\r\n' "$status" "$status"
	done
	for status in 0 1 2 3 4 5 130; do
		printf ':status%s\r\necho %s > %%1\r\ngoto end\r\n' "$status" "$status"
	done
	printf ':end\r\n'
} >"$work/STATUS.BAT"
{
	printf '@echo off\r\n'
	[ -z "$DOSBOX_BEFORE" ] || printf '%s\n' "$DOSBOX_BEFORE" | sed 's/$/\r/'
	printf 'D:\\%s %s > E:\\OUT.TXT\r\n' "$name" "$*"
	printf 'call E:\\STATUS.BAT E:\\STATUS.TXT\r\nexit\r\n'
} >"$work/RUN.BAT"
printf '[sdl]\noutput=surface\n[cpu]\ncycles=max\n' >"$work/dosbox.conf"

# One "-c imgmount" for each floppy, in place of the program's arguments,
# which RUN.BAT holds.
set -- $DOSBOX_MOUNT
mounts=
while [ $# -ge 2 ]; do
	mounts="$mounts $1=$2"
	shift 2
done
set --
for mount in $mounts; do
	set -- "$@" -c "imgmount ${mount%%=*} ${mount#*=} -t floppy"
done

# Sites of any size run in seconds at the emulator's full speed; a program
# that waits for a key must not hold the tests for ever.
HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 $DOSBOX_WRAPPER dosbox -conf "$work/dosbox.conf" \
	-c "mount c \"$PWD\"" -c "mount d \"$home\"" -c "mount e \"$work\"" "$@" \
	-c "c:" -c "e:\\RUN.BAT" >"$work/dosbox.log" 2>&1 </dev/null

if [ ! -f "$work/STATUS.TXT" ]; then
	echo "dosbox_run: the program did not finish" >&2
	exit 125
fi

# DOS names are blind to case and DOSBox makes new ones upper case: every
# upper-case name in the working directory that has no lower-case twin,
# whoever made it, gets the lower-case spelling that the tests use. Files in
# the program's own directory and on a floppy image keep their names.
for file in *; do
	lower=$(printf '%s' "$file" | tr '[:upper:]' '[:lower:]')
	[ "$file" = "$lower" ] || [ -e "$lower" ] || mv "$file" "$lower"
done

cat "$work/OUT.TXT"
exit "$(tr -d ' \r\n' <"$work/STATUS.TXT")"
