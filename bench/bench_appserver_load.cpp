// Load benchmark of the reference application server, on loopback.
//
// 1. 200 simulated clients at once: each logs in as nobody, compares a
//    2000-file list with the release and downloads a 5 MiB file in get_file
//    parts of 100000 bytes over its own kept-alive connection. Reports
//    requests/s, p50/p99 latency, errors and the server's peak memory.
// 2. One client downloads a 64000000-byte file in 640 get_file parts over one
//    kept-alive connection; nginx (started here with a temporary
//    configuration on 127.0.0.1) answers the same 640 POSTs with a prepared
//    reply of the same size. Reports each round, both best rates and
//    their ratio with the goal beside it.
//
// Usage: bench_appserver_load [clients=200] [files=2000] [parts=1] [rounds=5]
//   parts=0 skips step 2; step 2 runs `rounds` (at least 3) alternating
//   rounds of each side, ours first, and compares the best of each. BENCH_APPSERVER=<path> runs another build of the
//   server (a reference build of main, for a side-by-side comparison).
#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include "support/Md5.h"

#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// QByteArrayView only views the string's bytes, so the digest is taken without copying them.
std::string Md5Hex(const std::string& s)
{
    return support::Md5Hex(QByteArrayView(s.data(), qsizetype(s.size()))).toStdString();
}

// Builds one task element whose TRUST_CODE is the MD5 hex of the name followed by the action,
// always asking for a compressed result; with inner text it gets open and close tags, otherwise it
// is self-closing, e.g. Task("CLIENTUPDATE", "get_file", "x") yields <CLIENTUPDATE
// action="get_file" x TRUST_CODE="…" compress_result="1"/>.
std::string Task(const std::string& name, const std::string& action, const std::string& attrs,
                 const std::string& inner = {})
{
    std::string head = "<" + name + " action=\"" + action + "\" " + attrs + " TRUST_CODE=\"" + Md5Hex(name + action)
        + "\" compress_result=\"1\"";
    return inner.empty() ? head + "/>" : head + ">" + inner + "</" + name + ">";
}

void WriteFile(const std::string& path, const std::string& content)
{
    // The temporary stream truncates or creates the file; write errors are not reported.
    std::ofstream(path, std::ios::binary) << content;
}

// The content is fixed by the seed, so each run rebuilds the same files; each draw fills 8 bytes,
// and any bytes after the last whole 8-byte block stay zero.
std::string Random(size_t n, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::string s(n, '\0');
    for (size_t i = 0; i + 8 <= n; i += 8) {
        uint64_t v = rng();
        std::memcpy(&s[i], &v, 8);
    }
    return s;
}

// Returns the text between the first name=" and the next quote anywhere in the text, or an empty
// string when name=" does not occur.
std::string Attr(const std::string& text, const std::string& name)
{
    size_t at = text.find(name + "=\"");
    if (at == std::string::npos)
        return {};
    at += name.size() + 2;
    return text.substr(at, text.find('"', at) - at);
}

// Forks and runs args[0] searched on PATH; with stdoutFd the child's standard output becomes a
// pipe whose read end is handed back, and a failed pipe returns -1 before forking.
pid_t Spawn(const std::vector<std::string>& args, int* stdoutFd)
{
    int fds[2];
    if (stdoutFd && pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        // The child gets SIGTERM when its parent dies, so the server and nginx do not outlive a
        // benchmark that ends early.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (stdoutFd) {
            dup2(fds[1], 1);
            close(fds[0]);
        }
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Exit code 127 when exec fails; _exit skips the parent's atexit handlers and stdio
        // buffers copied into the child.
        _exit(127);
    }
    if (stdoutFd) {
        // The parent closes its write end so that reads see end of file once the child closes its
        // output.
        close(fds[1]);
        *stdoutFd = fds[0];
    }
    return pid;
}

// CPU seconds (user + system) the process has used so far.
double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may itself contain spaces or a parenthesis, so parsing
    // starts after the last closing one; at + 2 skips that parenthesis and the following space.
    size_t at = stat.rfind(')');
    if (at == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(at + 2));
    std::string skip;
    // The eleven fields state, ppid, pgrp, session, tty_nr, tpgid, flags, minflt, cminflt, majflt
    // and cmajflt precede utime and stime, both counted in clock ticks.
    for (int i = 0; i < 11; ++i) // state .. cmajflt
        fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    // Ticks are turned into seconds, e.g. 250 ticks at 100 per second gives 2.5 s; -1 means the
    // stat line could not be parsed.
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// VmHWM is the peak resident set in kB; -1 when the line is missing, for example once the process
// is gone.
long PeakRssKb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// A curl write callback that appends every byte; returning size * n tells curl the whole block was
// taken.
size_t Collect(char* data, size_t size, size_t n, void* target)
{
    static_cast<std::string*>(target)->append(data, size * n);
    return size * n;
}

