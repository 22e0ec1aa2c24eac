// The Linux platform as the Qt program uses it: message boxes are Qt's.
#pragma once

#include "platform/posix/posix_platform.h"

namespace tavorin {

class QtPlatform : public PosixPlatform {
public:
    using PosixPlatform::PosixPlatform;
    Answer messageBox(const std::string& text, MessageKind kind) override;
};

}  // namespace tavorin
