// Small text helpers shared by every layer.
//
// Case rules: where the program compares texts without regard to case, only
// the letters a-z are upper-cased; every other byte stays as it is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qp {

// True when a directory entry of that name exists (file or directory).
bool FileExists(const std::filesystem::path& path);

// Removes blanks (spaces only) from both ends.
std::string_view Trim(std::string_view text);

// Upper-cases the letters a-z and nothing else.
std::string UpperCase(std::string_view text);
inline char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The text before / after the first occurrence of `separator`. Before()
// answers the whole text and After() the empty text when it does not occur.
std::string_view Before(std::string_view text, std::string_view separator);
std::string_view After(std::string_view text, std::string_view separator);

// The first n characters / everything from position n on (both clamp).
std::string_view Left(std::string_view text, std::size_t n);
std::string_view Right(std::string_view text, std::size_t n);

std::string IntToText(long long value);

// Leading blanks are skipped, then an optional sign and digits are read;
// 0 when no digit follows.
long long TextToInt(std::string_view text);

// Two-digit, zero-padded ("07"); values above 99 keep all their digits.
std::string TwoDigits(int value);

// True when `needle` occurs in `haystack`, compared with a-z upper-cased.
// An empty needle is contained in everything.
bool ContainsNoCase(std::string_view haystack, std::string_view needle);

// The lines of a text file read as text: each line ends in LF, a CR before
// the LF is dropped, and a last line without an end counts. Each line is cut
// to `limit` characters.
std::vector<std::string_view> SplitTextLines(std::string_view text,
                                             std::size_t limit = std::string_view::npos);

// Equality with a-z upper-cased.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace qp
