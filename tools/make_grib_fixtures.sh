#!/usr/bin/env bash
# Makes the small GRIB edition 1 test files in tests/data/grib/ with ecCodes
# (grib_filter) and lists their values with grib_get_data for the tests.
set -euo pipefail
cd "$(dirname "$0")/../tests/data/grib"
rm -f wind.grb constant.grb bitmap.grb wide.grb
SAMPLE=/usr/share/eccodes/samples/regular_ll_sfc_grib1.tmpl
rules=$(mktemp)
trap 'rm -f "$rules"' EXIT

# u and v at 10 m on a 4 x 3 grid, forecast steps 0, 6 and 12 h.
{
  echo 'set centre = 7; set subCentre = 0; set generatingProcessIdentifier = 81; set table2Version = 2;'
  echo 'set indicatorOfTypeOfLevel = 105; set level = 10; set dataDate = 20240601; set dataTime = 1200;'
  echo 'set unitOfTimeRange = 1; set timeRangeIndicator = 0; set Ni = 4; set Nj = 3;'
  echo 'set latitudeOfFirstGridPointInDegrees = 52; set longitudeOfFirstGridPointInDegrees = 2;'
  echo 'set latitudeOfLastGridPointInDegrees = 50; set longitudeOfLastGridPointInDegrees = 5;'
  echo 'set iDirectionIncrementInDegrees = 1; set jDirectionIncrementInDegrees = 1;'
  echo 'set decimalScaleFactor = 2; set bitsPerValue = 16;'
  # One run keeps the file open: every "write" adds a record.
  for step in 0 6 12; do
    echo "set P1 = $step;"
    echo "set indicatorOfParameter = 33; set values = { 5.0, 0.0, -5.0, 10.0, 0.0, 3.5, 7.25, -12.0, 1.0, -1.0, 0.0, $step };"
    echo 'write "wind.grb";'
    echo "set indicatorOfParameter = 34; set values = { 0.0, 5.0, 0.0, -10.0, -4.0, 3.5, -7.25, 0.0, 0.0, 0.0, 0.0, -$step };"
    echo 'write "wind.grb";'
  done
} > "$rules"
grib_filter "$rules" "$SAMPLE"

# A constant field: 0 bits per value with a decimal scale factor.
cat > "$rules" <<'R'
set centre = 7; set table2Version = 2; set indicatorOfParameter = 11; set Ni = 3; set Nj = 2;
set latitudeOfFirstGridPointInDegrees = 60; set longitudeOfFirstGridPointInDegrees = 0;
set latitudeOfLastGridPointInDegrees = 59; set longitudeOfLastGridPointInDegrees = 2;
set iDirectionIncrementInDegrees = 1; set jDirectionIncrementInDegrees = 1;
set decimalScaleFactor = 2; set values = { 2.75, 2.75, 2.75, 2.75, 2.75, 2.75 };
write "constant.grb";
R
grib_filter "$rules" "$SAMPLE"

# A bit-mapped field with missing points.
cat > "$rules" <<'R'
set centre = 7; set table2Version = 2; set indicatorOfParameter = 11; set Ni = 4; set Nj = 2;
set latitudeOfFirstGridPointInDegrees = -10; set longitudeOfFirstGridPointInDegrees = -20;
set latitudeOfLastGridPointInDegrees = -11; set longitudeOfLastGridPointInDegrees = -17;
set iDirectionIncrementInDegrees = 1; set jDirectionIncrementInDegrees = 1;
set bitmapPresent = 1; set missingValue = 9999; set decimalScaleFactor = 1;
set values = { 1.5, 9999, 2.5, 3.5, 9999, 9999, -4.5, 100.25 };
write "bitmap.grb";
R
grib_filter "$rules" "$SAMPLE"

# 26-bit packing.
cat > "$rules" <<'R'
set centre = 7; set table2Version = 2; set indicatorOfParameter = 11; set Ni = 4; set Nj = 2;
set latitudeOfFirstGridPointInDegrees = -10; set longitudeOfFirstGridPointInDegrees = -20;
set latitudeOfLastGridPointInDegrees = -11; set longitudeOfLastGridPointInDegrees = -17;
set iDirectionIncrementInDegrees = 1; set jDirectionIncrementInDegrees = 1;
set bitsPerValue = 26; set decimalScaleFactor = 3;
set values = { 1.5, 2.0, 2.5, 3.5, 60000.123, 0.001, -4.5, 100.25 };
write "wide.grb";
R
grib_filter "$rules" "$SAMPLE"

for f in wind.grb constant.grb bitmap.grb wide.grb; do
  grib_get_data -m 9.999e20 -F '%.9g' "$f" > "${f%.grb}.values.txt"
done
grib_get -p dataDate,dataTime,stepRange,indicatorOfParameter,Ni,Nj,latitudeOfFirstGridPoint,longitudeOfFirstGridPoint,latitudeOfLastGridPoint,longitudeOfLastGridPoint wind.grb > wind.keys.txt
