// Reading the system information tool's location from the Windows registry.
#pragma once

#include "ui/about/about_form.h"

#include <cstdint>
#include <string>

namespace tavorin::win32 {

class RegistryKeys : public SystemKeys {
public:
    // Opens the key for reading only: a standard user may read HKEY_LOCAL_MACHINE but not write.
    bool GetKeyValue(KeyRoot root, const std::string& KeyName, const std::string& SubKeyRef,
                     std::string& KeyVal) override;
};

// The text of a value of `size` bytes read into `data`: a trailing NUL is dropped; REG_SZ gives
// the text, REG_DWORD "&h" and its hexadecimal digits, any other type leaves `value` as it is.
// Throws PlatformError for an empty value, whose last character cannot be looked at.
void decodeRegistryValue(std::uint32_t type, const char* data, std::uint32_t size,
                         std::string& value);

}  // namespace tavorin::win32
