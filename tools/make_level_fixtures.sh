#!/usr/bin/env bash
# Makes the GRIB edition 1 files of the wind level tests in tests/data/grib/
# with ecCodes' grib_filter, and keeps ecCodes' values of every node beside
# them (grib_get_data), so the tests need no ecCodes when they run. Also the
# two compressed streams of the loader's bounds in tests/data/gribload/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/tests/data/grib"
samples=/usr/share/eccodes/samples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

head='set Ni = 4; set Nj = 3;
set latitudeOfFirstGridPointInDegrees = 52; set longitudeOfFirstGridPointInDegrees = 2;
set latitudeOfLastGridPointInDegrees = 50; set longitudeOfLastGridPointInDegrees = 5;
set iDirectionIncrementInDegrees = 1; set jDirectionIncrementInDegrees = 1;
set dataDate = 20240601; set dataTime = 1200; set unitOfTimeRange = 1; set timeRangeIndicator = 0;
set decimalScaleFactor = 2; set bitsPerValue = 16;'
ncep='set centre = 7; set subCentre = 0; set generatingProcessIdentifier = 81; set table2Version = 2;'
ecmwf='set centre = 98; set subCentre = 0; set generatingProcessIdentifier = 145; set table2Version = 128;'

# One record: parameter, level type, level, step; its 12 values differ from
# every other record's (base + node / 4).
n=0
record() {
  n=$((n + 1))
  local values="" i
  for i in $(seq 0 11); do values="$values${values:+, }$(( (n * 10) % 90 - 40 )).$(( i * 25 % 100 ))"; done
  echo "set indicatorOfParameter = $1; set indicatorOfTypeOfLevel = $2; set level = $3; set P1 = $4;"
  echo "set values = { $values }; write;"
}
make() {  # name, centre rules, records (param:type:level:step ...)
  local name=$1 centre=$2 r
  shift 2
  { echo "$centre $head"; for r in "$@"; do IFS=: read -r p t l s <<< "$r"; record "$p" "$t" "$l" "$s"; done; } > rules
  grib_filter -o "$out/$name.grib" rules $samples/regular_ll_sfc_grib1.tmpl
  grib_get_data -m 9.999e20 -F '%.9g' "$out/$name.grib" > "$out/$name.values.txt"
}

# u at 10 m with v at 850 hPa, one record each per step
make uv_10m_850 "$ncep" 33:105:10:0 34:100:850:0 33:105:10:6 34:100:850:6
# u and v at 1000, 850 and 500 hPa, without and with 10 m
pressure="33:100:1000:6 33:100:850:6 33:100:500:6 34:100:1000:6 34:100:850:6 34:100:500:6"
make uv_pressure "$ncep" $pressure
make uv_pressure_10m "$ncep" $pressure 33:105:10:6 34:105:10:6
# ECMWF 10 m u and v (165, 166 at the surface) with u and v at 850 hPa (131, 132)
make uv_ecmwf_10m_850 "$ecmwf" 131:100:850:0 132:100:850:0 165:1:0:0 166:1:0:0
# u and v at 300 hPa only
make uv_300 "$ncep" 33:100:300:0 34:100:300:0 33:100:300:6 34:100:300:6

# 1 GiB of zeros: a few hundred bytes compressed.
head -c 1073741824 /dev/zero | bzip2 -9 > "$root/tests/data/gribload/zeros.bz2"
# 2 million one-value records (1 x 1 grids of u and v at 10 m).
echo "$ncep set Ni = 1; set Nj = 1; set indicatorOfTypeOfLevel = 105; set level = 10; set bitsPerValue = 8;
set indicatorOfParameter = 33; set values = { 1 }; write; set indicatorOfParameter = 34; write;" > one.rules
grib_filter -o one.grib one.rules $samples/regular_ll_sfc_grib1.tmpl
python3 - one.grib <<'PY' | bzip2 -9 > "$root/tests/data/gribload/records2m.bz2"
import sys
pair = open(sys.argv[1], 'rb').read()
out = sys.stdout.buffer
for _ in range(1000):
    out.write(pair * 1000)
PY
