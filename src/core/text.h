// Letter case as file names and Windows paths compare it: ASCII only, so that a name in UTF-8
// keeps its other characters as they are.
#pragma once

#include <string>
#include <string_view>

namespace tavorin {

inline std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace tavorin
