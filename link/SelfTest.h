// Built-in sentence self-test: fixed sample sentences run through the
// classifier, the field parsers, the AIS decoder and the waypoint and route
// readers, one report text each. Plain C++ (no Qt).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/SentenceReport.h"

struct SelfTestSample {
  int32_t DeviceType;
  const char* Sentence;
};

// The 33 built-in samples in the order they are shown.
std::span<const SelfTestSample> SelfTestSamples();

// Report text of one sentence classified and parsed for a device type.
std::string SelfTestReport(const std::string& sentence, int32_t deviceType, SelfTestState& state);

// Reports of all samples in order, with fresh records.
std::vector<std::string> SelfTestReports(std::span<const SelfTestSample> samples = SelfTestSamples());

// Shows the report of every sample in an information box, one after the other.
void SentenceSelfTest();
