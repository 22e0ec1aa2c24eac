// The demos inside an archive, unpacked one at a time into a private folder and examined there.
#include "info/archive_look.h"

#include "archive/archive.h"
#include "core/archive_demo.h"
#include "platform/platform.h"

namespace tavorin::info {
namespace {

void tidy(Platform& platform, const std::string& copy, const std::string& folder) {
    try {
        if (platform.entryExists(copy)) platform.deleteFile(copy);
        platform.removeFolder(folder);
    } catch (const PlatformError&) {
        // A temporary file left behind is the system's to clear.
    }
}

}  // namespace

std::vector<DemoReport> ExamineArchive(Platform& platform, Examiner& examiner,
                                       const std::string& path,
                                       const std::optional<std::string>& mod, bool firstOnly) {
    auto in = platform.openBinary(path, OpenMode::Read);
    const bool zip = !isGzipPath(path);
    // The demos inside: a zip's entries with a demo's name; a .gz's one, named by it.
    std::vector<archive::ZipEntry> entries;
    std::vector<std::string> names;
    if (zip) {
        for (const auto& e : archive::readZipDirectory(*in)) {
            if (!isDemoName(e.name)) continue;
            entries.push_back(e);
            names.push_back(e.name);
            if (firstOnly) break;
        }
    } else if (std::string inner = gzipDemoName(path); !inner.empty()) {
        names.push_back(std::move(inner));
    }
    std::vector<DemoReport> reports;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string folder = platform.createPrivateFolder();
        // Named by us: an entry's name (a folder, a device name) never reaches the disk.
        const std::string copy = folder + platform.separator() + unpackedNameOf(names[i]);
        try {
            {
                auto out = platform.openBinary(copy, OpenMode::CreateNew);
                if (zip)
                    archive::unpackZipEntry(*in, entries[i], *out);
                else
                    archive::unpackGzip(*in, *out);
            }
            // The examiner reads the disk once per run: it is told of the copy made and gone.
            examiner.forgetDisk();
            reports.push_back(examiner.examine(copy, mod));
            reports.back().file = path + ": " + names[i];
        } catch (...) {
            tidy(platform, copy, folder);
            examiner.forgetDisk();
            throw;
        }
        tidy(platform, copy, folder);
        examiner.forgetDisk();
    }
    return reports;
}

std::vector<DemoReport> ExamineNamed(Platform& platform, Examiner& examiner,
                                     const std::string& path,
                                     const std::optional<std::string>& mod) {
    if (!isArchivePath(path)) return {examiner.examine(path, mod)};
    DemoReport failed;
    failed.file = path;
    try {
        auto reports = ExamineArchive(platform, examiner, path, mod, false);
        if (!reports.empty()) return reports;
        failed.exit = 1;
        failed.reason = "an archive that holds no demo Tavorin plays";
    } catch (const archive::ArchiveError& e) {
        failed.exit = 2;
        failed.reason = std::string("a damaged archive: ") + archive::describe(e.fault());
    } catch (const PlatformError& e) {
        failed.exit = 2;
        failed.reason = "cannot read the file: " + e.description();
    }
    return {failed};
}

}  // namespace tavorin::info
