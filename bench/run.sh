#!/bin/sh
# Measures the whole program: the shipped example beside the least a run
# that keeps the same promise costs (KEEP_PROMISE) and beside cat; and
# configurations of 1,000 to 10,000,000 sites written by make_config, with
# lines as people write them and with the regular lines of earlier benches,
# beside the same conversion in awk (convert.awk) and beside the I/O floor
# (cat reading the configuration, and cat writing a new file of the map's
# size), with the console to /dev/null. Counts its instructions per line
# and its peak memory. Each tool it uses is optional and named when
# missing: hyperfine, mawk, valgrind, gnuplot.
#
# usage: run.sh TALWICK MAKE_CONFIG AWK_FILE PEAK_RSS EXAMPLE WORK_DIR [KEEP_PROMISE [LARGEST]]
# PEAK_RSS and KEEP_PROMISE may be empty. The files go into a directory of
# their own under WORK_DIR (a tmpfs such as /dev/shm measures the program,
# not the disk), which is removed at the end; the plot, of the lines as
# people write them, is copied to WORK_DIR. LARGEST (10000000) is the
# largest size measured.

talwick=$1 make_config=$2 awk_file=$3 peak_rss=$4 example=$5 parent=$6 promise=$7
largest=${8:-10000000}
# The runs happen in a directory of their own: a name given relative to the
# caller's is made whole first, and a missing file stops the bench before it
# prints a table of nothing.
whole()
{
	case $1 in
	/* | '') printf '%s' "$1" ;;
	*) printf '%s/%s' "$PWD" "$1" ;;
	esac
}
talwick=$(whole "$talwick") make_config=$(whole "$make_config")
awk_file=$(whole "$awk_file") peak_rss=$(whole "$peak_rss") example=$(whole "$example")
promise=$(whole "$promise")
parent=$(whole "$parent")
for file in "$talwick" "$make_config"; do
	[ -x "$file" ] || {
		echo "run.sh: $file: no program there" >&2
		exit 1
	}
done
for file in "$awk_file" "$example"; do
	[ -f "$file" ] || {
		echo "run.sh: $file: no file there" >&2
		exit 1
	}
done
[ -d "$parent" ] || {
	echo "run.sh: $parent: no directory there" >&2
	exit 1
}
# cat is timed in the caller's locale too, which it looks up and talwick
# never does.
callers_locale=${LC_ALL-none}
callers_lang=${LANG-}
export LC_ALL=C
work=$(mktemp -d "$parent/talwick-bench.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT PIPE TERM
cd "$work" || exit 1
echo "files in $work (removed at the end)"

have()
{
	command -v "$1" >/dev/null || {
		echo "($1 is not installed: $2 left out)"
		return 1
	}
}

# config KIND N: the lines as people write them (realistic), or the
# regular lines of earlier benches, in KIND-N.cfg.
config()
{
	case $1 in
	realistic) [ -f "$1-$2.cfg" ] || "$make_config" "$2" >"$1-$2.cfg" ;;
	regular) [ -f "$1-$2.cfg" ] || "$make_config" --regular "$2" >"$1-$2.cfg" ;;
	esac
}

# Each argument in single quotes, as hyperfine splits its command.
quoted()
{
	for arg; do
		printf "'%s' " "$(printf '%s' "$arg" | sed "s/'/'\\\\''/g")"
	done
}

# The median wall time, in seconds, of RUNS runs of COMMAND with its
# standard output to OUT.
median()
{
	runs=$1 out=$2
	shift 2
	if [ -n "$hyperfine" ]; then
		hyperfine -N -w 3 -r "$runs" --output="$out" --export-json time.json \
			"$(quoted "$@")" >/dev/null 2>&1 &&
			sed -n 's/^ *"median": *\([0-9.e-]*\).*/\1/p' time.json | head -n 1
		return
	fi
	i=0
	: >times
	while [ $i -lt "$runs" ]; do
		start=$(date +%s%N)
		"$@" >"$out"
		echo $(($(date +%s%N) - start)) >>times
		i=$((i + 1))
	done
	sort -n times | awk '{ t[NR] = $1 } END {
		m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
		print m / 1e9 }'
}

