#!/bin/sh
# What only DOS can show, under DOSBox: a large configuration converted byte
# for byte as on the host; floppy images that are full, write-protected or
# whose root directory is full, and maps that are read-only or hidden; a
# rename that fails; the configuration on a second drive; too little
# memory; Ctrl-C in the middle of a run, and a critical error; and the
# longest line that fits in the memory of a .COM file.
#
# DOSBox raises no int 23h or 24h, so BREAK_IN.COM (break_in.cpp) raises
# them as DOS would for Ctrl-C and for a critical error.
#
# usage: dos.sh TALWICK.COM DOSBOX_RUN MAKE_CONFIG REFERENCE BREAK_IN.COM
# REFERENCE converts on the host: a talwick built for it, or "awk AWKFILE"
# for the awk version of the conversion.

com=$1
dosbox_run=$2
make_config=$3
reference=$4
break_in=$5
talwick="sh $dosbox_run $com"

here=$(cd "$(dirname "$0")" && pwd)
. "$here/tally.sh"
cp "$break_in" BREAK_IN.COM

# Converts on the host: CONFIG MAP, the console on standard output.
host_convert()
{
	case $reference in
	awk\ *) LC_ALL=C mawk -v out="$2" -f "${reference#awk }" "$1" ;;
	*) "$reference" "$1" "$2" ;;
	esac
}

# Runs the rows of standard input in one DOSBox session, after the DOS
# commands in $1. A row is "LABEL BREAK_IN ARGUMENTS": BREAK_IN is "-", or
# the arguments of BREAK_IN.COM joined by commas, installed before the run;
# each run leaves its console in LABEL.out and its status in LABEL.st.
session()
{
	while read -r label trap args; do
		[ "$trap" = - ] || printf 'C:\\BREAK_IN %s\r\n' "$(printf '%s' "$trap" | tr , ' ')"
		printf 'D:\\TALWICK %s > %s.OUT\r\ncall E:\\STATUS.BAT %s.ST\r\n' "$args" "$label" "$label"
	done >session.bat
	DOSBOX_BEFORE="$1
call SESSION.BAT" $talwick --version >/dev/null
}

# A configuration of 100,000 sites gives the host's node map and console,
# byte for byte, with the console's lines in CR LF: with all the memory,
# whose far blocks are of 60 KiB; with LOADFIX leaving about 130 KB, whose
# blocks are of about 20 KiB, a size no other case meets; and with LOADFIX
# leaving no far memory, where each read and write is a call.
"$make_config" 100000 >large.cfg
host_convert large.cfg large.want | sed 's/$/\r/' >console.want
for memory in all some low; do
	case $memory in
	all) before= ;;
	some) before='loadfix -500' ;;
	low) before='loadfix -560' ;;
	esac
	begin large-configuration-$memory
	rm -f large.em
	DOSBOX_BEFORE=$before $talwick large.cfg large.em >console.got
	status=$?
	[ "$status" = 0 ] || fail "exit status $status"
	cmp -s large.em large.want || fail "the node map differs from the host's"
	case $reference in
	awk\ *) ;; # the awk version prints a banner of its own
	*) cmp -s console.got console.want || fail "the console differs from the host's" ;;
	esac
	verdict
done

printf 'mapstylelocal @beta\r\nsite alpha 2:280/10\r\n' >small.cfg
printf 'earlier\r\n' >earlier.em
printf '10=alpha.beta\r\n' >new.em

# The map on the floppy holds FILE's bytes, or the case fails with WHY.
floppy_map_is()
{
	mtype -i floppy.img ::MAP.EM >map.got
	cmp -s map.got "$1" || fail "$2"
}

