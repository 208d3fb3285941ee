#!/bin/sh
# Times the whole program on a configuration of a million sites, beside the
# same conversion in awk when it is there, and counts its instructions per
# line and its peak memory when valgrind and the memory probe are there.
#
# usage: run.sh TALWICK PEAK_RSS WORK_DIR PEERS_DIR

talwick=$1 peak_rss=$2 work=$3 peers=$4
sites=1000000
mkdir -p "$work" && cd "$work" || exit 1

# Writes the configuration of N sites to FILE, as the peers' generator does.
generate()
{
	if [ -f "$peers/bigcfg.py" ] && command -v python3 >/dev/null; then
		python3 "$peers/bigcfg.py" "$1" >"$2"
	else
		awk -v n="$1" 'BEGIN {
			printf "; gateway configuration\r\nMapStyleLocal gate@F280.N2.FidoNet.Org\r\n"
			for (i = 0; i < n; i++) {
				if (i % 1000 == 999)
					printf "mapstylelocal user@F%d.N2.FidoNet.Org\r\n", int(i / 1000)
				if (i % 10 == 0)
					printf "; sites of net %d\r\n", int(i / 10)
				printf "Site  Node%d  2:%d/%d   ; sysop %d\r\n", i, 280 + i % 50, 1 + i % 9999, i
			}
			printf "\032"
		}' >"$2"
	fi
}

for n in 10 100000 $sites; do
	[ -f "sites-$n.cfg" ] || generate $n "sites-$n.cfg"
done
echo "configuration: $sites sites, $(wc -c <sites-$sites.cfg) bytes"

talwick_run="$talwick sites-$sites.cfg talwick.map"
awk_run=
if command -v mawk >/dev/null && [ -f "$peers/convert.awk" ]; then
	awk_run="env LC_ALL=C mawk -v out=awk.map -f $peers/convert.awk sites-$sites.cfg"
fi

echo
echo "wall time, console to /dev/null:"
if command -v hyperfine >/dev/null; then
	hyperfine -N -w 2 -r 20 --export-json times.json "$talwick_run" ${awk_run:+"$awk_run"}
	# hyperfine's summary compares means; the medians are steadier here.
	if command -v python3 >/dev/null; then
		python3 -c 'import json, sys
runs = json.load(open(sys.argv[1]))["results"]
for r in runs:
    print("median %8.1f ms: %s" % (r["median"] * 1000, r["command"]))
if len(runs) == 2:
    print("ratio of the medians: %.1f" % (runs[1]["median"] / runs[0]["median"]))' times.json
	fi
else
	for run in "$talwick_run" ${awk_run:+"$awk_run"}; do
		start=$(date +%s%N)
		for i in 1 2 3 4 5; do $run >/dev/null; done
		echo "$(( ($(date +%s%N) - start) / 5000000 )) ms: $run"
	done
fi

if command -v valgrind >/dev/null; then
	echo
	count()
	{
		valgrind --tool=callgrind --callgrind-out-file=/dev/null "$talwick" "sites-$1.cfg" \
			callgrind.map 2>&1 >/dev/null | sed -n 's/.*Collected : //p'
	}
	small=$(count 10) large=$(count 100000)
	lines=$(( $(grep -c '' sites-100000.cfg) - $(grep -c '' sites-10.cfg) ))
	echo "instructions: $small for 10 sites, $large for 100000 sites:" \
		"$(( (large - small) / lines )) per line added ($lines lines)"
fi

if [ -x "$peak_rss" ]; then
	"$peak_rss" rss.small "$talwick" sites-10.cfg rss.map >/dev/null
	"$peak_rss" rss.large "$talwick" "sites-$sites.cfg" rss.map >/dev/null
	echo "peak memory: $(cat rss.small) KiB for 10 sites, $(cat rss.large) KiB for $sites sites"
fi
