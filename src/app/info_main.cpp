// Entry point of tavorin-info: the console program that says what each demo is and what a
// double-click on it would do, without doing it.
#include "core/version.h"
#include "info/archive_look.h"
#include "info/in_order.h"
#include "info/info.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/win32/wide.h"
#include "platform/win32/win32_platform.h"

#include <streambuf>

#include <windows.h>
#include <shellapi.h>
#else
#include "platform/posix/posix_platform.h"

#include <unistd.h>
#endif

namespace {

constexpr const char* kUsage =
    "usage: tavorin-info [--json] [-mod FOLDER] DEMO...\n"
    "       tavorin-info [--json] --games\n"
    "       tavorin-info --version\n"
    "Says what each demo is and exactly what Tavorin would do to play it, without doing it;\n"
    "with --games, which game each of the thirteen settings starts, or which one installed on\n"
    "this system the options window would offer.\n"
    "Exit status: 0 every demo recognised, 1 one not recognised, 2 one unreadable or bad "
    "arguments.\n";

#ifdef _WIN32
// Text for a console window goes to it in UTF-16, so that any characters show whatever code page
// the console has; into a pipe or a file the UTF-8 bytes go as they are.
class ConsoleText : public std::streambuf {
public:
    ConsoleText(std::ostream& stream, HANDLE console) : stream_(stream), console_(console) {
        saved_ = stream.rdbuf(this);
    }
    ~ConsoleText() override {
        sync();
        stream_.rdbuf(saved_);
    }

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) pending_ += static_cast<char>(c);
        if (c == '\n') sync();
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<std::size_t>(n));
        if (pending_.size() >= 4096) sync();
        return n;
    }
    int sync() override {
        // A character cut by the end of the text so far waits for the rest of its bytes.
        std::size_t whole = pending_.size(), lead = whole;
        while (lead > 0 && whole - lead < 3 && (pending_[lead - 1] & 0xC0) == 0x80) --lead;
        if (lead > 0) {
            const auto first = static_cast<unsigned char>(pending_[lead - 1]);
            const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
            if (whole - (lead - 1) < length) whole = lead - 1;
        }
        const std::wstring text = tavorin::win32::Wide(std::string_view(pending_).substr(0, whole));
        DWORD written = 0;
        WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        pending_.erase(0, whole);
        return 0;
    }

private:
    std::ostream& stream_;
    HANDLE console_;
    std::streambuf* saved_ = nullptr;
    std::string pending_;
};

bool isConsole(HANDLE h) {
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The arguments in UTF-8 from the wide command line: a name outside the ANSI code page
    // arrives whole.
    (void)argc;
    (void)argv;
    std::vector<std::string> args;
    {
        int count = 0;
        wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
        for (int i = 0; wide && i < count; ++i) args.push_back(tavorin::win32::Utf8(wide[i]));
        LocalFree(wide);
    }
    std::optional<ConsoleText> out, err;
    if (isConsole(GetStdHandle(STD_OUTPUT_HANDLE))) out.emplace(std::cout, GetStdHandle(STD_OUTPUT_HANDLE));
    if (isConsole(GetStdHandle(STD_ERROR_HANDLE))) err.emplace(std::cerr, GetStdHandle(STD_ERROR_HANDLE));
#else
    const std::vector<std::string> args(argv, argv + argc);
#endif
    bool json = false;
    bool games = false;
    std::optional<std::string> mod;
    std::vector<std::string> demos;
    bool options = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--json") {
            json = true;
        } else if (options && arg == "--games") {
            games = true;
        } else if (options && arg == "-mod") {
            if (i + 1 >= args.size()) {
                std::cerr << "tavorin-info: -mod needs a folder name\n" << kUsage;
                return 2;
            }
            mod = args[++i];
        } else if (options && arg == "--version") {
            std::cout << "tavorin-info (" << tavorin::kTitle << ") " << tavorin::versionText() << '\n';
            return 0;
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
    if (games ? !demos.empty() || mod : demos.empty()) {
        std::cerr << kUsage;
        return 2;
    }

#ifdef _WIN32
    const auto makePlatform = [] { return std::make_unique<tavorin::Win32Platform>(); };
    const bool colour = false;  // the Windows console is not assumed to take escape codes
#else
    const auto makePlatform = [&] {
        auto p = std::make_unique<tavorin::PosixPlatform>(1, argv);
        p->makeSettingsFolder = false;  // a look changes nothing
        return p;
    };
    const bool colour = !json && ::isatty(STDOUT_FILENO) && !std::getenv("NO_COLOR");
#endif
    int status = 0;
    try {
        if (games) {
            const auto found = tavorin::info::GameLocations(*makePlatform());
            std::cout << (json ? tavorin::info::FormatGamesJson(found) + '\n'
                               : tavorin::info::FormatGamesText(found));
            std::cout.flush();
            return 0;
        }
        // The name is checked as the mod chooser checks what is typed into it.
        if (mod) {
            const std::string refused = tavorin::info::ModChooserRefusal(*makePlatform(), *mod);
            if (!refused.empty()) {
                std::cerr << "tavorin-info: -mod " << *mod << ": " << refused << '\n' << kUsage;
                return 2;
            }
        }
        // Many demos are looked at side by side, each thread with its own platform and caches;
        // the reports come out in the order the demos were named.
        using PlatformPtr = decltype(makePlatform());
        struct Looker {
            explicit Looker(PlatformPtr p) : platform(std::move(p)), examiner(*platform) {}
            PlatformPtr platform;
            tavorin::info::Examiner examiner;
        };
        struct Report {
            std::string text;
            int exit;
        };
        tavorin::info::InOrder<Report>(
            demos.size(), tavorin::info::WorkersFor(demos.size()),
            [&] { return std::make_unique<Looker>(makePlatform()); },
            [&](Looker& looker, std::size_t i) {
                // An archive's demos each get a report of their own.
                Report reports{"", 0};
                for (const auto& report :
                     tavorin::info::ExamineNamed(*looker.platform, looker.examiner, demos[i], mod)) {
                    if (!json && !reports.text.empty()) reports.text += '\n';
                    reports.text += json ? tavorin::info::FormatJson(report) + '\n'
                                         : tavorin::info::FormatText(report, colour);
                    reports.exit = std::max(reports.exit, report.exit);
                }
                return reports;
            },
            [&](std::size_t i, Report report) {
                if (!json && i) std::cout << '\n';
                std::cout << report.text;
                if (report.exit > status) status = report.exit;
            });
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "tavorin-info: " << e.what() << '\n';
        return 2;
    }
    std::cout.flush();
    return status;
}
