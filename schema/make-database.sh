#!/usr/bin/env bash
# Creates the shipped database file from base.sql with the embedded engine (no server).
# Usage: make-database.sh <output.fdb> <base.sql>
set -euo pipefail
out="$1"; sql="$2"
tmp="${out}.tmp"
rm -f "$tmp"
ISQL=$(command -v isql-fb || command -v isql || true)
[ -n "$ISQL" ] || { echo "isql-fb not found (package firebird3.0-utils)" >&2; exit 1; }
echo "CREATE DATABASE '$tmp' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;" | "$ISQL" -q
"$ISQL" -q -b -i "$sql" "$tmp"
mv -f "$tmp" "$out"
chmod 0664 "$out"
