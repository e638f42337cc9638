// Programs and parameters chosen by what the user typed: a number or a name, matched
// without regard to case or trailing blanks against the names a plug-in gives.
#pragma once

#include <string>
#include <vector>

std::string withoutTrailingBlanks(std::string text);

// The index of the program; throws Failure listing the valid ones.
int findProgram(const std::vector<std::string>& names, const std::string& wanted);
// The index of the parameter; throws Failure listing the valid ones.
int findParameter(const std::vector<std::string>& names, const std::string& wanted);
