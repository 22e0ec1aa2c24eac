// UTF-8 <-> UTF-16 conversion for the Windows files.
#include "platform/win32/wide.h"

#include <windows.h>

namespace tavorin::win32 {

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

bool IsUtf8(std::string_view bytes) {
    if (bytes.empty()) return true;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                               static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

unsigned SystemAnsiCodePage() {
    // With the manifest's UTF-8 entry GetACP() says 65001 on Windows 10 1903 and later; the
    // system's own ANSI code page is still what older versions and ANSI editors wrote in.
    // (Wine 8 knows no LOCALE_NAME_SYSTEM_DEFAULT: the older LCID form answers there.)
    DWORD cp = 0;
    const auto asked = [&cp](int got) { return got > 0 && cp != 0 && cp != CP_UTF8; };
    if (asked(GetLocaleInfoEx(LOCALE_NAME_SYSTEM_DEFAULT,
                              LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                              reinterpret_cast<LPWSTR>(&cp), sizeof cp / sizeof(wchar_t))))
        return cp;
    cp = 0;
    if (asked(GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                             reinterpret_cast<LPWSTR>(&cp), sizeof cp / sizeof(wchar_t))))
        return cp;
    const UINT acp = GetACP();
    return acp == CP_UTF8 ? 1252 : acp;
}

std::string TextAsUtf8(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    else if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE")) {
        // UTF-16 little-endian with its mark (a file Windows' own profile writer made Unicode).
        std::wstring wide((bytes.size() - 2) / 2, L'\0');
        for (std::size_t i = 0; i < wide.size(); ++i)
            wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                           static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
        return Utf8(wide);
    }
    if (IsUtf8(bytes)) return std::string(bytes);
    const UINT cp = SystemAnsiCodePage();
    const int n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    return Utf8(wide);
}

}  // namespace tavorin::win32
