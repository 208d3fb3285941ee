# Turns NEWS.md into a Debian changelog: an entry for each version, an item
# for each bullet or paragraph, rewrapped to 79 columns.
#
# usage: awk -v package=NAME -v maintainer='NAME <MAIL>' -f changelog.awk DATES NEWS.md
# DATES holds a line "VERSION DATE" for each version, the date as in a mail.

NR == FNR {
	version = $1
	sub(/^[^ ]+ /, "")
	date[version] = $0
	next
}

/^## / {
	end_item()
	end_entry()
	version = $2
	if (entries++)
		print ""
	printf "%s (%s) unstable; urgency=medium\n\n", package, version
	next
}

!entries { next }

/^- / {
	end_item()
	text = substr($0, 3)
	next
}

/^[ \t]*$/ {
	end_item()
	next
}

{
	sub(/^ +/, "")
	text = text == "" ? $0 : text " " $0
}

END {
	if (failed)
		exit 1
	end_item()
	end_entry()
}

function end_item(words, n, i, line, first)
{
	if (text == "")
		return
	gsub(/\*\*|`/, "", text)
	n = split(text, words, / +/)
	first = "  *"
	line = first
	for (i = 1; i <= n; i++) {
		if (line != first && line != "   " && length(line) + 1 + length(words[i]) > 79) {
			print line
			line = "   "
		}
		line = line " " words[i]
	}
	print line
	text = ""
}

function end_entry()
{
	if (!entries)
		return
	if (!(version in date)) {
		print "changelog.awk: no date for " version > "/dev/stderr"
		failed = 1
		exit 1
	}
	printf "\n -- %s  %s\n", maintainer, date[version]
}
