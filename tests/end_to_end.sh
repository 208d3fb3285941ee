#!/bin/sh
# Runs the built converter on small fixtures and compares what it prints, the
# node map it writes and its exit status, byte for byte.
#
# usage: end_to_end.sh TALWICK VERSION EXAMPLES
# TALWICK_EMULATOR runs a cross-built binary (wine, DOSBox). TALWICK_PLATFORM
# is posix (the default), windows or dos: on the last two the console's lines
# end in CR LF, and DOS has no links and no /dev.

talwick=$1
version=$2
examples=$3
platform=${TALWICK_PLATFORM:-posix}
linux=$([ -z "$TALWICK_EMULATOR" ] && [ "$(uname -s)" = Linux ] && echo yes)
posix=$([ -z "$TALWICK_EMULATOR" ] && [ "$platform" = posix ] && echo yes)
dos=$([ "$platform" = dos ] && echo yes)
cr=$(printf '\r')

# Runs the converter, under the emulator if there is one; either path may
# hold spaces.
run()
{
	if [ -n "$TALWICK_EMULATOR" ]; then
		"$TALWICK_EMULATOR" "$talwick" "$@"
	else
		"$talwick" "$@"
	fi
}

. "$(dirname "$0")/tally.sh"
banner=$(printf '%s\n' 'TALWICK - BREX/MORLAN Interfacing Utility' \
	"Version $version - node map from gateway site lines")

console_ends()
{
	if [ "$platform" != posix ]; then sed 's/$/\r/'; else cat; fi
}

# Shows both sides as bytes.
dump()
{
	echo "--- expected"
	od -An -c "$1"
	echo "--- got"
	od -An -c "$2"
}

# The lines of console text, one to each argument, as the CONSOLE of expect.
lines()
{
	printf '%s\n' "$@"
}

# expect NAME STATUS CONSOLE FILE BYTES ARG...
# Runs the converter with the ARGs. CONSOLE is the text it prints after the
# banner, taken as it stands (see lines); BYTES what FILE must then hold, with
# backslash escapes as in printf (\r, \032), or "=PATH" for the bytes of the
# file PATH, "absent" when FILE must not exist, or "-" to leave FILE
# unchecked.
expect()
{
	begin "$1"
	status=$2 console=$3 file=$4 bytes=$5
	shift 5
	run "$@" >console.got 2>&1
	got=$?
	{
		lines "$banner"
		[ -z "$console" ] || lines "$console"
	} | console_ends >console.want
	[ "$got" = "$status" ] || fail "exit status $got, expected $status"
	if ! cmp -s console.want console.got; then
		fail "console differs"
		dump console.want console.got
	fi
	if [ "$bytes" = absent ]; then
		[ ! -e "$file" ] || fail "$file exists"
	elif [ "$bytes" != - ]; then
		case $bytes in
		=*) cp "${bytes#=}" file.want ;;
		*) printf '%b' "$bytes" >file.want ;;
		esac
		if ! cmp -s file.want "$file"; then
			fail "$file differs"
			dump file.want "$file"
		fi
	fi
	leaves_nothing
	verdict
}

# check NAME TEST...: a further condition on what the last run left.
check()
{
	begin "$1"
	shift
	"$@" || fail "not $*"
	verdict
}

usage='Usage: TALWICK brex-file morlan.em'
done_='Done d00d!'

# The example and the node map it gives.
cp "$examples/gateway.cfg" gateway.cfg
expect example 0 "$(lines 'Gateway: f280.n2.z2.fidonet.org' \
	'Site: alpha                      Address: 2:280/10' \
	'Site: beta                       Address: 2:280/11' \
	'Site: gamma                      Address: 2:280/12' \
	'Site: bounce                     Address: 2:280/99' \
	'Site: delta                      Address: 2:2802/7' "$done_")" \
	gateway.map "=$examples/gateway.map" gateway.cfg gateway.map

# The configuration most cases convert, and what a whole run of it prints.
typical_cfg='MapStyleLocal gate@Beta\r\nSite Alpha 2:280/10\r\n\032Site Late 1:1/1\r\n'
printf '%b' "$typical_cfg" >typical.cfg
typical_sites=$(lines 'Gateway: beta' 'Site: alpha                      Address: 2:280/10')
typical_map='10=alpha.beta\r\n'
typical_run=$(lines "$typical_sites" "$done_")
expect typical 0 "$typical_run" typical.em "$typical_map" typical.cfg typical.em

