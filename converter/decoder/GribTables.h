// GRIB edition 1 parameter tables: the built-in ones, the choice per record
// and the user table "gribtab".
#pragma once

#include <cstdint>
#include <string>

#include "decoder/GribContext.h"
#include "decoder/GribNumbers.h"

namespace grib {

// The built-in tables (generated source).
const ParameterTable& Table_ncep_opn();
const ParameterTable& Table_ncep_rean();
const ParameterTable& Table_ncep_128();
const ParameterTable& Table_ncep_129();
const ParameterTable& Table_ncep_130();
const ParameterTable& Table_ncep_131();
const ParameterTable& Table_ecmwf_128();
const ParameterTable& Table_ecmwf_129();
const ParameterTable& Table_ecmwf_130();
const ParameterTable& Table_ecmwf_131();
const ParameterTable& Table_ecmwf_140();
const ParameterTable& Table_ecmwf_150();
const ParameterTable& Table_ecmwf_151();
const ParameterTable& Table_ecmwf_160();
const ParameterTable& Table_ecmwf_170();
const ParameterTable& Table_ecmwf_172();
const ParameterTable& Table_ecmwf_180();
const ParameterTable& Table_ecmwf_190();
const ParameterTable& Table_dwd_2();
const ParameterTable& Table_dwd_201();
const ParameterTable& Table_dwd_202();
const ParameterTable& Table_dwd_203();
const ParameterTable& Table_dwd_204();
const ParameterTable& Table_dwd_205();
const ParameterTable& Table_cptec_254();

// One row per built-in table: centre(s) and table version.
struct BuiltInTableRow {
  int32_t centre;
  int32_t altCentre;  // a second centre with the same tables, or -1
  int32_t version;
  const ParameterTable& (*table)();
};
extern const BuiltInTableRow BuiltInParameterTables[];
extern const int BuiltInParameterTableCount;  // rows of BuiltInParameterTables (NCEP 1-3 are rules)

const ParameterTable& SelectParameterTable(GribContext& ctx, Bytes pds);
std::string ParameterShortName(GribContext& ctx, Bytes pds);
std::string ParameterDescription(GribContext& ctx, Bytes pds);
int32_t LoadUserParameterTable(GribContext& ctx, int32_t centre, int32_t subCentre, int32_t version);

}  // namespace grib
