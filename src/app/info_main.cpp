// Entry point of tavorin-info: the console program that says what each demo is and what a
// double-click on it would do, without doing it.
#include "info/info.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/win32/win32_platform.h"
#else
#include "platform/posix/posix_platform.h"

#include <unistd.h>
#endif

namespace {

constexpr const char* kUsage =
    "usage: tavorin-info [--json] [-mod FOLDER] DEMO...\n"
    "Says what each demo is and exactly what Tavorin would do to play it, without doing it.\n"
    "Exit status: 0 every demo recognised, 1 one not recognised, 2 one unreadable or bad "
    "arguments.\n";

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    std::optional<std::string> mod;
    std::vector<std::string> demos;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--json") {
            json = true;
        } else if (options && arg == "-mod") {
            if (i + 1 >= argc) {
                std::cerr << "tavorin-info: -mod needs a folder name\n" << kUsage;
                return 2;
            }
            mod = argv[++i];
        } else if (options && (arg == "-h" || arg == "--help")) {
            std::cout << kUsage;
            return 0;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "tavorin-info: unknown option " << arg << "\n" << kUsage;
            return 2;
        } else {
            demos.push_back(arg);
        }
    }
    if (demos.empty()) {
        std::cerr << kUsage;
        return 2;
    }

#ifdef _WIN32
    tavorin::Win32Platform platform;
    const bool colour = false;  // the Windows console is not assumed to take escape codes
#else
    tavorin::PosixPlatform platform(1, argv);
    platform.makeSettingsFolder = false;  // a look changes nothing
    const bool colour = !json && ::isatty(STDOUT_FILENO) && !std::getenv("NO_COLOR");
#endif
    int status = 0;
    try {
        // The name is checked as the mod chooser checks what is typed into it.
        if (mod) {
            const std::string refused = tavorin::info::ModChooserRefusal(platform, *mod);
            if (!refused.empty()) {
                std::cerr << "tavorin-info: -mod " << *mod << ": " << refused << '\n' << kUsage;
                return 2;
            }
        }
        tavorin::info::Examiner examiner(platform);
        for (std::size_t i = 0; i < demos.size(); ++i) {
            const auto report = examiner.examine(demos[i], mod);
            if (json) {
                std::cout << tavorin::info::FormatJson(report) << '\n';
            } else {
                if (i) std::cout << '\n';
                std::cout << tavorin::info::FormatText(report, colour);
            }
            if (report.exit > status) status = report.exit;
        }
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "tavorin-info: " << e.what() << '\n';
        return 2;
    }
    std::cout.flush();
    return status;
}
