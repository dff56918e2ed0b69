#!/usr/bin/env bash
# Makes the GRIB edition 1 files of the wind pairing tests in tests/data/grib/
# with ecCodes from the corpus and the ecCodes samples, and keeps ecCodes'
# values at a few nodes beside them (grib_get_data), so the tests need no
# ecCodes when they run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
corpus="$root/../shared/corpus/grib1"
out="$root/tests/data/grib"
samples=/usr/share/eccodes/samples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# ecCodes' values at the chosen nodes, one block per record.
points() {
  grib_get_data -m 9.999e20 -F '%.9g' "$1" |
    awk '/^Latitude/ {print; next} ($1 == 55 && $2 == 5) || ($1 == 90 && $2 == 0) || ($1 == -90 && $2 == 355) || ($1 == 0 && $2 == 180) {print}'
}

# u and v at 1000 hPa for 6 and 12 h, and u at 700 hPa for 12 h: the 12 h u
# key then has two records.
src="$corpus/uv_on_different_levels.grib"
for step in 6 12; do
  for name in u v; do grib_copy -w level=1000,shortName=$name,step=$step "$src" $name$step.grib; done
  # a pressure record made from the u record: its values moved to about 101000
  grib_set -s indicatorOfParameter=134,offsetValuesBy=101000 u$step.grib p$step.grib
done
grib_copy -w level=700,shortName=u,step=12 "$src" u700.grib
cat u6.grib u12.grib u700.grib v6.grib v12.grib > "$out/uv_levels.grib"
cat u6.grib p6.grib v6.grib u12.grib p12.grib v12.grib > "$out/uvp.grib"

# u and v at 10 m on 4 x 3 grids that are not latitude/longitude.
rules='set centre = 7; set subCentre = 0; set generatingProcessIdentifier = 81; set table2Version = 2;
set indicatorOfTypeOfLevel = 105; set level = 10; set dataDate = 20240601; set dataTime = 1200;
set unitOfTimeRange = 1; set timeRangeIndicator = 0; set P1 = 6; set decimalScaleFactor = 2; set bitsPerValue = 16;
set indicatorOfParameter = 33; set values = { 5.0, 0.0, -5.0, 10.0, 0.0, 3.5, 7.25, -12.0, 1.0, -1.0, 0.0, 20.0 }; write;
set indicatorOfParameter = 34; set values = { 0.0, 5.0, 0.0, -10.0, -4.0, 3.5, -7.25, 0.0, 0.0, 0.0, 0.0, 0.0 }; write;'
echo "set dataRepresentationType = 3; set Nx = 4; set Ny = 3; $rules" > lambert.rules
grib_filter -o "$out/uv_lambert.grib" lambert.rules $samples/polar_stereographic_sfc_grib1.tmpl
echo "set Nx = 4; set Ny = 3; $rules" > polar.rules
grib_filter -o "$out/uv_polar.grib" polar.rules $samples/polar_stereographic_sfc_grib1.tmpl
echo "set Ni = 4; set Nj = 3; $rules" > rotated.rules
grib_filter -o "$out/uv_rotated.grib" rotated.rules $samples/rotated_ll_sfc_grib1.tmpl

# 2 m temperature only.
cp "$corpus/regular_latlon_surface.grib1" "$out/t2m.grib1"
chmod 644 "$out/t2m.grib1"

for f in uv_levels.grib uvp.grib; do points "$out/$f" > "$out/${f%.grib}.points.txt"; done

# 20 constant 4096 x 4096 records (0 bits per value) from constant.grb, steps
# 0..19: a few bytes that stand for 20 * 2^24 values.
python3 - "$out/constant.grb" bomb.grb <<'PY'
import sys
d = bytearray(open(sys.argv[1], 'rb').read())
gds = 8 + int.from_bytes(d[8:11], 'big')
d[gds + 6:gds + 8] = (4096).to_bytes(2, 'big')
d[gds + 8:gds + 10] = (4096).to_bytes(2, 'big')
out = b''
for step in range(20):
    d[8 + 18] = step
    out += bytes(d)
open(sys.argv[2], 'wb').write(out)
PY
bzip2 -9 -c bomb.grb > "$root/tests/data/gribload/bomb.grb.bz2"
