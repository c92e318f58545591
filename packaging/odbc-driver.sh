#!/bin/sh
# Registers FreeTDS as the ODBC driver named "SQL Server", the name Tabulon connects through,
# and takes that registration back. Used by scripts/install-deps.sh and by the Debian package's
# install and remove steps.
#
#   odbc-driver.sh register [RECORD]    registers FreeTDS unless some driver already carries
#                                       the name (an existing driver is never replaced); when it
#                                       did register and RECORD is given, notes so in RECORD
#   odbc-driver.sh unregister RECORD    takes back only a registration RECORD notes, and only
#                                       while the entry still names the driver registered then
#
# odbcinst decides which odbcinst.ini it edits (ODBCSYSINI, ODBCINSTINI; /etc by default).
set -eu

name="SQL Server"

driver_path() {
  odbcinst -q -d -n "$name" 2>/dev/null | sed -n 's/^Driver[[:space:]]*=[[:space:]]*//p' | head -n1
}

case "${1:-}" in
  register)
    record=${2:-}
    if odbcinst -q -d -n "$name" >/dev/null 2>&1; then
      exit 0
    fi
    tds=$(dpkg -L tdsodbc 2>/dev/null | grep -m1 '/libtdsodbc\.so$' || true)
    if [ -z "$tds" ]; then
      echo "FreeTDS (tdsodbc) is not installed: no ODBC driver registered as \"$name\"." >&2
      exit 0
    fi
    tmp=$(mktemp)
    trap 'rm -f "$tmp"' EXIT
    printf '[%s]\nDescription=FreeTDS ODBC driver for Microsoft SQL Server\nDriver=%s\nSetup=%s\nUsageCount=1\n' \
      "$name" "$tds" "$(dirname "$tds")/libtdsS.so" > "$tmp"
    odbcinst -i -d -f "$tmp" >/dev/null
    if [ -n "$record" ]; then
      mkdir -p "$(dirname "$record")"
      printf '%s\n' "$tds" > "$record"
    fi
    echo "Registered FreeTDS ($tds) as ODBC driver \"$name\"."
    ;;
  unregister)
    record=${2:?unregister needs the record file}
    [ -f "$record" ] || exit 0
    registered=$(head -n1 "$record")
    if [ -n "$registered" ] && [ "$(driver_path)" = "$registered" ]; then
      odbcinst -u -d -n "$name" >/dev/null
      echo "Removed the ODBC driver registration \"$name\" ($registered)."
    fi
    rm -f "$record"
    ;;
  *)
    echo "usage: $0 register [RECORD] | unregister RECORD" >&2
    exit 2
    ;;
esac