# A full floppy is a write error, never "Done"; the earlier map stays, and
# nothing else is left on the disk, nor any of its room taken.
if command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null; then
	"$make_config" 20000 >fill.cfg
	blank_floppy()
	{
		rm -f floppy.img
		mkfs.fat -C floppy.img 360 >/dev/null
	}
	blank_floppy
	mcopy -i floppy.img earlier.em ::MAP.EM
	begin full-floppy
	room=$(mdir -i floppy.img :: | grep 'bytes free')
	DOSBOX_MOUNT="a floppy.img" $talwick fill.cfg 'A:\MAP.EM' >console.got
	status=$?
	ended console.got "$status" 3 'Cannot write the output file A:\MAP.EM'
	grep -q 'Done d00d!' console.got && fail "it said Done"
	floppy_map_is earlier.em "the earlier map changed"
	[ "$(mdir -b -i floppy.img ::)" = "::/MAP.EM" ] || fail "left on the disk: $(mdir -b -i floppy.img ::)"
	[ "$(mdir -i floppy.img :: | grep 'bytes free')" = "$room" ] ||
		fail "room taken: $(mdir -i floppy.img :: | grep 'bytes free'), not $room"
	verdict

	# With room on the disk, the new map replaces the earlier one there.
	begin floppy-with-room
	blank_floppy
	mcopy -i floppy.img earlier.em ::MAP.EM
	DOSBOX_MOUNT="a floppy.img" $talwick small.cfg 'A:\MAP.EM' >/dev/null
	status=$?
	[ "$status" = 0 ] || fail "exit status $status"
	floppy_map_is new.em "the map was not replaced"
	[ "$(mdir -b -i floppy.img ::)" = "::/MAP.EM" ] || fail "left on the disk: $(mdir -b -i floppy.img ::)"
	verdict

	# A read-only map is refused before anything is written; hidden and
	# system maps are replaced, and the new map keeps those attributes.
	begin read-only-map
	blank_floppy
	mcopy -i floppy.img earlier.em ::MAP.EM
	mattrib -i floppy.img +r ::MAP.EM
	DOSBOX_MOUNT="a floppy.img" $talwick small.cfg 'A:\MAP.EM' >console.got
	status=$?
	ended console.got "$status" 3 'Cannot open the output file A:\MAP.EM: it is read-only'
	floppy_map_is earlier.em "the read-only map changed"
	verdict

	begin attributes-kept
	blank_floppy
	mcopy -i floppy.img earlier.em ::MAP.EM
	mattrib -i floppy.img +h +s ::MAP.EM
	DOSBOX_MOUNT="a floppy.img" $talwick small.cfg 'A:\MAP.EM' >console.got
	status=$?
	[ "$status" = 0 ] || fail "exit status $status"
	floppy_map_is new.em "the map was not replaced"
	case $(mattrib -i floppy.img ::MAP.EM) in
	*SH*) ;;
	*) fail "attributes lost: $(mattrib -i floppy.img ::MAP.EM)" ;;
	esac
	[ "$(mdir -a -b -i floppy.img ::)" = "::/MAP.EM" ] || fail "left on the disk: $(mdir -a -b -i floppy.img ::)"
	verdict

	# A write-protected disk fails the run, which says so and ends: the
	# batch file goes on.
	blank_floppy
	mcopy -i floppy.img earlier.em ::MAP.EM
	if chattr +i floppy.img 2>/dev/null; then
		begin write-protected-disk
		DOSBOX_MOUNT="a floppy.img" $talwick small.cfg 'A:\MAP.EM' >console.got
		status=$?
		chattr -i floppy.img
		ended console.got "$status" 3 'Cannot open the output file A:\MAP.EM'
		verdict
	else
		echo "no chattr +i here: the write-protected disk is not tried"
	fi

	# A root directory with no free entry takes no new file: the map is
	# refused before it is touched, or, with TMP naming a directory, staged
	# there and copied in, if the disk has room for it.
	mkdir fill
	i=1
	while [ $i -le 111 ]; do
		: >fill/F$i
		i=$((i + 1))
	done
	full_root()
	{
		blank_floppy
		mcopy -i floppy.img fill/* ::
		mcopy -i floppy.img earlier.em ::MAP.EM
	}
	full_root
	begin full-root-directory
	DOSBOX_MOUNT="a floppy.img" $talwick small.cfg 'A:\MAP.EM' >console.got
	status=$?
	ended console.got "$status" 3 'Cannot open the output file A:\MAP.EM'
	floppy_map_is earlier.em "the earlier map changed"
	verdict

	full_root
	begin full-root-directory-staged
	DOSBOX_BEFORE='set TMP=C:\' DOSBOX_MOUNT="a floppy.img" $talwick small.cfg 'A:\MAP.EM' >console.got
	status=$?
	[ "$status" = 0 ] || fail "exit status $status"
	floppy_map_is new.em "the map was not replaced"
	[ -z "$(ls | grep -i talwick)" ] || fail "left behind: $(ls | grep -i talwick)"
	verdict

	full_root
	begin full-root-directory-no-room
	DOSBOX_BEFORE='set TMP=C:\' DOSBOX_MOUNT="a floppy.img" $talwick fill.cfg 'A:\MAP.EM' >console.got
	status=$?
	ended console.got "$status" 3 'Cannot write the output file A:\MAP.EM'
	floppy_map_is earlier.em "the earlier map changed"
	[ -z "$(ls | grep -i talwick)" ] || fail "left behind: $(ls | grep -i talwick)"
	verdict

	# The staged road with TMP on a second floppy that has room for 8 KiB
	# of the new map's 19 KiB: the staging file is written out whole before
	# the copy begins, so the full disk fails the run there, with the
	# earlier map as it was and no file kept or left on either disk.
	"$make_config" 600 >some.cfg
	rm -f tmp.img
	mkfs.fat -C tmp.img 360 >/dev/null
	head -c $((362496 - 8192)) /dev/zero >filler
	mcopy -i tmp.img filler ::FILLER
	full_root
	begin staging-disk-full
	DOSBOX_BEFORE='set TMP=B:\' DOSBOX_MOUNT="a floppy.img b tmp.img" $talwick some.cfg 'A:\MAP.EM' \
		>console.got
	status=$?
	ended console.got "$status" 3 'Cannot write the output file A:\MAP.EM'
	floppy_map_is earlier.em "the earlier map changed"
	[ "$(mdir -b -i tmp.img ::)" = "::/FILLER" ] || fail "left on B: $(mdir -b -i tmp.img ::)"
	[ -z "$(ls | grep -i talwick)" ] || fail "left behind: $(ls | grep -i talwick)"
	verdict

	# On the staged road, Ctrl-C at the staging file's flush (the first
	# write DOS is asked for) ends the run with the earlier map; at the
	# copy into the map (the second), it waits, and the run succeeds. A
	# critical error at the delete of the staging file after the copy
	# leaves it, said, and the run succeeds.
	for row in "ctrl-c-at-the-staging-flush 64,1 130" "ctrl-c-during-the-copy 64,2 0" \
		"staging-file-not-deleted 65,1,24 0"; do
		set -- $row
		full_root
		begin $1
		DOSBOX_BEFORE="set TMP=C:\\
C:\BREAK_IN $(printf '%s' "$2" | tr , ' ')" DOSBOX_MOUNT="a floppy.img" $talwick small.cfg \
			'A:\MAP.EM' >console.got
		status=$?
		if [ "$3" = 130 ]; then
			[ "$status" = 130 ] || fail "exit status $status, expected 130"
			floppy_map_is earlier.em "the earlier map changed"
		else
			ended console.got "$status" 0 'Done d00d!'
			floppy_map_is new.em "the map was not replaced"
		fi
		case $1 in
		*-not-deleted)
			grep -q 'Cannot delete the file C:\\TALWICK0.NEW: it is left behind' console.got ||
				fail "the file left is not named"
			rm -f talwick0.new
			;;
		esac
		[ -z "$(ls | grep -i talwick)" ] || fail "left behind: $(ls | grep -i talwick)"
		verdict
	done
else
	echo "no mkfs.fat or mtools: the full floppy is not tried"
fi

# Either rename of the replacement fails, as strace makes DOSBox's own
# rename fail: the earlier map stays, and nothing else is left. Should the
# earlier map then fail to come back too, both files stay where they are.
if command -v strace >/dev/null; then
	for when in 1 2; do
		begin rename-$when-fails
		printf 'earlier\r\n' >map.em
		DOSBOX_WRAPPER="strace -f -o /dev/null -e inject=rename:error=EACCES:when=$when" \
			$talwick small.cfg map.em >console.got
		status=$?
		ended console.got "$status" 3 'Cannot replace the output file map.em'
		cmp -s map.em earlier.em || fail "the earlier map changed"
		[ -z "$(ls | grep -i talwick)" ] || fail "left behind: $(ls | grep -i talwick)"
		verdict
	done

	begin no-rename-back
	printf 'earlier\r\n' >map.em
	DOSBOX_WRAPPER="strace -f -o /dev/null -e inject=rename:error=EACCES:when=2..3" \
		$talwick small.cfg map.em >console.got
	status=$?
	ended console.got "$status" 3 'Cannot replace the output file map.em'
	cmp -s talwick0.old earlier.em || fail "the earlier map is not in TALWICK0.OLD"
	[ "$(cat talwick0.new)" = "$(printf '10=alpha.beta\r')" ] || fail "the new map is not in TALWICK0.NEW"
	rm -f talwick0.old talwick0.new
	verdict
else
	echo "no strace: the failed renames are not tried"
fi

# The configuration by the name it has on another drive of the same
# directory, where TRUENAME sees another file: refused. A file of the same
# size and time stamp but other bytes is another file all the same. The
# bytes are compared in far memory, or, with LOADFIX leaving none past the
# program's segment, within it.
for memory in all low; do
	before='mount f .'
	[ $memory = low ] && before="$before
loadfix -560"
	begin same-file-on-second-drive-$memory
	cp small.cfg same.cfg
	DOSBOX_BEFORE=$before $talwick same.cfg 'F:\SAME.CFG' >console.got
	status=$?
	ended console.got "$status" 3 'Cannot open the output file F:\SAME.CFG: it is the input file'
	cmp -s same.cfg small.cfg || fail "the configuration changed"
	verdict

	begin twin-on-second-drive-$memory
	# Of the same length and time, and no configuration: no site or
	# gateway line in it.
	tr s x <small.cfg >twin.cfg
	touch -r same.cfg twin.cfg
	DOSBOX_BEFORE=$before $talwick same.cfg 'F:\TWIN.CFG' >console.got
	status=$?
	[ "$status" = 0 ] || fail "exit status $status"
	[ "$(cat twin.cfg)" = "$(printf '10=alpha.beta\r')" ] || fail "the twin was not converted into"
	verdict
done

# A critical error (answered Fail) at any call of the check that compares
# the map on the second drive with the configuration, and at the calls
# before it: the check cannot finish, so the run is refused, and the
# configuration keeps its bytes. 3Dh opens, 42h seeks, 57h reads the time
# stamp, 3Fh reads, 3Eh closes, 60h is TRUENAME, 43h reads the attributes
# and 44h asks whether a handle is a device; each at its first six calls,
# and the reads again with LOADFIX leaving no far memory.
for memory in all low; do
	before='mount f .'
	functions="61 66 87 63 62 96 67 68"
	if [ $memory = low ]; then
		before="$before
loadfix -560"
		functions=63
	fi
	for function in $functions; do
		for count in 1 2 3 4 5 6; do
			label=$(printf '%.1s%s%s' $memory "$function" "$count")
			cp small.cfg "$label.cfg"
			printf '%s %s,%s,24 %s.cfg F:\\%s.CFG\n' "$label" "$function" "$count" "$label" \
				"$(printf '%s' "$label" | tr '[:lower:]' '[:upper:]')"
		done
	done >rows
	session "$before" <rows
	refused=0
	while read -r label trap args; do
		begin same-file-critical-error-$memory-$label
		status=$(tr -d ' \r\n' <"$label.st" 2>/dev/null)
		last=$(tail -n 1 "$label.out" | tr -d '\r')
		map="F:\\$(printf '%s' "$label" | tr '[:lower:]' '[:upper:]').CFG"
		case "$status:$last" in
		"2:Cannot open the input file $label.cfg") ;;
		"3:Cannot open the output file $map: it is the input file") ;;
		"3:Cannot open the output file $map") refused=$((refused + 1)) ;;
		*) fail "exit status $status, and the last line \"$last\"" ;;
		esac
		cmp -s "$label.cfg" small.cfg || fail "the configuration changed"
		[ -z "$(ls | grep -i talwick)" ] || fail "left behind: $(ls | grep -i talwick)"
		verdict
	done <rows
	begin same-file-check-met-the-errors-$memory
	[ "$refused" -gt 0 ] || fail "no critical error struck the check itself"
	echo "same file, $memory memory: $refused runs refused as the check could not finish"
	verdict
done

# A map named as the unfinished file would be: the unfinished file takes
# another name, whether the map is there yet or not.
for row in "missing -" "there earlier.em"; do
	set -- $row
	begin map-named-talwick0-new-$1
	rm -rf tn
	mkdir tn
	[ "$2" = - ] || cp "$2" tn/TALWICK0.NEW
	$talwick small.cfg 'TN\TALWICK0.NEW' >console.got
	status=$?
	ended console.got "$status" 0 'Done d00d!'
	cmp -s tn/TALWICK0.NEW new.em || fail "the map is not the new map"
	[ "$(ls tn)" = TALWICK0.NEW ] || fail "in the map's directory: $(ls tn | tr '\n' ' ')"
	verdict
done

# A wildcard is no name for the map.
begin wildcard-map
ls >before.ls
$talwick small.cfg '*.EM' >console.got
status=$?
ended console.got "$status" 3 'Cannot open the output file *.EM: not a name a file can have'
ls | cmp -s - before.ls || fail "files changed: $(ls | diff before.ls - | tr '\n' ' ')"
verdict

# With 608 KB held by LOADFIX, DOSBox leaves about 23 KB: enough to load
# the program, too little for its buffers. That is said, with its own
# status, and no file is made.
begin too-little-memory
DOSBOX_BEFORE='loadfix -608' $talwick small.cfg lowmem.em >console.got
status=$?
ended console.got "$status" 4 'Cannot run: not enough memory'
[ ! -e lowmem.em ] || fail "the map was made"
[ -z "$(ls | grep -i talwick)" ] || fail "left behind: $(ls | grep -i talwick)"
verdict

# Ctrl-C in the middle of the conversion (at the third write) removes the
# unfinished file and ends with the interrupted status. From the first
# rename of the replacement on, it waits until the new map has its name,
# and the run then ends as a success: at either rename, and at the delete
# of the earlier map moved aside. 56h renames, 41h deletes.
"$make_config" 20000 >many.cfg
for row in "during-conversion 64 3 many.cfg 130" "at-first-rename 86 1 small.cfg 0" \
	"at-second-rename 86 2 small.cfg 0" "at-delete-of-the-earlier-map 65 1 small.cfg 0"; do
	set -- $row
	begin ctrl-c-$1
	cp earlier.em break.em
	DOSBOX_BEFORE="C:\BREAK_IN $2 $3" $talwick "$4" break.em >console.got
	status=$?
	if [ "$5" = 130 ]; then
		[ "$status" = 130 ] || fail "exit status $status, expected 130"
		cmp -s break.em earlier.em || fail "the earlier map changed"
	else
		ended console.got "$status" 0 'Done d00d!'
		cmp -s break.em new.em || fail "the map was not replaced"
	fi
	[ -z "$(ls | grep -i talwick)" ] || fail "left behind: $(ls | grep -i talwick)"
	verdict
done

# A critical error at the delete of the earlier map moved aside: the new map
# has its name and the run succeeds, but says which file it left.
begin earlier-map-not-deleted
cp earlier.em break.em
DOSBOX_BEFORE='C:\BREAK_IN 65 1 24' $talwick small.cfg break.em >console.got
status=$?
ended console.got "$status" 0 'Done d00d!'
grep -q 'Cannot delete the file C:\\TALWICK0.OLD: it is left behind' console.got ||
	fail "the file left is not named"
cmp -s break.em new.em || fail "the map was not replaced"
cmp -s talwick0.old earlier.em || fail "TALWICK0.OLD does not hold the earlier map"
rm -f talwick0.old
verdict

# Ctrl-C at a rename that then fails: the earlier map stays, and the run
# ends as interrupted.
if command -v strace >/dev/null; then
	begin ctrl-c-at-a-failed-rename
	cp earlier.em break.em
	DOSBOX_BEFORE='C:\BREAK_IN 86 1' \
		DOSBOX_WRAPPER="strace -f -o /dev/null -e inject=rename:error=EACCES:when=1" \
		$talwick small.cfg break.em >console.got
	status=$?
	[ "$status" = 130 ] || fail "exit status $status, expected 130"
	cmp -s break.em earlier.em || fail "the earlier map changed"
	[ -z "$(ls | grep -i talwick)" ] || fail "left behind: $(ls | grep -i talwick)"
	verdict
fi

# A critical error (a write-protected disk) on opening the configuration
# is answered Fail: the run says it cannot open it, makes no file and ends,
# and the batch file goes on, where DOS would ask "Abort, Retry, Fail?".
begin critical-error
DOSBOX_BEFORE='C:\BREAK_IN 61 1 24' $talwick small.cfg critical.em >console.got
status=$?
ended console.got "$status" 2 'Cannot open the input file small.cfg'
[ ! -e critical.em ] || fail "the map was made"
verdict

# Lines of 20 KiB are read whole; one of 40 KiB does not fit in the memory
# there is, which is a read error.
line()
{
	printf 'site long 2:280/5 '
	head -c "$1" /dev/zero | tr '\0' x
	printf '\r\nsite after 2:280/6\r\n'
}
line 20480 >long.cfg
begin line-of-20-kib
$talwick long.cfg long.em >console.got
status=$?
[ "$status" = 0 ] || fail "exit status $status"
[ "$(cat long.em)" = "$(printf '5=long.\r\n6=after.\r')" ] || fail "wrong records"
verdict

line 40960 >toolong.cfg
begin line-of-40-kib
printf 'earlier\r\n' >toolong.em
$talwick toolong.cfg toolong.em >console.got
status=$?
ended console.got "$status" 2 "Cannot read the input file toolong.cfg: line 1 is longer than 32767 bytes"
cmp -s toolong.em earlier.em || fail "the earlier map changed"
verdict

summary dos
