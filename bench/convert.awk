# The conversion written in awk, as an operator might write it: the yardstick
# that talwick's speed is measured against. It covers the common paths only:
# a line of the generated configurations, not every corner of the format
# (no carriage return inside a line, no signs, tabs or 16-bit wrap-around in
# addresses, no limits on field lengths).
# usage: LC_ALL=C mawk -v out=NODEMAP -f convert.awk CONFIG
BEGIN {
	domain = ""
	print "TALWICK - BREX/MORLAN Interfacing Utility"
	print "the same conversion in awk"
}
{
	line = $0
	if ((stop = index(line, "\032")) > 0)
		line = substr(line, 1, stop - 1)
	gsub(/\r/, "", line)
	if ((semicolon = index(line, ";")) > 0)
		line = substr(line, 1, semicolon - 1)
	sub(/ +$/, "", line)
	if (line == "")
		next
	line = tolower(line)
	if (index(line, "mapstylelocal") > 0) {
		if ((at = index(line, "@")) == 0)
			next
		domain = substr(line, at + 1)
		print "Gateway: " domain
		next
	}
	if (substr(line, 1, 5) != "site ")
		next
	count = split(substr(line, 6), field, / +/)
	first = field[1] == "" ? 2 : 1
	name = field[first]
	address = field[first + 1]
	if (name == "local" || !match(address, /^[0-9]+:[0-9]+\/[0-9]+/))
		next
	split(substr(address, 1, RLENGTH), number, /[:\/]/)
	zone = number[1] % 65536
	net = number[2] % 65536
	node = number[3] % 65536
	if (zone == 0 || net == 0 || node == 0)
		next
	printf "Site: %-25s  Address: %d:%d/%d\n", name, zone, net, node
	if (name == "bounce")
		printf "%d=Ignore\r\n", node > out
	else
		printf "%d=%s.%s\r\n", node, name, domain > out
}
END { print "Done d00d!" }
