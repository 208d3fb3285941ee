#!/bin/sh
# The README.TXT of a DOS or Windows zip reads well there: every line ends
# in CR LF and fits in 79 columns, and configure left no @NAME@ behind.
#
# usage: readme_txt.sh README.TXT
file=$1
[ -s "$file" ] || { echo "FAIL: $file is missing or empty"; exit 1; }
LC_ALL=C awk -v file="$file" '
	{ sub(/\r$/, "") || bare++ }
	length > 79 { print "FAIL: " file ":" NR ": " length " columns"; bad++ }
	/@[A-Za-z_]+@/ { print "FAIL: " file ":" NR ": not filled in: " $0; bad++ }
	END {
		if (bare) { print "FAIL: " file ": " bare " lines without CR LF"; bad++ }
		if (!bad) print file ": " NR " lines, CR LF, at most 79 columns"
		exit bad != 0
	}' "$file"
