// The line format of xbtool's import and dump: field values separated by
// tabs, with tab, newline, carriage return and backslash written as \t, \n,
// \r and \\ inside a value so that one record is always one line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xbtool {

std::string Escape(std::string_view text);

// Undoes Escape. A backslash before any other character, or at the end of
// the text, stands for itself.
std::string Unescape(std::string_view text);

// Splits a line at every tab and unescapes each piece.
std::vector<std::string> SplitLine(std::string_view line);

}  // namespace xbtool