# As editors on Windows save a configuration: a UTF-8 mark before the first
# site hides nothing, and UTF-16, as Notepad's "Unicode" writes it, is
# refused with the earlier map kept.
printf '\357\273\277%b' "$typical_cfg" >marked.cfg
expect utf-8-mark 0 "$typical_run" marked.em "$typical_map" marked.cfg marked.em
printf '\377\376M\0a\0p\0S\0t\0y\0l\0e\0L\0o\0c\0a\0l\0 \0@\0b\0\r\0\n\0' >wide.cfg
printf 'kept\r\n' >wide.em
expect utf-16 2 'Cannot read the input file wide.cfg: it is UTF-16 text, save it as ANSI or UTF-8' \
	wide.em 'kept\r\n' wide.cfg wide.em

# A wrong number of arguments creates nothing.
expect no-arguments 1 "$usage" map.em absent
expect one-argument 1 "$usage" typical.cfg "$typical_cfg" typical.cfg
expect three-arguments 1 "$usage" map.em absent typical.cfg map.em extra

# Help and the version, asked for alone, are no mistake.
# Where no manual page is installed, the help points to the README alone.
more='See talwick(1) and the README for more.'
[ "$platform" = posix ] || more='See the README for more.'
help=$(lines "$usage" '  brex-file   the gateway configuration to read' \
	'  morlan.em   the node map to write, replaced only by a complete one' "$more")
expect help 0 "$help" map.em absent --help
expect help-short 0 "$help" map.em absent -h
expect version 0 '' map.em absent --version
expect version-short 0 '' map.em absent -V
# An option with more after it is a mistake, whatever follows it.
expect help-and-more 1 "$usage" map.em absent --help map.em
expect help-and-two-more 1 "$usage" map.em absent -h typical.cfg map.em
expect version-and-more 1 "$usage" map.em absent --version map.em
expect version-and-two-more 1 "$usage" map.em absent -V typical.cfg map.em
expect help-misspelt 1 "$usage" map.em absent -help
if [ "$platform" = posix ]; then
	expect slash-question-mark 1 "$usage" map.em absent '/?'
else
	expect slash-question-mark 0 "$help" map.em absent '/?'
	expect slash-question-mark-and-more 1 "$usage" map.em absent '/?' map.em
fi
cp typical.cfg ./--help
expect file-named-help 0 "$typical_run" help.em "$typical_map" ./--help help.em

# A configuration that cannot be opened leaves the node map alone.
expect missing-config 2 'Cannot open the input file missing.cfg' map.em absent missing.cfg map.em
printf 'kept\r\n' >kept.em
expect missing-config-keeps-map 2 'Cannot open the input file missing.cfg' kept.em 'kept\r\n' \
	missing.cfg kept.em
mkdir folder.cfg
printf 'kept\r\n' >kept.em
expect directory-config 2 'Cannot open the input file folder.cfg' kept.em 'kept\r\n' \
	folder.cfg kept.em

# A site before any gateway line has an empty domain. Lines that end in a
# carriage return alone are one line, as every carriage return is dropped:
# only the first line's site, or none, is read.
printf 'Site Early 2:280/3\r\nMapStyleLocal x@Y\r\nSite Late 2:280/4\r\n' >early.cfg
expect site-before-gateway 0 "$(lines 'Site: early                      Address: 2:280/3' \
	'Gateway: y' 'Site: late                       Address: 2:280/4' "$done_")" \
	early.em '3=early.\r\n4=late.y\r\n' early.cfg early.em
printf 'MapStyleLocal x@Y\rSite Alpha 2:280/10\r' >mac.cfg
expect carriage-returns-alone 0 "$(lines 'Gateway: ysite alpha 2:280/10' "$done_")" mac.em '' \
	mac.cfg mac.em
printf 'Site Alpha 2:280/10\rSite Beta 2:280/11\r' >macsites.cfg
expect carriage-returns-alone-first-site 0 \
	"$(lines 'Site: alpha                      Address: 2:280/10' "$done_")" macsites.em \
	'10=alpha.\r\n' macsites.cfg macsites.em

# The node map is created or emptied, even with no site to write.
expect no-output-directory 3 'Cannot open the output file nodir/map.em' nodir/map.em absent \
	typical.cfg nodir/map.em