# Peak resident memory of COMMAND, in KiB, or "-".
peak()
{
	if [ -x "$peak_rss" ]; then
		"$peak_rss" rss "$@" >/dev/null && cat rss
	else
		echo -
	fi
}

ms()
{
	awk -v t="$1" 'BEGIN { printf "%.2f ms", t * 1000 }'
}

hyperfine=
have hyperfine "hyperfine's timing (medians of date timings instead)" && hyperfine=yes
# A date timing counts the start of date's own processes: its times are not
# those of the README, nor comparable with them.
uncomparable="NOT COMPARABLE: without hyperfine (Debian: apt-get install hyperfine) the times"
uncomparable="$uncomparable are medians of date timings, not comparable with the README's"
[ -n "$hyperfine" ] || echo "$uncomparable"
awk_peer=
have mawk "the awk comparison" && awk_peer=yes

# The middle one of five numbers, and of three.
middle()
{
	printf '%s\n' "$@" | sort -g | sed -n 3p
}

middle3()
{
	printf '%s\n' "$@" | sort -g | sed -n 2p
}

echo
echo "the shipped example (the middle of five medians of 200 runs, each taken"
echo "in turn; console to /dev/null):"
echo
cp "$example" example.cfg
# In the caller's locale, as the caller has it set; the numbers the bench
# reads back stay in C's form.
in_callers_locale()
{
	if [ "$callers_locale" = none ]; then
		unset LC_ALL
		export LC_NUMERIC=C
	else
		LC_ALL=$callers_locale
	fi
	"$@"
}

cat_times= mine_times= local_times= promise_times= ratios=
for round in 1 2 3 4 5; do
	cat_times="$cat_times $(median 200 /dev/null cat example.cfg)"
	mine=$(median 200 /dev/null "$talwick" example.cfg example.map)
	mine_times="$mine_times $mine"
	local_times="$local_times $(in_callers_locale median 200 /dev/null cat example.cfg)"
	if [ -x "$promise" ]; then
		least=$(median 200 /dev/null "$promise" example.cfg promise.map)
		promise_times="$promise_times $least"
		ratios="$ratios $(awk -v a="$mine" -v b="$least" 'BEGIN { print a / b }')"
	fi
done
cat_time=$(middle $cat_times)
mine=$(middle $mine_times)
local_time=$(middle $local_times)
echo "| what | time | peak memory |"
echo "| --- | ---: | ---: |"
echo "| cat example.cfg | $(ms "$cat_time") | $(peak cat example.cfg) KiB |"
if [ "$callers_locale" = none ]; then
	locale_named="LANG=${callers_lang:-(unset)}"
else
	locale_named="LC_ALL=$callers_locale"
fi
echo "| cat example.cfg, in the caller's locale ($locale_named) | $(ms "$local_time") | - |"
if [ -n "$promise_times" ]; then
	echo "| keep_promise example.cfg promise.map (the promise kept, nothing converted) |" \
		"$(ms "$(middle $promise_times)") | $(peak "$promise" example.cfg promise.map) KiB |"
fi
echo "| talwick example.cfg example.map | $(ms "$mine") | $(peak "$talwick" example.cfg example.map) KiB |"
if [ -n "$ratios" ]; then
	echo
	echo "talwick / keep_promise: $(middle $ratios) (the middle of the five rounds' ratios," \
		"from $(printf '%s\n' $ratios | sort -g | head -n 1) to $(printf '%s\n' $ratios | sort -g | tail -n 1))"
else
	have keep_promise "the example against the least a run that keeps the promise costs" || :
fi

