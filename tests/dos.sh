#!/bin/sh
# What only DOS can show, under DOSBox: a full floppy, a large configuration
# converted byte for byte as on the host, and the longest line that fits in
# the memory of a .COM file.
#
# usage: dos.sh TALWICK.COM DOSBOX_RUN MAKE_CONFIG REFERENCE
# REFERENCE converts on the host: a talwick built for it, or "awk AWKFILE"
# for the awk version of the conversion.

com=$1
dosbox_run=$2
make_config=$3
reference=$4
talwick="sh $dosbox_run $com"

. "$(dirname "$0")/tally.sh"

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

# A full floppy is a write error, never "Done"; the earlier map stays, and
# nothing else is left on the disk.
if command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null; then
	"$make_config" 20000 >fill.cfg
	mkfs.fat -C floppy.img 360 >/dev/null
	printf 'earlier\r\n' >earlier.em
	mcopy -i floppy.img earlier.em ::MAP.EM
	name=full-floppy ok=yes
	DOSBOX_MOUNT="a floppy.img" $talwick fill.cfg 'A:\MAP.EM' >console.got
	status=$?
	ended 3 'Cannot write the output file A:\MAP.EM'
	grep -q 'Done d00d!' console.got && fail "it said Done"
	mtype -i floppy.img ::MAP.EM >map.got
	cmp -s map.got earlier.em || fail "the earlier map changed"
	[ "$(mdir -b -i floppy.img ::)" = "::/MAP.EM" ] || fail "left on the disk: $(mdir -b -i floppy.img ::)"
	verdict

	# With room on the disk, the new map replaces the earlier one there.
	name=floppy-with-room ok=yes
	printf 'mapstylelocal @beta\r\nsite alpha 2:280/10\r\n' >small.cfg
	DOSBOX_MOUNT="a floppy.img" $talwick small.cfg 'A:\MAP.EM' >/dev/null
	status=$?
	[ "$status" = 0 ] || fail "exit status $status"
	mtype -i floppy.img ::MAP.EM >map.got
	[ "$(cat map.got)" = "$(printf '10=alpha.beta\r')" ] || fail "the map was not replaced"
	[ "$(mdir -b -i floppy.img ::)" = "::/MAP.EM" ] || fail "left on the disk: $(mdir -b -i floppy.img ::)"
	verdict
else
	echo "no mkfs.fat or mtools: the full floppy is not tried"
fi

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
ended 2 "Cannot read the input file toolong.cfg"
cmp -s toolong.em earlier.em || fail "the earlier map changed"
verdict

summary dos