: >empty.cfg
printf 'kept\r\n' >kept.em
expect empty-config 0 "$done_" kept.em '' empty.cfg kept.em
printf 'kept\r\n' >kept.em
printf '; no sites\r\nmapstylelocal x@y\r\n' >nosite.cfg
expect config-without-sites-empties-map 0 "$(lines 'Gateway: y' "$done_")" kept.em '' \
	nosite.cfg kept.em

# The node map never overwrites the configuration, under any of its names.
config='site a 1:1/1\r\n'
printf '%b' "$config" >same.cfg
it_is=': it is the input file'
expect same-name 3 "Cannot open the output file same.cfg$it_is" same.cfg "$config" \
	same.cfg same.cfg
expect other-spelling 3 "Cannot open the output file ./same.cfg$it_is" same.cfg "$config" \
	same.cfg ./same.cfg
# DOS is blind to case and knows a file by its full name.
if [ -n "$dos" ]; then
	mkdir sub
	for spelling in SAME.CFG '.\same.cfg' 'C:\SAME.CFG' 'sub\..\same.cfg'; do
		expect "spelling-$spelling" 3 "Cannot open the output file $spelling$it_is" same.cfg \
			"$config" same.cfg "$spelling"
	done
fi
if [ -z "$dos" ] && ln same.cfg hard.cfg 2>/dev/null; then
	expect hard-link 3 "Cannot open the output file hard.cfg$it_is" same.cfg "$config" \
		same.cfg hard.cfg
fi
if [ -z "$dos" ] && ln -s same.cfg soft.cfg 2>/dev/null; then
	expect symbolic-link 3 "Cannot open the output file soft.cfg$it_is" same.cfg "$config" \
		same.cfg soft.cfg
fi

# The two names the wrong way round, the map already made: the
# configuration given as the map is refused, and neither file changes. A
# node map whose domain holds the gateway keyword is still a node map.
run typical.cfg swapped.em >/dev/null
gateway_is=': it is a gateway configuration'
expect swapped-names 3 "Cannot open the output file typical.cfg$gateway_is" typical.cfg \
	"$typical_cfg" swapped.em typical.cfg
expect swapped-names-map-stays 3 "Cannot open the output file typical.cfg$gateway_is" \
	swapped.em "$typical_map" swapped.em typical.cfg
printf '10=alpha.mapstylelocal.org\r\n' >keyword.em
expect keyword-in-a-record 0 "$typical_run" keyword.em "$typical_map" typical.cfg keyword.em

# Standard output on the map itself, by any of its names, appended to it
# (`>>`) or opened over it (`1<>`): the console's lines would go into the
# map. Refused, with not a line written: the earlier map stays as it was,
# and the status says why. (Under wine, standard output from a shell has
# no file identity to ask; windows.sh redirects it as Windows does.)
if [ -n "$posix" ]; then
	printf 'kept\r\n' >self.em
	spellings='self.em ./self.em'
	ln self.em self-hard.em 2>/dev/null && spellings="$spellings self-hard.em"
	ln -s self.em self-soft.em 2>/dev/null && spellings="$spellings self-soft.em"
	printf 'kept\r\n' >file.want
	for spelling in $spellings; do
		for redirect in append over; do
			begin "console-is-the-map-$redirect-$spelling"
			printf 'kept\r\n' >self.em
			if [ $redirect = append ]; then
				run same.cfg "$spelling" >>self.em 2>&1
			else
				run same.cfg "$spelling" 1<>self.em 2>&1
			fi
			got=$?
			[ "$got" = 3 ] || fail "exit status $got, expected 3"
			if ! cmp -s file.want self.em; then
				fail "self.em differs"
				dump file.want self.em
			fi
			leaves_nothing
			verdict
		done
	done
	rm -f self.em self-hard.em self-soft.em
fi

# Standard output into the configuration itself: emptied by the shell
# (`>`), or appended to while it is read (`>>`). Refused with status 2 and
# not a line written: the earlier map stays, and an appended configuration
# keeps its bytes.
if [ -n "$posix" ]; then
	printf 'kept\r\n' >kept.want
	for redirect in empty append; do
		begin "console-is-the-configuration-$redirect"
		printf '%b' "$config" >own.cfg
		printf 'kept\r\n' >own.em
		if [ $redirect = empty ]; then
			run own.cfg own.em >own.cfg 2>&1
		else
			run own.cfg own.em >>own.cfg 2>&1
		fi
		got=$?
		[ "$got" = 2 ] || fail "exit status $got, expected 2"
		cmp -s kept.want own.em || fail "the earlier map changed: $(od -c own.em)"
		if [ $redirect = append ]; then
			printf '%b' "$config" >own.want
			cmp -s own.want own.cfg || fail "the configuration changed: $(od -c own.cfg)"
		fi
		rm -f own.cfg own.em own.want
		leaves_nothing
		verdict
	done
	rm -f kept.want
