// Update from the application server against plain references on the same
// tree, with the reference server (apps/appserver) on 127.0.0.1.
//
// Usage: bench_server_update TREE WORK [--once]
// The engine runs as the updater does: its tasks on the global session.
//   TREE: a tree from make_client_tree.py; it is copied to WORK/release,
//         which the server publishes (the copy gets the 5% change).
//   WORK: an empty scratch folder.
// Scenarios:
//   full       - the engine into an empty client folder against a bare
//                libcurl loop making the same get_file exchanges, decoding
//                base64 and writing the files (goal <= 1.2x), best of 2;
//                and against that loop followed by `sync`, which makes its
//                files as durable as the engine's commit makes them;
//   no change  - the engine run a client's start meets, against listing the
//                tree and taking the CRC32 of every file in process, as
//                bench_inventory_crc does (goal <= 0.5x), best of 3. The
//                client folder has its checksum cache (update/CrcCache.h),
//                which trusts no file the update wrote until it is read
//                again after the commit, and remembers no file written in
//                the last two seconds before it was read: so the timed runs
//                come after one untimed warm-up check, made at least that
//                long after the last full run, which fills the cache. The
//                interface library the full run staged as _SERVINTF.DLL is
//                put in place as servintf.dll first, as the client's start
//                does, so the server finds nothing to change;
//   5% changed - after 5% of the release's files got new content, against
//                `rsync -a` between two local folders (goal <= 1x), best of 2.
// --once: one full engine run only, for a profiler.
// Prints each full round's wall and processor time (this process, all its
// threads), the ratios and the peak resident memory of this process (the
// server runs in its own).
#include "BenchServer.h"
#include "BenchUtil.h"

#include "platform/Files.h"
#include "platform/Heap.h"
#include "server/NServer.h"
#include "support/IniFile.h"
#include "support/Md5.h"
#include "support/XmlRawText.h"
#include "support/XmlUtils.h"
#include "update/CrcCache.h"
#include "update/FileCrc.h"
#include "update/FilesList.h"
#include "update/UpdateFromServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <curl/curl.h>
#include <openssl/evp.h>
#include <pugixml.hpp>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <fcntl.h>
#include <random>
#include <unistd.h>

using namespace update;

namespace {

QByteArray TrustCode(const QByteArray& name, const QByteArray& action)
{
    return support::Md5Hex(name + action).toLower();
}

// Adds what a task carries on the wire to a CLIENTUPDATE request text.
QByteArray OnTheWire(const QByteArray& text, const QByteArray& action)
{
    const qsizetype end = text.endsWith("/>") ? text.size() - 2 : text.indexOf('>');
    return text.left(end) + " TRUST_CODE=\"" + TrustCode("CLIENTUPDATE", action) + "\" compress_result=\"0\""
        + text.mid(end);
}

const QByteArray kLogin = "<SESSIONPROVIDER action=\"authentication\" LOGIN=\"nobody\" "
                          "PASSWORD=\"ver3:D41D8CD98F00B204E9800998ECF8427E\" BUDGET_ID=\"0\" CURDATE=\"2026-03-04\" "
                          "TRUST_CODE=\""
    + TrustCode("SESSIONPROVIDER", "authentication") + "\"/>";

// The reference: libcurl, one kept-alive connection, binary requests.
class TCurlLoop {
public:
    explicit TCurlLoop(const QString& url) : FUrl(url.toUtf8()), FCurl(curl_easy_init())
    {
        curl_easy_setopt(FCurl, CURLOPT_URL, FUrl.constData());
        curl_easy_setopt(FCurl, CURLOPT_WRITEFUNCTION, &TCurlLoop::Sink);
        curl_easy_setopt(FCurl, CURLOPT_WRITEDATA, &FReply);
        const QByteArray reply = Post(kLogin);
        FSession = support::ExtractVal(QString::fromUtf8(reply), "SESSION_ID=\"", "\"").toUtf8();
    }
    ~TCurlLoop() { curl_easy_cleanup(FCurl); }

