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

# Converts on the host: CONFIG MAP, the console on standard output.
host_convert()
{
	case $reference in
	awk\ *) LC_ALL=C mawk -v out="$2" -f "${reference#awk }" "$1" ;;
	*) "$reference" "$1" "$2" ;;
	esac
}

# A configuration of 100,000 sites gives the host's node map and console,
# byte for byte, with the console's lines in CR LF.
"$make_config" 100000 >large.cfg
name=large-configuration ok=yes
$talwick large.cfg large.em >console.got
status=$?
host_convert large.cfg large.want | sed 's/$/\r/' >console.want
[ "$status" = 0 ] || fail "exit status $status"
cmp -s large.em large.want || fail "the node map differs from the host's"
case $reference in
awk\ *) ;; # the awk version prints a banner of its own
*) cmp -s console.got console.want || fail "the console differs from the host's" ;;
esac
verdict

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
# nothing else is left on the disk.
if command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null; then
	"$make_config" 20000 >fill.cfg
	blank_floppy()
	{
		rm -f floppy.img
		mkfs.fat -C floppy.img 360 >/dev/null
	}
	blank_floppy
	mcopy -i floppy.img earlier.em ::MAP.EM
	name=full-floppy ok=yes
	DOSBOX_MOUNT="a floppy.img" $talwick fill.cfg 'A:\MAP.EM' >console.got
	status=$?
	ended 3 'Cannot write the output file A:\MAP.EM'
	grep -q 'Done d00d!' console.got && fail "it said Done"
	floppy_map_is earlier.em "the earlier map changed"
	[ "$(mdir -b -i floppy.img ::)" = "::/MAP.EM" ] || fail "left on the disk: $(mdir -b -i floppy.img ::)"
	verdict

	# With room on the disk, the new map replaces the earlier one there.
	name=floppy-with-room ok=yes
	DOSBOX_MOUNT="a floppy.img" $talwick small.cfg 'A:\MAP.EM' >/dev/null
	status=$?
	[ "$status" = 0 ] || fail "exit status $status"
	floppy_map_is new.em "the map was not replaced"
	[ "$(mdir -b -i floppy.img ::)" = "::/MAP.EM" ] || fail "left on the disk: $(mdir -b -i floppy.img ::)"
	verdict

	# A read-only map is refused before anything is written; hidden and
	# system maps are replaced, and the new map keeps those attributes.
	name=read-only-map ok=yes
	blank_floppy
	mcopy -i floppy.img earlier.em ::MAP.EM
	mattrib -i floppy.img +r ::MAP.EM
	DOSBOX_MOUNT="a floppy.img" $talwick small.cfg 'A:\MAP.EM' >console.got
	status=$?
	ended 3 'Cannot open the output file A:\MAP.EM: it is read-only'
	floppy_map_is earlier.em "the read-only map changed"
	verdict

	name=attributes-kept ok=yes
	mattrib -i floppy.img -r +h +s ::MAP.EM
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
	if chattr +i floppy.img 2>/dev/null; then
		name=write-protected-disk ok=yes
		DOSBOX_MOUNT="a floppy.img" $talwick small.cfg 'A:\MAP.EM' >console.got
		status=$?
		chattr -i floppy.img
		ended 3 'Cannot open the output file A:\MAP.EM'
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
	name=full-root-directory ok=yes
	DOSBOX_MOUNT="a floppy.img" $talwick small.cfg 'A:\MAP.EM' >console.got
	status=$?
	ended 3 'Cannot open the output file A:\MAP.EM'
	floppy_map_is earlier.em "the earlier map changed"
	verdict

	name=full-root-directory-staged ok=yes
	DOSBOX_BEFORE='set TMP=C:\' DOSBOX_MOUNT="a floppy.img" $talwick small.cfg 'A:\MAP.EM' >console.got
	status=$?
	[ "$status" = 0 ] || fail "exit status $status"
	floppy_map_is new.em "the map was not replaced"
	[ -z "$(ls | grep -i talwick)" ] || fail "left behind: $(ls | grep -i talwick)"
	verdict

	full_root
	name=full-root-directory-no-room ok=yes
	DOSBOX_BEFORE='set TMP=C:\' DOSBOX_MOUNT="a floppy.img" $talwick fill.cfg 'A:\MAP.EM' >console.got
	status=$?
	ended 3 'Cannot write the output file A:\MAP.EM'
	floppy_map_is earlier.em "the earlier map changed"
	[ -z "$(ls | grep -i talwick)" ] || fail "left behind: $(ls | grep -i talwick)"
	verdict
else
	echo "no mkfs.fat or mtools: the full floppy is not tried"
fi

