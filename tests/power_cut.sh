#!/bin/sh
# "Done d00d!" means the new map is on the disk: a disk image copied the
# moment the run ends, as a power cut would leave it, holds the new map and
# no other file. Tried on ext4 (which commits only every 60 seconds here)
# and XFS, on the main road, for a new map, and on the staged road. Needs
# root, loop devices, and mkfs for each; what is missing is said and left
# out.
#
# usage: power_cut.sh TALWICK

talwick=$1

. "$(dirname "$0")/tally.sh"

if [ "$(id -u)" != 0 ]; then
	echo "skipped power cut: not root"
	summary "power cut"
	exit
fi

printf 'mapstylelocal @beta\r\nsite alpha 2:280/10\r\n' >small.cfg
new="$(printf '10=alpha.beta\r')"

# holds FILE: FILE holds the new map.
holds()
{
	[ "$(cat "$1" 2>/dev/null)" = "$new" ] || fail "${1#"$work"/} does not hold the new map"
}

# only_these DIR NAME...: DIR holds those files and no other.
only_these()
{
	dir=$1
	shift
	got=$(ls -A "$dir" | grep -v '^lost+found$' | sort | tr '\n' ' ')
	want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
	[ "$got" = "$want" ] || fail "the disk holds: $got"
}

# cut FS ROAD MAP NAME...: runs on the map FS/MAP, copies the image the
# moment the run ends, as the system has written it so far, and checks that
# the copy holds the new map under each NAME, and no other file.
cut()
{
	fs=$1 road=$2 map=$3
	shift 3
	begin power-cut-$fs-$road
	"$talwick" small.cfg $fs/$map >/dev/null
	status=$?
	cp --sparse=always $fs.img $fs.cut.img
	[ $status = 0 ] || fail "exit status $status"
	if mount -o loop,$copy_options $fs.cut.img "$work/$fs.copy"; then
		for file in "$@"; do
			holds "$work/$fs.copy/$file"
		done
		only_these $fs.copy "$@"
		umount "$work/$fs.copy"
	else
		fail "the copy of the image does not mount"
	fi
	rm -f $fs.cut.img
	verdict
}

# try FS MKFS MOUNT_OPTIONS COPY_OPTIONS
try()
{
	fs=$1 mkfs=$2 options=$3 copy_options=$4
	if ! command -v "$mkfs" >/dev/null; then
		echo "skipped power cut on $fs: no $mkfs"
		return
	fi
	truncate -s 320m $fs.img
	mkdir $fs $fs.copy
	if ! $mkfs -q $fs.img >/dev/null 2>&1 ||
		! mount -o loop,$options $fs.img "$work/$fs" 2>/dev/null; then
		echo "skipped power cut on $fs: cannot make or mount an image"
		return
	fi
	mounted="$work/$fs $mounted"
	printf 'earlier\r\n' >$fs/map.em
	sync
	cut $fs replace map.em map.em
	rm $fs/map.em
	sync
	cut $fs new-map map.em map.em
	ln $fs/map.em $fs/other.em
	printf 'earlier\r\n' >$fs/map.em
	sync
	cut $fs staged map.em map.em other.em
	umount "$work/$fs"
	rm -f $fs.img
}

try ext4 mkfs.ext4 commit=60 noatime
try xfs mkfs.xfs defaults nouuid

summary "power cut"
