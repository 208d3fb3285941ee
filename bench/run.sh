#!/bin/sh
# Measures the whole program on configurations of 1,000 to 10,000,000 sites
# written by make_config, beside the same conversion in awk (convert.awk),
# with its files on /dev/shm where there is one and the console to
# /dev/null. Counts its instructions per line and its peak memory. Each
# tool it uses is optional and named when missing: hyperfine, mawk,
# valgrind, gnuplot.
#
# usage: run.sh TALWICK MAKE_CONFIG AWK_FILE PEAK_RSS WORK_DIR [LARGEST]
# PEAK_RSS may be empty. LARGEST (10000000) is the largest size measured.

talwick=$1 make_config=$2 awk_file=$3 peak_rss=$4 work=$5 largest=${6:-10000000}
export LC_ALL=C
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
	work=/dev/shm/talwick-bench
fi
mkdir -p "$work" && cd "$work" || exit 1
echo "files in $work"

have()
{
	command -v "$1" >/dev/null || {
		echo "($1 is not installed: $2 left out)"
		return 1
	}
}

config()
{
	[ -f "sites-$1.cfg" ] || "$make_config" "$1" >"sites-$1.cfg"
}

# The median wall time of COMMAND, in seconds, over RUNS runs.
median()
{
	runs=$1
	shift
	if [ -n "$hyperfine" ]; then
		hyperfine -N -w 1 -r "$runs" --export-json time.json "$*" >/dev/null 2>&1 &&
			sed -n 's/^ *"median": *\([0-9.e-]*\).*/\1/p' time.json | head -n 1
	else
		start=$(date +%s%N)
		i=0
		while [ $i -lt "$runs" ]; do
			$* >/dev/null
			i=$((i + 1))
		done
		echo "$(( ($(date +%s%N) - start) / runs ))" | awk '{ print $1 / 1e9 }'
	fi
}

hyperfine=
have hyperfine "repeated timing (one pass of date instead)" && hyperfine=yes
awk_peer=
have mawk "the awk comparison" && awk_peer=yes

echo
echo "time and memory against size (medians; console to /dev/null):"
echo
echo "| sites | bytes | talwick | awk | awk / talwick | peak memory |"
echo "| ---: | ---: | ---: | ---: | ---: | ---: |"
: >scaling.dat
for n in 1000 10000 100000 1000000 10000000; do
	[ "$n" -le "$largest" ] || continue
	config "$n"
	runs=$([ "$n" -ge 10000000 ] && echo 3 || echo 10)
	mine=$(median "$runs" "$talwick" "sites-$n.cfg" talwick.map)
	theirs=-
	ratio=-
	if [ -n "$awk_peer" ]; then
		theirs=$(median "$runs" mawk -v out=awk.map -f "$awk_file" "sites-$n.cfg")
		ratio=$(awk -v a="$theirs" -v b="$mine" 'BEGIN { printf "%.1f", a / b }')
		cmp -s talwick.map awk.map || echo "(the node maps of $n sites differ)"
	fi
	memory=-
	if [ -x "$peak_rss" ]; then
		"$peak_rss" rss "$talwick" "sites-$n.cfg" rss.map >/dev/null
		memory="$(cat rss) KiB"
	fi
	awk -v n="$n" -v bytes="$(wc -c <"sites-$n.cfg")" -v a="$mine" -v b="$theirs" \
		-v r="$ratio" -v m="$memory" 'BEGIN {
		printf "| %d | %d | %.1f ms | %s | %s | %s |\n", n, bytes, a * 1000,
			b == "-" ? "-" : sprintf("%.1f ms", b * 1000), r, m }'
	echo "$n $mine $theirs" >>scaling.dat
	rm -f talwick.map awk.map rss.map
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
		     "scaling.dat" using 1:3 with linespoints title "awk"
	EOF
	echo "plot: $work/scaling.svg"
fi

if have valgrind "the instruction count"; then
	config 10
	config 100000
	count()
	{
		valgrind --tool=callgrind --callgrind-out-file=/dev/null "$talwick" "sites-$1.cfg" \
			callgrind.map 2>&1 >/dev/null | sed -n 's/.*Collected : //p'
	}
	small=$(count 10) large=$(count 100000)
	lines=$(($(grep -c '' sites-100000.cfg) - $(grep -c '' sites-10.cfg)))
	echo
	echo "instructions: $small for 10 sites, $large for 100000 sites:" \
		"$(((large - small) / lines)) per line added ($lines lines)"
	rm -f callgrind.map
fi
