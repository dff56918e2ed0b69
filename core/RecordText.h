// Text forms shared by the logbook and polar files and their SQL texts.
#pragma once

#include <cstdint>
#include <string>

#include "DateTime.h"

// The 23-character scientific real form: sign position (blank or "-"), one
// digit, ".", 14 digits, "E", the exponent's sign and four digits;
// 12.5 -> " 1.25000000000000E+0001". NaN and infinity are written as 0.
std::string FileRealText(double value);
// "yyyy-mm-dd" and "hh:mm:ss" of a TDateTime.
std::string IsoDateText(TDateTime value);
std::string ColonTimeText(TDateTime value);
// The time in the program's long time format ("h:mm:ss" or "hh:mm:ss").
std::string LongTimeText(TDateTime value);
// The whole days and the whole seconds of the day, for exact comparisons.
int32_t DayNumber(TDateTime value);
int32_t SecondOfDay(TDateTime value);
// "yyyy-mm-dd" and "hh:mm:ss" read back; false for a text of another form or
// a date or time that does not exist.
bool ParseIsoDate(const std::string& text, TDateTime& out);
bool ParseColonTime(const std::string& text, TDateTime& out);  // time part only
// A single-quoted SQL string literal, escaped as the MySQL client library does.
std::string SqlLiteral(const std::string& text);
// '"' becomes "'", so a text always reads back from the quoted record format.
void ReplaceDoubleQuotes(std::string& text);
// The five predefined XML entities decoded.
std::string XmlUnescape(const std::string& text);
// Skips blanks and line ends; true when nothing but them is left.
class TextIn;
bool AtEndOfData(TextIn& in);
