// Texts of the inventory: time ranges, dates, levels, ensemble and local
// extensions, scanning modes, row lists and section octets.
#pragma once

#include <cstdint>
#include <string>

#include "decoder/GribContext.h"
#include "decoder/GribNumbers.h"

namespace grib {

extern const char* const TimeUnitNames[255];
extern const int32_t DaysBeforeMonth[12];
extern const char* const ScanModeNames[8];

std::string TimeRangeText(int32_t indicator, int32_t p1, int32_t p2, int32_t unit);
// yearForm 0: two-digit year, 1: four digits.
std::string PdsDateText(GribContext& ctx, Bytes pds, int32_t yearForm, bool verification);
int32_t VerificationTime(GribContext& ctx, Bytes pds, int32_t& year, int32_t& month, int32_t& day, int32_t& hour);
int32_t AddForecastTime(GribContext& ctx, int32_t& year, int32_t& month, int32_t& day, int32_t& hour, int32_t amount,
                        int32_t unit);
bool IsLeapYear(int32_t year);
std::string GribLevelText(int32_t type, int32_t value, int32_t centre, int32_t verbosity);
std::string EnsembleText(GribContext& ctx, Bytes pds, int32_t verbosity);
std::string EcmwfExtensionText(Bytes pds, const std::string& prefix, const std::string& suffix, int32_t verbosity);
// gds.data may be null (no GDS); mode 1 or 2.
std::string ScanModeText(Bytes gds, int32_t mode);
std::string ThinnedRowsText(GribContext& ctx, Bytes gds);
std::string PdsBytesText(Bytes pds, bool hex, bool dec, int32_t verbosity);
std::string GdsBytesText(Bytes gds, bool hex, bool dec, int32_t verbosity);

}  // namespace grib