class Client {
public:
    // One easy handle per Client, reused for every request so curl keeps the connection alive
    // between them.
    explicit Client(std::string url) : FUrl(std::move(url)), FCurl(curl_easy_init()) {}
    ~Client() { curl_easy_cleanup(FCurl); }

    // One form POST; false on a transport failure or a status other than 200.
    bool Post(const std::string& sid, const std::string& task, std::string& reply)
    {
        // The task is URL-escaped so it can travel as one form field.
        char* enc = curl_easy_escape(FCurl, task.data(), static_cast<int>(task.size()));
        std::string body = "method=job%5Fprocess&sessionid=" + sid + "&task=" + enc;
        curl_free(enc);
        return PostRaw(body, reply);
    }
    bool PostRaw(const std::string& body, std::string& reply)
    {
        reply.clear();
        // Every option is set again on each call because the handle is shared by all requests;
        // curl does not copy POSTFIELDS, so the body must live until the transfer ends, which it
        // does as the caller's argument.
        curl_easy_setopt(FCurl, CURLOPT_URL, FUrl.c_str());
        // No proxy is used for any host, so proxy settings in the environment cannot reroute
        // loopback traffic.
        curl_easy_setopt(FCurl, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(FCurl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(FCurl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        // The empty Expect header stops curl from sending Expect: 100-continue and waiting for the
        // answer before larger bodies.
        curl_easy_setopt(FCurl, CURLOPT_HTTPHEADER, FHeaders);
        curl_easy_setopt(FCurl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(FCurl, CURLOPT_WRITEDATA, &reply);
        curl_easy_setopt(FCurl, CURLOPT_TIMEOUT, 120L);
        if (curl_easy_perform(FCurl) != CURLE_OK)
            return false;
        long status = 0;
        curl_easy_getinfo(FCurl, CURLINFO_RESPONSE_CODE, &status);
        return status == 200;
    }

private:
    std::string FUrl;
    CURL* FCurl;
    // Built once per Client: the form content type plus the empty Expect header.
    curl_slist* FHeaders = curl_slist_append(
        curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded;charset=utf-8"), "Expect:");
};

// Takes index floor(p * n), clamped to n - 1, and reorders v only as far as needed; with 200
// values and p = 0.99, k is 198; an empty vector gives 0.
double Percentile(std::vector<double>& v, double p)
{
    if (v.empty())
        return 0;
    size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

} // namespace

int main(int argc, char** argv)
{
    // atoi turns a non-numeric argument into 0.
    int clients = argc > 1 ? std::atoi(argv[1]) : 200;
    int fileCount = argc > 2 ? std::atoi(argv[2]) : 2000;
    // Any nonzero value runs the second phase.
    bool parts = argc > 3 ? std::atoi(argv[3]) != 0 : true;
    const int rounds = std::max(3, argc > 4 ? std::atoi(argv[4]) : 5);
    curl_global_init(CURL_GLOBAL_ALL);
    // Writes to a closed socket then return an error instead of killing the benchmark.
    signal(SIGPIPE, SIG_IGN);

    char tmpl[] = "/tmp/appserver_bench_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string release = dir + "/release";
    mkdir(release.c_str(), 0755);
    // The client list: fileCount small files over 20 folders; the client has
    // all of them, one in a hundred with other content.
    std::string list;
    // Files rotate over folders F0 to F19; mkdir is called again for folders that already exist,
    // and that error is ignored.
    for (int i = 0; i < fileCount; ++i) {
        std::string folder = "F" + std::to_string(i % 20);
        mkdir((release + "/" + folder).c_str(), 0755);
        // Sizes run from 1000 to 5900 bytes in steps of 100, with the file index as seed.
        std::string content = Random(1000 + (i % 50) * 100, static_cast<unsigned>(i));
        WriteFile(release + "/" + folder + "/file" + std::to_string(i) + ".bpl", content);
        // The release copy is already written, so flipping one bit makes every hundredth listed
        // file differ from the server's: 20 files when the list has 2000.
        if (i % 100 == 0)
            content[0] ^= 1;
        // The CRC is taken from the client's copy, flipped or not, so the server sees exactly
        // those files as changed.
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
        list += "<FILE NAME=\"" + folder + "\\file" + std::to_string(i) + ".bpl\" SIZE=\""
            + std::to_string(content.size()) + "\" TIME=\"2020-01-02T03:04:05.000\" CRC=\"" + std::to_string(crc)
            + "\"/>";
    }
    // 5 << 20 is 5242880 bytes.
    WriteFile(release + "/five.ocx", Random(5 << 20, 7));
    // 64000000 bytes is exactly 640 parts of 100000.
    if (parts)
        WriteFile(release + "/big.dat", Random(64000000, 9));
    WriteFile(dir + "/resources.xml",
              "<RESOURCELIST><RESOURCE><RESOURCE NAME=\"CLIENT\" REQUIRED=\"1\"><ITEM>"
              "<ITEM PATH=\"F*\\*.BPL\"/><ITEM PATH=\"*.OCX\"/><ITEM "
              "PATH=\"*.DAT\"/></ITEM></RESOURCE></RESOURCE></RESOURCELIST>");
    // Built once and shared read-only by every thread.
    std::string compareTask = Task("CLIENTUPDATE", "compare_files", "",
                                   "<FILE>" + list + "</FILE><RESOURCE><RESOURCE NAME=\"CLIENT\"/></RESOURCE>");

    int outFd = -1;
    std::string exe = std::getenv("BENCH_APPSERVER") ? std::getenv("BENCH_APPSERVER") : UPDATER_APPSERVER_PATH;
    // clients + 16 threads leave the server a thread for every client connection with some to
    // spare; request logging is on only when BENCH_LOG is set.
    pid_t server = Spawn({exe, "--release", release, "--port", "0", "--threads", std::to_string(clients + 16), "--set",
                          "release.resource_description=" + dir + "/resources.xml", "--set",
                          std::getenv("BENCH_LOG") ? "server.log_requests=1" : "server.log_requests=0", "--set",
                          "jobs.large_compare=100000"},
                         &outFd);
    // The server's first output line is read one byte at a time and must begin with PORT=.
    std::string first;
    char c;
    while (read(outFd, &c, 1) == 1 && c != '\n')
        first += c;
    if (first.rfind("PORT=", 0) != 0) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }
    std::string url = "http://127.0.0.1:" + first.substr(5) + "/";
    std::printf("server %s (%s, pid %d), release of %d small files + 5 MiB + 64000000 bytes\n", url.c_str(),
                exe.c_str(), static_cast<int>(server), fileCount);
    std::fflush(stdout);

    // Phase 1: many clients at once.
    std::atomic<int> errors{0};
    // Each thread writes only its own slot, and every slot exists before the threads start, so no
    // locking is needed.
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::vector<double> compareLatencies(static_cast<size_t>(clients), 0.0);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t)
        threads.emplace_back([&, t] {
            Client cl(url);
            std::string reply;
            auto& lat = latencies[static_cast<size_t>(t)];
            auto timed = [&](const std::string& sid, const std::string& task) {
                auto s = Clock::now();
                bool ok = cl.Post(sid, task, reply);
                lat.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
                // A reply beginning with error: or ZUV- counts as an error; errors++ returns the
                // old count, so only the first error is printed.
                if (!ok || reply.rfind("error:", 0) == 0 || reply.rfind("ZUV-", 0) == 0) {
                    if (errors++ == 0)
                        std::fprintf(stderr, "first error: %s\n", reply.substr(0, 300).c_str());
                    return false;
                }
                return true;
            };
            // Threads count themselves ready and spin until go, so all clients start at once and
            // thread creation is not timed.
            ++ready;
            while (!go)
                std::this_thread::yield();
            // Session id 0 is sent before any session exists.
            if (!timed("0", Task("SESSIONPROVIDER", "check_sessions_count", "LOGIN=\"nobody\" CERTFINGERPRINT=\"\"")))
                return;
            if (!timed("0",
                       Task("SESSIONPROVIDER", "authentication",
                            "LOGIN=\"nobody\" PASSWORD=\"ver3:D41D8CD98F00B204E9800998ECF8427E\" BUDGET_ID=\"0\" "
                            "CURDATE=\"2026-12-16\"")))
                return;
            std::string sid = Attr(reply, "SESSION_ID");
            if (!timed(sid, compareTask))
                return;
            // The compare request's latency is the last one timed.
            compareLatencies[static_cast<size_t>(t)] = lat.back();
            long copies = 0;
            // With 2000 files and parts on, the expected copies are 20 changed files plus five.ocx
            // and big.dat, which are not in the client list: 22.
            for (size_t at = 0; (at = reply.find("action=\"copy\"", at)) != std::string::npos; ++at)
                ++copies;
            if (copies != fileCount / 100 + (parts ? 2 : 1))
                ++errors;
            long long offset = 0;
            for (bool finished = false; !finished;) {
                if (!timed(
                        sid,
                        Task("CLIENTUPDATE", "get_file",
                             "file_name=\"five.ocx\" max_size=\"100000\" offset = \"" + std::to_string(offset) + "\"")))
                    return;
                long long part = std::atoll(Attr(reply, "part_size").c_str());
                // A reply starting with gzipv2, or a part of zero bytes before the end of the
                // file, ends this client with one error.
                if (reply.rfind("gzipv2", 0) == 0 || (part <= 0 && offset < (5 << 20))) {
                    ++errors;
                    return;
                }
                offset += part;
                // The loop ends on finished="1": 5242880 bytes in 100000-byte parts take 53
                // requests, the last one of 42880 bytes.
                finished = Attr(reply, "finished") == "1";
            }
            if (offset != (5 << 20))
                ++errors;
        });
    // CPU baselines are taken only once every thread is waiting, so their setup is not counted.
    while (ready < clients)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double cpuBefore = CpuSeconds(server), ownCpuBefore = CpuSeconds(getpid());
    auto start = Clock::now();
    go = true;
    for (auto& t : threads)
        t.join();
    // Measured from go to the last join.
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    size_t requests = all.size();
    // max with 1 avoids dividing by zero when no request was made.
    double mean = std::accumulate(all.begin(), all.end(), 0.0) / static_cast<double>(std::max<size_t>(requests, 1));
    double p50 = Percentile(all, 0.50), p99 = Percentile(all, 0.99);
    std::printf("%d clients: %zu requests in %.2f s = %.0f requests/s, p50 %.1f ms, p99 %.1f ms, mean %.1f ms, "
                "errors %d, %.1f MiB of file data/s\n",
                clients, requests, seconds, static_cast<double>(requests) / seconds, p50, p99, mean, errors.load(),
                clients * 5.0 / seconds);
    // Clients that stopped before compare_files still hold 0 in this list.
    std::printf("  compare_files alone: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", Percentile(compareLatencies, 0.50),
                Percentile(compareLatencies, 0.99),
                *std::max_element(compareLatencies.begin(), compareLatencies.end()));
    std::printf("server peak memory (VmHWM): %ld KiB, CPU %.2f s for the round (clients: %.2f s)\n", PeakRssKb(server),
                CpuSeconds(server) - cpuBefore, CpuSeconds(getpid()) - ownCpuBefore);
    // With the second phase off, the server is stopped and the work folder removed here.
    if (!parts) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        std::system(("rm -rf " + dir).c_str());
        return errors.load() == 0 ? 0 : 1;
    }

    // Phase 2: one client, 640 parts over one connection.
    std::string sid;
    {
        Client cl(url);
        std::string reply;
        // The second phase logs in without check_sessions_count; the reply is not checked beyond
        // taking its session id.
        cl.Post("0",
                Task("SESSIONPROVIDER", "authentication",
                     "LOGIN=\"nobody\" PASSWORD=\"ver3:D41D8CD98F00B204E9800998ECF8427E\" BUDGET_ID=\"0\" "
                     "CURDATE=\"2026-12-16\""),
                reply);
        sid = Attr(reply, "SESSION_ID");
    }
    // All 640 bodies are built in advance so escaping is not timed; part i starts at offset i *
    // 100000.
    std::vector<std::string> bodies;
    {
        Client enc(url);
        CURL* e = curl_easy_init();
        for (int i = 0; i < 640; ++i) {
            std::string task = Task("CLIENTUPDATE", "get_file",
                                    "file_name=\"big.dat\" max_size=\"100000\" offset = \""
                                        + std::to_string(i * 100000LL) + "\"");
            char* s = curl_easy_escape(e, task.data(), static_cast<int>(task.size()));
            bodies.push_back("method=job%5Fprocess&sessionid=" + sid + "&task=" + s);
            curl_free(s);
        }
        curl_easy_cleanup(e);
    }
    // A new Client per round gives each round exactly one fresh connection; a reply shorter than
    // 133000 bytes counts as bad, close to the 133336 characters of 100000 bytes in base64.
    auto runParts = [&](const std::string& target, size_t& bytes, int& bad) {
        Client cl(target);
        std::string reply;
        bytes = 0;
        bad = 0;
        auto s = Clock::now();
        for (const auto& b : bodies) {
            if (!cl.PostRaw(b, reply) || reply.size() < 133000)
                ++bad;
            bytes += reply.size();
        }
        return std::chrono::duration<double>(Clock::now() - s).count();
    };
    // The server's real reply to part 0, so nginx answers with a body of the same size.
    std::string prepared;
    {
        Client cl(url);
        cl.PostRaw(bodies[0], prepared);
    }

    // nginx with a temporary configuration answering every POST with the prepared reply.
    WriteFile(dir + "/reply.xml", prepared);
    // The port is derived from the pid, between 20000 and 39999; it is not checked for being free.
    int port = 20000 + static_cast<int>(getpid() % 20000);
    std::string conf = dir + "/nginx.conf";
    // One worker in the foreground keeps connections alive for up to 100000 requests; a POST to
    // the static file gets 405, which error_page turns into a 200 carrying reply.xml.
    WriteFile(conf,
              "user root;\nworker_processes 1;\ndaemon off;\npid " + dir + "/nginx.pid;\nerror_log " + dir
                  + "/nginx_error.log;\nevents { worker_connections 1024; }\nhttp {\n access_log off;\n"
                    " client_body_temp_path "
                  + dir
                  + "/body;\n keepalive_requests 100000;\n"
                    " server {\n  listen 127.0.0.1:"
                  + std::to_string(port) + ";\n  root " + dir
                  + ";\n"
                    "  location / { error_page 405 =200 /reply.xml; try_files /reply.xml =404; }\n"
                    "  location = /reply.xml { default_type text/xml; }\n }\n}\n");
    // Readiness is not checked; only the 500 ms pause below gives nginx time to listen.
    pid_t nginx = Spawn({"nginx", "-c", conf, "-p", dir}, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string nginxUrl = "http://127.0.0.1:" + std::to_string(port) + "/";

    // Alternating rounds, ours first (the first also warms the page cache),
    // so that a burst of load from elsewhere hits both sides alike; each
    // side's best round counts.
    std::printf("one client, 640 get_file parts over one connection, %d alternating rounds each:\n", rounds);
    size_t ownBytes = 0, nginxBytes = 0;
    int ownBad = 0, nginxBad = 0;
    double own = 1e9, ng = 1e9, ownCpu = 0;
    for (int round = 1; round <= rounds; ++round) {
        size_t bytes = 0;
        int bad = 0;
        // Server CPU is summed over its own rounds only, never over nginx rounds.
        const double cpu = CpuSeconds(server);
        const double o = runParts(url, bytes, bad);
        ownCpu += CpuSeconds(server) - cpu;
        own = std::min(own, o);
        // Each side keeps the byte count of its latest round.
        ownBytes = bytes;
        ownBad += bad;
        const double n = runParts(nginxUrl, bytes, bad);
        ng = std::min(ng, n);
        nginxBytes = bytes;
        nginxBad += bad;
        // The percentage is nginx's time over ours for that round.
        std::printf("  round %d: appserver %.3f s, nginx %.3f s (%.0f %%)\n", round, o, n, 100.0 * n / o);
        std::fflush(stdout);
    }
    kill(nginx, SIGTERM);
    waitpid(nginx, nullptr, 0);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);

    // Rates use each side's best time; MiB/s divides the latest round's bytes by that time.
    std::printf("  best appserver: %.3f s = %.0f parts/s, %.1f MiB/s of replies (%d bad)\n", own, 640 / own,
                static_cast<double>(ownBytes) / own / 1048576.0, ownBad);
    std::printf("  best nginx:     %.3f s = %.0f parts/s, %.1f MiB/s of replies (%d bad), reply %zu bytes\n", ng, 640 / ng,
                static_cast<double>(nginxBytes) / ng / 1048576.0, nginxBad, prepared.size());
    // Averaged over all 640 * rounds parts sent to the server.
    std::printf("  appserver CPU (user + system) per part, over all rounds: %.0f us\n",
                1e6 * ownCpu / (640.0 * rounds));
    // Best nginx time over best server time: 100 % means equal speed, and a higher value means the
    // server was faster.
    std::printf("  appserver / nginx (best of each): %.0f %% (goal: >= 75 %%)\n", 100.0 * ng / own);
    std::system(("rm -rf " + dir).c_str());
    // Any error from either phase or any bad part makes the exit code 1.
    return errors.load() == 0 && ownBad == 0 && nginxBad == 0 ? 0 : 1;
}