# Either rename of the replacement fails, as strace makes DOSBox's own
# rename fail: the earlier map stays, and nothing else is left. Should the
# earlier map then fail to come back too, both files stay where they are.
if command -v strace >/dev/null; then
	for when in 1 2; do
		name=rename-$when-fails ok=yes
		printf 'earlier\r\n' >map.em
		DOSBOX_WRAPPER="strace -f -o /dev/null -e inject=rename:error=EACCES:when=$when" \
			$talwick small.cfg map.em >console.got
		status=$?
		ended 3 'Cannot replace the output file map.em'
		cmp -s map.em earlier.em || fail "the earlier map changed"
		[ -z "$(ls | grep -i talwick)" ] || fail "left behind: $(ls | grep -i talwick)"
		verdict
	done

	name=no-rename-back ok=yes
	printf 'earlier\r\n' >map.em
	DOSBOX_WRAPPER="strace -f -o /dev/null -e inject=rename:error=EACCES:when=2..3" \
		$talwick small.cfg map.em >console.got
	status=$?
	ended 3 'Cannot replace the output file map.em'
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
cp small.cfg same.cfg
for memory in all low; do
	before='mount f .'
	[ $memory = low ] && before="$before
loadfix -560"
	name=same-file-on-second-drive-$memory ok=yes
	DOSBOX_BEFORE=$before $talwick same.cfg 'F:\SAME.CFG' >console.got
	status=$?
	ended 3 'Cannot open the output file F:\SAME.CFG: it is the input file'
	cmp -s same.cfg small.cfg || fail "the configuration changed"
	verdict

	name=twin-on-second-drive-$memory ok=yes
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

# A wildcard is no name for the map.
name=wildcard-map ok=yes
ls >before.ls
$talwick small.cfg '*.EM' >console.got
status=$?
ended 3 'Cannot open the output file *.EM: not a name a file can have'
ls | cmp -s - before.ls || fail "files changed: $(ls | diff before.ls - | tr '\n' ' ')"
verdict

# With 608 KB held by LOADFIX, DOSBox leaves about 23 KB: enough to load
# the program, too little for its buffers. That is said, with its own
# status, and no file is made.
name=too-little-memory ok=yes
DOSBOX_BEFORE='loadfix -608' $talwick small.cfg lowmem.em >console.got
status=$?
ended 4 'Cannot run: not enough memory'
[ ! -e lowmem.em ] || fail "the map was made"
[ -z "$(ls | grep -i talwick)" ] || fail "left behind: $(ls | grep -i talwick)"
verdict

# Ctrl-C in the middle of the conversion (at the third write) removes the
# unfinished file and ends with the interrupted status; at the first
# rename of the replacement it waits until the new map is in place.
cp "$break_in" BREAK_IN.COM
"$make_config" 20000 >many.cfg
for row in "during-conversion 64 3 many.cfg earlier.em" "during-rename 86 1 small.cfg new.em"; do
	set -- $row
	name=ctrl-c-$1 ok=yes
	cp earlier.em break.em
	DOSBOX_BEFORE="C:\BREAK_IN $2 $3" $talwick "$4" break.em >console.got
	status=$?
	[ "$status" = 130 ] || fail "exit status $status, expected 130"
	case $5 in
	new.em) [ "$(cat break.em)" = "$(printf '10=alpha.beta\r')" ] || fail "the map was not replaced" ;;
	*) cmp -s break.em earlier.em || fail "the earlier map changed" ;;
	esac
	[ -z "$(ls | grep -i talwick)" ] || fail "left behind: $(ls | grep -i talwick)"
	verdict
done

# A critical error (a write-protected disk) on opening the configuration
# is answered Fail: the run says it cannot open it, makes no file and ends,
# and the batch file goes on, where DOS would ask "Abort, Retry, Fail?".
name=critical-error ok=yes
DOSBOX_BEFORE='C:\BREAK_IN 61 1 24' $talwick small.cfg critical.em >console.got
status=$?
ended 2 'Cannot open the input file small.cfg'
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
name=line-of-20-kib ok=yes
$talwick long.cfg long.em >console.got
status=$?
[ "$status" = 0 ] || fail "exit status $status"
[ "$(cat long.em)" = "$(printf '5=long.\r\n6=after.\r')" ] || fail "wrong records"
verdict

line 40960 >toolong.cfg
name=line-of-40-kib ok=yes
printf 'earlier\r\n' >toolong.em
$talwick toolong.cfg toolong.em >console.got
status=$?
ended 2 "Cannot read the input file toolong.cfg: line 1 is longer than 32767 bytes"
cmp -s toolong.em earlier.em || fail "the earlier map changed"
verdict

summary dos
