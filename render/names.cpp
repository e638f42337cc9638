/*
 * Resolves what the user typed to an index into a list of names a plug-in gives. findProgram takes
 * either a whole number below the count or a name, while findParameter takes only names. Both
 * compare names after dropping trailing blanks and lowering case, and both throw Failure listing
 * every valid choice when nothing matches.
 */
#include "names.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "failure.h"

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// At most nine digits keeps std::atoi inside int range, since the largest value is 999999999.
// Signs, blanks and the empty string are not whole numbers.
bool isWholeNumber(const std::string& text) {
    return !text.empty() && text.size() < 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

}  // namespace

// Only spaces and tabs are stripped, and only from the end, so leading blanks in a name still
// count when matching.
std::string withoutTrailingBlanks(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

int findProgram(const std::vector<std::string>& names, const std::string& wanted) {
    const int count = static_cast<int>(names.size());
    // A whole number is never matched against names. A program whose name is all digits can only
    // be reached by its index, and a number at or beyond the count goes straight to the error.
    if (isWholeNumber(wanted)) {
        int number = std::atoi(wanted.c_str());
        if (number < count) return number;
    } else {
        for (int i = 0; i < count; ++i)
            if (lowerCase(withoutTrailingBlanks(names[i])) == lowerCase(wanted)) return i;
    }
    std::vector<std::string> valid;
    for (int i = 0; i < count; ++i)
        valid.push_back(std::to_string(i) + " \"" + withoutTrailingBlanks(names[i]) + "\"");
    throw Failure("unknown program '" + wanted + "' (programs: " + joined(valid) + ")");
}

// The valid list grows as the loop runs, so it is complete only when no name matched and the throw
// is reached.
int findParameter(const std::vector<std::string>& names, const std::string& wanted) {
    std::vector<std::string> valid;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string name = withoutTrailingBlanks(names[i]);
        if (lowerCase(name) == lowerCase(wanted)) return static_cast<int>(i);
        valid.push_back("\"" + name + "\"");
    }
    throw Failure("unknown parameter '" + wanted + "' (parameters: " + joined(valid) + ")");
}
