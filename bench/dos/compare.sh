#!/bin/sh
# Times TALWICK.COM on a large configuration under DOSBox's normal core,
# beside READFILE.COM (readfile.cpp, which the DOS build makes beside
# TALWICK.COM), which only reads the same file in 4 KiB blocks: the floor of
# any DOS program that reads it. Both run, in turn, in one DOSBox
# session, so that the emulator's speed of the moment weighs on both alike.
# A run's time is the span between marker files that the batch file writes
# before and after it, as the host's clock stamps them.
#
# usage: compare.sh TALWICK.COM MAKE_CONFIG [SITES [RUNS [HOST_TALWICK]]]
# SITES defaults to 1,000,000 and RUNS to 3. With HOST_TALWICK, the DOS node
# map must also be the host build's, byte for byte. CYCLES is DOSBox's
# setting, max by default: "fixed 30000" runs that many of the emulator's
# cycles a millisecond, so that a time counts cycles, whatever the host's
# speed of the moment, as long as the host keeps up.

com=$1 make_config=$2 sites=${3:-1000000} runs=${4:-3} host=$5
com=$(cd "$(dirname "$com")" && pwd)/$(basename "$com")
case $make_config in /*) ;; *) make_config=$PWD/$make_config ;; esac
case $host in /* | '') ;; *) host=$PWD/$host ;; esac
parent=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && parent=/dev/shm
work=$(mktemp -d "$parent/talwick-dos.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# The DOS build makes READFILE.COM beside TALWICK.COM.
cp "$(dirname "$com")/readfile.com" READFILE.COM || exit 1
cp "$com" TALWICK.COM
"$make_config" "$sites" >BIG.CFG || exit 1
echo "$sites sites, $(wc -c <BIG.CFG) bytes, $runs runs, cycles=${CYCLES:-max}"

# A failed run goes to a label of its own: a redirection on an "if" line
# would make its file whatever the test.
{
	printf '@echo off\r\n'
	i=1
	while [ "$i" -le "$runs" ]; do
		printf 'echo.>R%sA.TXT\r\nREADFILE BIG.CFG\r\nif errorlevel 1 goto failed\r\n' "$i"
		printf 'echo.>R%sB.TXT\r\nTALWICK BIG.CFG BIG.EM > OUT.TXT\r\n' "$i"
		printf 'if errorlevel 1 goto failed\r\necho.>R%sC.TXT\r\n' "$i"
		i=$((i + 1))
	done
	printf 'goto end\r\n:failed\r\necho.>FAILED.TXT\r\n:end\r\nexit\r\n'
} >RUN.BAT
printf '[sdl]\noutput=surface\n[cpu]\ncore=normal\ncycles=%s\n' "${CYCLES:-max}" >dosbox.conf
HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy dosbox -conf dosbox.conf \
	-c "mount c \"$work\"" -c "c:" -c "RUN.BAT" >dosbox.log 2>&1 </dev/null

if [ -f FAILED.TXT ] || [ ! -f "R${runs}C.TXT" ]; then
	echo "a run failed:"
	cat OUT.TXT 2>/dev/null
	exit 1
fi
if [ -n "$host" ]; then
	"$host" BIG.CFG HOST.EM >/dev/null || exit 1
	cmp -s BIG.EM HOST.EM || {
		echo "the DOS node map differs from the host's"
		exit 1
	}
	echo "the node map is the host build's, byte for byte"
fi

stamp()
{
	stat -c '%.3Y' "$1"
}
echo
echo "| run | READFILE | TALWICK | TALWICK / READFILE |"
echo "| ---: | ---: | ---: | ---: |"
i=1
while [ "$i" -le "$runs" ]; do
	awk -v i="$i" -v a="$(stamp "R${i}A.TXT")" -v b="$(stamp "R${i}B.TXT")" \
		-v c="$(stamp "R${i}C.TXT")" 'BEGIN {
		printf "| %d | %.2f s | %.2f s | %.1f |\n", i, b - a, c - b, (c - b) / (b - a) }'
	i=$((i + 1))
done
