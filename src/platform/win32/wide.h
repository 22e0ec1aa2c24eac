// UTF-8 <-> UTF-16 at the Windows edge: the program keeps text in UTF-8, and every Windows call
// that takes or gives text goes through the wide-character (W) form with these conversions.
// For the Windows files only (src/platform/win32, the win32 views, src/app).
#pragma once

#include <string>
#include <string_view>

namespace tavorin::win32 {

// UTF-8 to UTF-16. Bytes that are not UTF-8 become U+FFFD, so a name never turns into another.
std::wstring Wide(std::string_view utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8(std::wstring_view wide);

// True when the bytes are valid UTF-8 (ASCII included).
bool IsUtf8(std::string_view bytes);
// Text read from a file, as UTF-8: a UTF-8 byte-order mark is dropped, UTF-16 with a mark is
// converted, valid UTF-8 stays as it is, and anything else is taken as the system's ANSI code
// page (the text an older version or an ANSI editor wrote).
std::string TextAsUtf8(std::string_view bytes);
// The system's ANSI code page, as it is without this program's UTF-8 manifest entry.
unsigned SystemAnsiCodePage();

}  // namespace tavorin::win32
