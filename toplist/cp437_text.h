// Texts of a BBS that keeps them in UTF-8, for the report, which is code page
// 437: each character that the PC's set has becomes its byte ("é" 82h, "ä" 84h),
// one that it lacks becomes "?", and so does a byte that is not UTF-8. Texts are
// cut to the 30 characters a BBS text holds, after the translation.
#pragma once

#include <string>

namespace vellomar {

constexpr size_t kBaseTextLength = 30;

std::string Utf8ForReport(const std::string& utf8);

// A Synchronet text: UTF-8 when it holds at least one multi-byte UTF-8 character
// and is valid UTF-8 throughout, else code page 437 as it stands; cut to 30.
std::string SynchronetTextForReport(const std::string& text);

}  // namespace vellomar