fi

# Errors while writing or reading are failures, not "Done".
if [ -z "$dos" ] && [ -w /dev/full ]; then
	expect full-disk 3 "$(lines "$typical_sites" 'Cannot write the output file /dev/full: the disk is full')" \
		/dev/full - typical.cfg /dev/full
fi
if [ -n "$linux" ] && [ -r /proc/self/mem ]; then
	expect read-error 2 'Cannot read the input file /proc/self/mem: an input/output error' read.em absent \
		/proc/self/mem read.em
	printf 'kept\r\n' >kept.em
	expect read-error-keeps-map 2 'Cannot read the input file /proc/self/mem: an input/output error' kept.em \
		'kept\r\n' /proc/self/mem kept.em
fi

# A failed run leaves the earlier node map as it was.
mkdir dir.em
expect map-is-directory 3 'Cannot open the output file dir.em: it is a directory' dir.em - \
	typical.cfg dir.em
# A name that ends in a slash names a directory or nothing, never a file.
if [ -n "$posix" ]; then
	expect map-is-directory-slash 3 'Cannot open the output file dir.em/: it is a directory' \
		dir.em - typical.cfg dir.em/
	printf 'kept\r\n' >kept.em
	expect map-is-file-slash 3 'Cannot open the output file kept.em/' kept.em 'kept\r\n' \
		typical.cfg kept.em/
fi
if [ -n "$posix" ]; then
	# A file size limit fails the map's writes; the console, a pipe, has none.
	awk 'BEGIN { for (i = 1; i <= 400; i++) printf "site s%d 1:1/%d\r\n", i, i }' >many.cfg
	printf 'kept\r\n' >kept.em
	begin file-size-limit
	{ (ulimit -f 4 && run many.cfg kept.em); echo $? >status; } | cat >console.got
	ended console.got "$(cat status)" 3 "Cannot write the output file kept.em: the file is too large"
	[ "$(cat kept.em)" = "kept$cr" ] || fail "the earlier map changed"
	leaves_nothing
	verdict

	# No console at all: no console line gets into the map, even when
	# there are more than the console holds back.
	awk 'BEGIN { for (i = 1; i <= 30000; i++) printf "site s%d 1:1/%d\r\n", i, i }' >lines.cfg
	run lines.cfg lines.em >/dev/null
	run lines.cfg closed.em <&- >&- 2>&-
	check closed-console-status [ $? = 0 ]
	check closed-console-map cmp -s closed.em lines.em

	# The new map keeps the earlier one's permissions, and a symbolic link
	# keeps pointing at the map.
	printf 'kept\r\n' >kept.em
	chmod 640 kept.em
	expect keeps-permissions 0 "$typical_run" kept.em "$typical_map" typical.cfg kept.em
	check keeps-permissions-640 [ "$(ls -l kept.em | cut -c1-10)" = "-rw-r-----" ]
	printf 'kept\r\n' >real.em
	ln -s real.em link.em
	expect through-link 0 "$typical_run" real.em "$typical_map" typical.cfg link.em
	check link-stays-a-link [ -L link.em ]
	ln -s new.em dangle.em
	expect dangling-link 0 "$typical_run" new.em "$typical_map" typical.cfg dangle.em
	check dangling-link-stays-a-link [ -L dangle.em ]
fi

# A map that is no plain file is written in place; a device read as the
# configuration is read as it is.
if [ "$platform" != posix ]; then
	expect nul-map 0 "$typical_run" nul - typical.cfg nul
	printf 'kept\r\n' >kept.em
	expect nul-config 2 'Cannot open the input file nul' kept.em 'kept\r\n' nul kept.em
fi
if [ -z "$dos" ] && [ -w /dev/null ]; then
	expect dev-null 0 "$typical_run" /dev/null - typical.cfg /dev/null
fi

summary "end to end"
