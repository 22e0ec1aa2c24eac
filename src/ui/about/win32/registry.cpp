// Reading the system information tool's location from the Windows registry.
#include "ui/about/win32/registry.h"

#include "platform/platform.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace tavorin::win32 {
namespace {

// KeyRoot has only LocalMachine here; the return after the switch also covers any value outside
// the enum.
HKEY rootKey(KeyRoot root) {
    switch (root) {
    case KeyRoot::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    }
    return HKEY_LOCAL_MACHINE;
}

}  // namespace

void decodeRegistryValue(std::uint32_t type, const char* data, std::uint32_t size,
                         std::string& value) {
    if (size == 0) throw PlatformError(err::InvalidArgument);
    // Drops only one trailing NUL: "abc\0" with size 4 gives "abc".
    const std::string text(data, data[size - 1] == '\0' ? size - 1 : size);
    if (type == REG_SZ) {
        value = text;
    } else if (type == REG_DWORD) {
        std::uint32_t number = 0;
        // A DWORD of fewer than four bytes copies only those, the rest stay zero; the number 255
        // becomes "&hFF".
        std::memcpy(&number, data, size < 4 ? size : 4);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(number));
        value = std::string("&h") + digits;
    }
}

bool RegistryKeys::GetKeyValue(KeyRoot root, const std::string& KeyName,
                               const std::string& SubKeyRef, std::string& KeyVal) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(rootKey(root), KeyName.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        KeyVal.clear();
        return false;
    }
    char buffer[1024] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    // A value longer than the buffer is refused here too.
    if (RegQueryValueExA(key, SubKeyRef.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                         &size) != ERROR_SUCCESS) {
        KeyVal.clear();
        RegCloseKey(key);
        return false;
    }
    // The key is closed before a decoding error is rethrown, so no path leaves it open.
    try {
        decodeRegistryValue(type, buffer, size, KeyVal);
    } catch (...) {
        RegCloseKey(key);
        throw;
    }
    RegCloseKey(key);
    return true;
}

}  // namespace tavorin::win32