    // Fetches every file the server offers into an empty folder.
    void FetchAll(const QString& folder)
    {
        const QByteArray compare = Post(OnTheWire("<CLIENTUPDATE action=\"compare_files\"><FILE/><RESOURCE>"
                                                  "<RESOURCE NAME=\"ALL\"/></RESOURCE></CLIENTUPDATE>",
                                                  "compare_files"));
        pugi::xml_document doc;
        doc.load_buffer(compare.constData(), size_t(compare.size()));
        std::vector<std::string> names;
        for (auto f : doc.document_element().children("FILE"))
            names.push_back(f.attribute("NAME").value());
        std::string decoded;
        for (const std::string& name : names) {
            std::string path = folder.toStdString() + '/' + name;
            for (char& c : path)
                if (c == '\\')
                    c = '/';
            QDir().mkpath(QString::fromStdString(path.substr(0, path.rfind('/'))));
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int64_t offset = 0;
            for (bool finished = false; !finished;) {
                const QByteArray request = "<CLIENTUPDATE action=\"get_file\" file_name=\""
                    + QByteArray::fromStdString(name) + "\" max_size=\"100000\" offset = \""
                    + QByteArray::number(offset) + "\"/>";
                const QByteArray reply = Post(OnTheWire(request, "get_file"));
                pugi::xml_document part;
                part.load_buffer(reply.constData(), size_t(reply.size()));
                const pugi::xml_node root = part.document_element();
                finished = root.attribute("finished").as_int() != 0;
                const char* text = root.child("FILE").child_value();
                const size_t len = std::strlen(text);
                decoded.resize(len / 4 * 3 + 3);
                int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                        reinterpret_cast<const unsigned char*>(text), int(len));
                n -= len >= 1 && text[len - 1] == '=' ? (len >= 2 && text[len - 2] == '=' ? 2 : 1) : 0;
                if (n > 0 && ::write(fd, decoded.data(), size_t(n)) != n)
                    std::abort();
                offset += std::max(n, 0);
            }
            ::close(fd);
        }
    }

private:
    static size_t Sink(char* data, size_t size, size_t count, void* user)
    {
        static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
        return size * count;
    }
    QByteArray Post(const QByteArray& body)
    {
        FReply.clear();
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers, "method: job_process");
        headers = curl_slist_append(headers, ("sessionid: " + (FSession.isEmpty() ? "0" : FSession)).constData());
        headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
        curl_easy_setopt(FCurl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(FCurl, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(FCurl, CURLOPT_POSTFIELDSIZE, long(body.size()));
        if (curl_easy_perform(FCurl) != CURLE_OK)
            std::abort();
        curl_slist_free_all(headers);
        return FReply;
    }

    QByteArray FUrl;
    CURL* FCurl;
    QByteArray FReply;
    QByteArray FSession;
};

void Sync() { bench::Run(QStringLiteral("sync"), {}); }

void Clear(const QString& dir)
{
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
}

// Rewrites every 20th file with new bytes and a new time.
int ChangeFivePercent(const QString& tree)
{
    TFilesList list;
    list.BuildFileList({QStringLiteral("*\\*\\*")}, tree);
    std::mt19937 rng(5);
    int changed = 0;
    for (int i = 0; i < list.Count(); i += 20) {
        const QString path = QString(tree + u'/' + list.Strings(i)).replace(u'\\', u'/');
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        QByteArray head(int(std::min<qint64>(f.size(), 4096)), Qt::Uninitialized);
        for (auto& c : head)
            c = char(rng());
        f.write(head);
        f.close();
        platform::SetLastWriteTime(path, 1800000000000 + i);
        ++changed;
    }
    return changed;
}

void Report(const char* what, double ours, double other, const char* otherName, double goal)
{
    std::printf("%-11s engine %.3f s   %s %.3f s   ratio %.2fx (goal <= %.1fx)\n", what, ours, otherName, other,
                ours / other, goal);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TREE WORK [--once]\n", argv[0]);
        return 1;
    }
    // The heap as updater.exe sets it up (apps/updater/main.cpp): the
    // engine runs here as it runs there. The process is the reference's too.
    platform::TuneHeapForRepeatedLargeBlocks(4 * 1024 * 1024, 32 * 1024 * 1024);
    QCoreApplication app(argc, argv); // the task layer hands results to the main thread
    const QString tree = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString work = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    const bool once = argc > 3 && QByteArray(argv[3]) == "--once";
    setenv("XDG_DATA_HOME", qPrintable(work + "/appdata"), 1); // the boot log goes there
    const QString release = work + "/release";
    const QString ours = work + "/client_engine";
    const QString ref = work + "/client_curl";
    Clear(release);
    bench::Run("cp", {"-a", tree + "/.", release});
    QProcess server;
    const int port = bench::StartAppServer(server, work, release, "list_cache_ms=0\n");
    if (port <= 0) {
        std::fprintf(stderr, "the server did not start\n");
        return 2;
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    bench::TBenchSession session(url);
    auto engineRun = [&] { TUpdateFromServer(bench::kAllFilesDescription, ours).UpdateFiles({QStringLiteral("ALL")}); };

    if (once) {
        Clear(ours);
        std::printf("full engine run: %.3f s\n", bench::Seconds(engineRun));
        server.terminate();
        server.waitForFinished(5000);
        return 0;
    }
    Clear(ref);
    TCurlLoop(url).FetchAll(ref); // warms the release in the cache

    double fullOurs = 1e30, fullCurl = 1e30, fullCurlSynced = 1e30;
    auto lastEngineWrite = std::chrono::steady_clock::now();
    for (int round = 0; round < 2; ++round) {
        Clear(ours);
        Sync();
        double cpu0 = bench::CpuSeconds();
        const double engine = bench::Seconds(engineRun);
        const double engineCpu = bench::CpuSeconds() - cpu0;
        fullOurs = std::min(fullOurs, engine);
        lastEngineWrite = std::chrono::steady_clock::now();
        Clear(ref);
        Sync();
        cpu0 = bench::CpuSeconds();
        const double curl = bench::Seconds([&] { TCurlLoop(url).FetchAll(ref); });
        const double curlCpu = bench::CpuSeconds() - cpu0;
        const double curlSync = bench::Seconds(Sync);
        fullCurl = std::min(fullCurl, curl);
        fullCurlSynced = std::min(fullCurlSynced, curl + curlSync);
        std::printf("full round %d: engine %.3f s (processor %.3f s), curl loop %.3f s (processor %.3f s) "
                    "+ sync %.3f s\n",
                    round + 1, engine, engineCpu, curl, curlCpu, curlSync);
    }
    Report("full", fullOurs, fullCurl, "curl loop", 1.2);
    // The engine's commit makes every file durable before it takes its
    // final name; the loop leaves its files in the page cache. The same
    // durability: the loop followed by sync, as the share benchmark does
    // with rsync.
    Report("full+sync", fullOurs, fullCurlSynced, "curl loop + sync", 1.2);
    const long rssFull = bench::PeakRssKiB();

    QFile::rename(ours + "/_SERVINTF.DLL", ours + "/servintf.dll");
    Sync();
    // The warm-up check, once the files the full run wrote are old enough
    // for the cache to remember (with a margin for the clocks' ticks).
    std::this_thread::sleep_until(lastEngineWrite + std::chrono::milliseconds(TCrcCache::kRacyWindowMs + 500));
    engineRun();
    const double sameOurs = bench::Best(3, engineRun);
    const double sameCrc = bench::Best(3, [&] {
        TFilesList list;
        list.BuildFileList({QStringLiteral("*\\*\\*")}, ours);
        uint32_t sum = 0;
        for (int i = 0; i < list.Count(); ++i)
            sum ^= list.Data(i)->CRC32();
        if (sum == 42)
            std::puts("");
    });
    Report("no change", sameOurs, sameCrc, "inventory+CRC", 0.5);

    // rsync's reference: a copy of the client folder as it is now, brought
    // up to date from the changed release.
    const QString rsyncClient = work + "/client_rsync";
    auto restore = [&](const QString& client, const QString& from) {
        Clear(client);
        bench::Run("cp", {"-a", from + "/.", client});
        Sync();
    };
    const QString pristine = work + "/client_pristine";
    restore(pristine, ours);
    const int changed = ChangeFivePercent(release);
    const double partOurs = bench::Best(2, engineRun, [&] { restore(ours, pristine); });
    const double partRsync = bench::Best(
        2,
        [&] {
            bench::Run("rsync", {"-a", release + "/", rsyncClient + "/"});
        },
        [&] { restore(rsyncClient, pristine); });
    std::printf("%d files changed\n", changed);
    Report("5% changed", partOurs, partRsync, "rsync -a", 1.0);
    std::printf("peak resident memory: %.1f MiB after the full runs, %.1f MiB at the end (goal < 64 MiB)\n",
                double(rssFull) / 1024, double(bench::PeakRssKiB()) / 1024);
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
