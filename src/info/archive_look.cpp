// The demos inside an archive, each examined as it is inflated.
#include "info/archive_look.h"

#include "archive/archive.h"
#include "core/archive_demo.h"
#include "platform/platform.h"

namespace tavorin::info {

std::vector<DemoReport> ExamineArchive(Platform& platform, Examiner& examiner,
                                       const std::string& path,
                                       const std::optional<std::string>& mod, bool firstOnly) {
    std::shared_ptr<BinaryFile> in = platform.openBinary(path, OpenMode::Read);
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
        // Read as it is inflated, never unpacked: it stands below the archive's own name, where
        // nothing on the disk can be, named as a run names its unpacked copy (an entry's name, a
        // folder or a device name, never reaches a path).
        const std::string inside = path + platform.separator() + unpackedNameOf(names[i]);
        const archive::ZipEntry* entry = zip ? &entries[i] : nullptr;
        auto open = [in, entry]() -> std::unique_ptr<BinaryFile> {
            return entry ? archive::openZipEntry(in, *entry) : archive::openGzip(in);
        };
        // What the archive states is checked before the look, so that a damaged one says so; the
        // member opened for that is the look's first opening.
        auto first = std::make_shared<std::unique_ptr<BinaryFile>>(open());
        reports.push_back(examiner.examineServed(
            inside, [first, open] { return *first ? std::move(*first) : open(); }, mod));
        reports.back().file = path + ": " + names[i];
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
