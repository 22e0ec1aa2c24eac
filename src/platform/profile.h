// The private-profile (.ini) rules as Windows applies them, over file text in memory; the POSIX
// layer and the test fake read and write settings through these.
#pragma once

#include <optional>
#include <string>

namespace tavorin::profile {

// The longest value a read gives back (a 255-character buffer with its terminating NUL).
inline constexpr std::size_t kMaxValue = 254;

// Cuts text to kMaxValue characters (UTF-8: never inside a character, so a long Cyrillic or CJK
// path is cut, not broken).
void cutToMaxValue(std::string& text);

// The value of key in section: names match in any case, blanks around the value are removed,
// then one pair of enclosing double or single quotes; cut to kMaxValue. nullopt when missing.
std::optional<std::string> read(const std::string& text, const std::string& section,
                                const std::string& key);

// The text with key=value set in section: an existing key's line is replaced, a missing key is
// added after the section's last entry, a missing section is added at the end. Other lines stay.
std::string write(const std::string& text, const std::string& section, const std::string& key,
                  const std::string& value);

}  // namespace tavorin::profile