shell_start=$(median 100 /dev/null sh -c :)
echo
echo "time and memory against size (medians; console to /dev/null); lines as"
echo "people write them (realistic), and the regular lines of earlier benches:"
echo
echo "| sites | lines | bytes | talwick | ns a line | awk | awk / talwick | I/O floor | talwick / floor | peak memory |"
echo "| ---: | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"
: >scaling.dat
for n in 1000 10000 100000 1000000 10000000; do
	[ "$n" -le "$largest" ] || continue
	for kind in realistic regular; do
		config "$kind" "$n"
		file=$kind-$n.cfg
		runs=$([ "$n" -ge 10000000 ] && echo 3 || echo 10)
		# Three rounds, talwick and the floor taken in turn in each, as the
		# machine's speed drifts: the middle time of each and the middle ratio.
		mine_times= floor_times= ratios=
		for round in 1 2 3; do
			mine=$(median "$runs" /dev/null "$talwick" "$file" talwick.map)
			# Reading the configuration and writing a new file of the map's
			# size, as cat does them. A shell makes the new file each time; its
			# own start is taken off.
			floor_in=$(median "$runs" /dev/null cat "$file")
			floor_out=$(median "$runs" /dev/null sh -c 'cat "$1" >"$2"' sh talwick.map copy.map)
			floor=$(awk -v i="$floor_in" -v o="$floor_out" -v s="$shell_start" \
				'BEGIN { print i + (o > s ? o - s : 0) }')
			mine_times="$mine_times $mine" floor_times="$floor_times $floor"
			ratios="$ratios $(awk -v a="$mine" -v b="$floor" 'BEGIN { print a / b }')"
		done
		mine=$(middle3 $mine_times) floor=$(middle3 $floor_times) ratio_floor=$(middle3 $ratios)
		theirs=-
		ratio=-
		if [ -n "$awk_peer" ]; then
			theirs=$(median "$runs" /dev/null mawk -v out=awk.map -f "$awk_file" "$file")
			ratio=$(awk -v a="$theirs" -v b="$mine" 'BEGIN { printf "%.1f", a / b }')
			cmp -s talwick.map awk.map || echo "(the node maps of $n $kind sites differ)"
		fi
		memory=$(peak "$talwick" "$file" rss.map)
		awk -v n="$n" -v k="$kind" -v lines="$(grep -c '' "$file")" -v bytes="$(wc -c <"$file")" \
			-v a="$mine" -v b="$theirs" -v r="$ratio" -v f="$floor" -v q="$ratio_floor" \
			-v m="$memory" 'BEGIN {
			printf "| %d | %s | %d | %.1f ms | %.1f | %s | %s | %.1f ms | %.2f | %s KiB |\n", n, k,
				bytes, a * 1000, a * 1e9 / lines, b == "-" ? "-" : sprintf("%.1f ms", b * 1000), r,
				f * 1000, q, m }'
		[ "$kind" = realistic ] && echo "$n $mine $theirs $floor" >>scaling.dat
		# One configuration at a time: the largest is 510 MB.
		rm -f talwick.map awk.map rss.map copy.map "$file"
	done
done

if have gnuplot "the plot" && [ -n "$awk_peer" ]; then
	gnuplot <<-'EOF'
		set terminal svg size 640,400 font "sans,12"
		set output "scaling.svg"
		set logscale xy
		set xlabel "sites"
		set ylabel "seconds (median)"
		set key top left
		set grid
		plot "scaling.dat" using 1:2 with linespoints title "talwick", \
		     "scaling.dat" using 1:3 with linespoints title "awk", \
		     "scaling.dat" using 1:4 with linespoints title "I/O floor"
	EOF
	cp scaling.svg "$parent/scaling.svg" && echo "plot: $parent/scaling.svg"
fi

if have valgrind "the instruction count"; then
	count()
	{
		valgrind --tool=callgrind --callgrind-out-file=/dev/null "$talwick" "$1" \
			callgrind.map 2>&1 >/dev/null | sed -n 's/.*Collected : //p'
	}
	echo
	for kind in realistic regular; do
		config "$kind" 10
		config "$kind" 100000
		small=$(count "$kind-10.cfg") large=$(count "$kind-100000.cfg")
		lines=$(($(grep -c '' "$kind-100000.cfg") - $(grep -c '' "$kind-10.cfg")))
		echo "instructions, $kind lines: $small for 10 sites, $large for 100000 sites:" \
			"$(((large - small) / lines)) per line added ($lines lines)"
	done
	rm -f callgrind.map
fi
