// fuzz_corpora <target> <folder-or-file>...: runs one fuzz target's entry
// function over every file given or found in the folders (missing folders
// are passed over), as libFuzzer would run them, and fails when the target
// aborts or crashes (the process dies) or no input was found. The normal
// build's replay of the committed seeds and regressions; no fuzzing here.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstring>

#define FUZZ_TARGET(name) extern "C" int name##_entry(const uint8_t* data, size_t size);
#include "fuzz_targets.inc"
#undef FUZZ_TARGET

namespace {

using TEntry = int (*)(const uint8_t*, size_t);

struct TTarget {
    const char* Name;
    TEntry Entry;
};

#define FUZZ_TARGET(name) {#name, &name##_entry},
const TTarget Targets[] = {
#include "fuzz_targets.inc"
};
#undef FUZZ_TARGET

int RunFile(TEntry entry, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    // A copy of exactly the file's size, as libFuzzer hands it over.
    const QByteArray bytes = file.readAll();
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout);
    entry(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: fuzz_corpora <target> <folder-or-file>...\n");
        return 2;
    }
    TEntry entry = nullptr;
    for (const TTarget& t : Targets)
        if (std::strcmp(t.Name, argv[1]) == 0)
            entry = t.Entry;
    if (!entry) {
        std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
        return 2;
    }
    int runs = 0;
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(path).isFile()) {
            failures += RunFile(entry, path);
            ++runs;
            continue;
        }
        QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            failures += RunFile(entry, it.next());
            ++runs;
        }
    }
    std::printf("%d inputs\n", runs);
    return runs == 0 || failures != 0 ? 1 : 0;
}
