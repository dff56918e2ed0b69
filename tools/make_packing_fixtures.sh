#!/usr/bin/env bash
# Makes the real-sized 10 m wind files of the packing tests in tests/data/grib/
# with ecCodes: u and v on an 81 x 61 grid at 0.25 degrees for steps 0, 12
# and 24, all second-order packed (wind_second_order.grib) and with only step
# 12 second-order packed (wind_mixed_packing.grib), and keeps ecCodes' values
# at every 127th node of each record of the mixed file beside them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/tests/data/grib"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - <<'PY'
import math
ni, nj = 81, 61
rules = []
for step in (0, 12, 24):
    for comp, par in (("u", 33), ("v", 34)):
        vals = []
        for j in range(nj):
            for i in range(ni):
                x, y = i / (ni - 1), j / (nj - 1)
                if comp == "u":
                    v = 6 + 5 * math.sin(2 * math.pi * (x + step / 48.0)) * math.cos(math.pi * y) + 0.37 * math.sin(17 * x * y + step)
                else:
                    v = -3 + 7 * math.cos(2 * math.pi * (y - step / 36.0)) * math.sin(math.pi * x) + 0.29 * math.cos(13 * x + 5 * y)
                vals.append(str(round(v, 3)))
        rules.append(
            "set indicatorOfParameter=%d; set Ni=%d; set Nj=%d;\n"
            "set latitudeOfFirstGridPointInDegrees=60; set longitudeOfFirstGridPointInDegrees=-5;\n"
            "set latitudeOfLastGridPointInDegrees=45; set longitudeOfLastGridPointInDegrees=15;\n"
            "set iDirectionIncrementInDegrees=0.25; set jDirectionIncrementInDegrees=0.25;\n"
            "set startStep=%d; set endStep=%d; set values={%s};\n"
            'write "%s%d.grib";\n' % (par, ni, nj, step, step, ",".join(vals), comp, step))
open("rules", "w").write("".join(rules))
PY
grib_copy -w count=1 "$out/wind.grb" template.grib
grib_filter rules template.grib
cat u0.grib v0.grib u12.grib v12.grib u24.grib v24.grib > simple.grib
grib_set -r -s packingType=grid_second_order simple.grib "$out/wind_second_order.grib"
for name in u v; do
  grib_set -r -s packingType=grid_second_order ${name}12.grib ${name}12s.grib; done
cat u0.grib v0.grib u12s.grib v12s.grib u24.grib v24.grib > "$out/wind_mixed_packing.grib"
grib_get_data "$out/wind_mixed_packing.grib" |
  awk '/^Latitude/ {print; n = 0; next} {if (n % 127 == 0) print; n++}' > "$out/wind_mixed_packing.points.txt"
