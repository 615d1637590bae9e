/*
 * Builds a ServerConfig from ini-style values. FromCommandLine loads any --config file into a
 * TIniValues, writes the other options into the same values, and passes them to FromIni. FromIni
 * reads the known keys section by section, checks numbers against their ranges and folds the
 * letter case of names used as lookup keys. Keys that are absent, and numbers or flags left empty,
 * keep the defaults of ServerConfig. FindUser and IsBackground search the parsed lists with the
 * same case folding.
 */
#include "ServerConfig.h"

#include "CertificateCheck.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <type_traits>
#include <sstream>
#include <stdexcept>

namespace appserver {

namespace {

// Lower and Upper go through QString, so letters outside ASCII in UTF-8 text are folded as well.
std::string Lower(std::string s) { return QString::fromStdString(s).toLower().toStdString(); }

std::string Upper(std::string s) { return QString::fromStdString(s).toUpper().toStdString(); }

// Any byte up to ' ' (space, tab, CR, LF and other control bytes) is stripped from both ends;
// bytes from 0x80 up are kept because of the unsigned cast.
std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

// Items that are empty after trimming are dropped: "a, ,b," gives {"a","b"}.
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(s);
    while (std::getline(in, item, sep)) {
        item = Trim(item);
        if (!item.empty())
            out.push_back(item);
    }
    return out;
}

// The whole text must be one base-10 number in [lo, hi]. std::stoll skips leading blanks, so " 12"
// passes, while "12 " and "12x" fail the length check.
long long ToInt(const std::string& text, const std::string& what, long long lo, long long hi)
{
    try {
        size_t used = 0;
        long long v = std::stoll(text, &used, 10);
        if (used != text.size() || v < lo || v > hi)
            throw std::out_of_range(what);
        return v;
    } catch (const std::exception&) {
        throw std::runtime_error("bad value of " + what + ": \"" + text + "\"");
    }
}

bool ToBool(const std::string& text)
{
    std::string v = Lower(Trim(text));
    // Anything else, such as "2" or "enabled", counts as false.
    return v == "1" || v == "true" || v == "yes" || v == "on";
}

bool ValidDigest(const std::string& d)
{
    // 37 characters: the 5 of "ver3:" and 32 hex digits.
    if (d.size() != 37 || d.compare(0, 5, "ver3:") != 0)
        return false;
    return std::all_of(d.begin() + 5, d.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

} // namespace

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
} // namespace

bool TIniValues::LoadFile(const std::string& path) { return FIni.LoadFromFile(Q(path)); }

std::string TIniValues::Get(const std::string& section, const std::string& key) const
{
    return FIni.ReadString(Q(section), Q(key)).toStdString();
}

bool TIniValues::Has(const std::string& section, const std::string& key) const
{
    return FIni.ValueExists(Q(section), Q(key));
}

void TIniValues::Set(const std::string& section, const std::string& key, const std::string& value)
{
    FIni.WriteString(Q(section), Q(key), Q(value));
}

std::vector<std::pair<std::string, std::string>> TIniValues::Section(const std::string& section) const
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const QString& line : FIni.ReadSectionValues(Q(section))) {
        qsizetype eq = line.indexOf(u'=');
        // A line without '=' gives eq = -1; QString::left(-1) returns the whole line, so the line
        // becomes the key with an empty value.
        out.emplace_back(line.left(eq).toStdString(), eq < 0 ? std::string() : line.mid(eq + 1).toStdString());
    }
    return out;
}

ServerConfig ServerConfig::FromIni(const TIniValues& ini)
{
    ServerConfig c;
    // str stores the value even when it is empty, while num and flag below skip empty values, so
    // an empty number or flag keeps its default.
    auto str = [&](const char* s, const char* k, std::string& out) {
        if (ini.Has(s, k))
            out = ini.Get(s, k);
    };
    auto num = [&](const char* s, const char* k, auto& out, long long lo, long long hi) {
        if (ini.Has(s, k) && !ini.Get(s, k).empty())
            out = static_cast<std::remove_reference_t<decltype(out)>>(
                ToInt(ini.Get(s, k), std::string(s) + "." + k, lo, hi));
    };
    auto flag = [&](const char* s, const char* k, bool& out) {
        if (ini.Has(s, k) && !ini.Get(s, k).empty())
            out = ToBool(ini.Get(s, k));
    };

    str("server", "listen", c.Listen);
    num("server", "port", c.Port, 0, 65535);
    str("server", "url_path", c.UrlPath);
    // UrlPath always ends up starting with '/'; an empty setting becomes "/".
    if (c.UrlPath.empty() || c.UrlPath[0] != '/')
        c.UrlPath = "/" + c.UrlPath;
    num("server", "threads", c.Threads, 1, 4096);
    num("server", "max_request_bytes", c.MaxRequestBytes, 1024, 1LL << 34);
    num("server", "max_inflated_bytes", c.MaxInflatedBytes, 1024, 1LL << 34);
    num("server", "keep_alive_seconds", c.KeepAliveSeconds, 0, 3600);
    num("server", "keep_alive_max_count", c.KeepAliveMaxCount, 1, 1LL << 40);
    num("server", "compress_min_bytes", c.CompressMinBytes, 1, 1LL << 40);
    num("server", "max_batch_reply_bytes", c.MaxBatchReplyBytes, 1024, 1LL << 40);
    num("server", "workers", c.Workers, 0, 4096);
    num("server", "large_request_bytes", c.LargeRequestBytes, 1, 1LL << 40);
    num("server", "large_request_budget", c.LargeRequestBudget, 1, 1LL << 40);
    str("server", "log_file", c.LogFile);
    flag("server", "log_requests", c.LogRequests);

    flag("corba", "enabled", c.CorbaEnabled);
    num("corba", "port", c.CorbaPort, 0, 65535);
    str("corba", "certificate", c.CorbaCertificate);
    str("corba", "private_key", c.CorbaPrivateKey);
    str("corba", "ca_file", c.CorbaCAFile);

    str("tls", "certificate", c.Certificate);
    str("tls", "private_key", c.PrivateKey);
    str("tls", "client_ca", c.ClientCA);

    str("release", "folder", c.ReleaseFolder);
    str("release", "resource_description", c.ResourceDescriptionFile);
    str("release", "update_type_default", c.UpdateTypeDefault);
    // The value is kept as text, but it must parse as an integer from 0 to 1000, or loading
    // throws.
    if (!c.UpdateTypeDefault.empty())
        ToInt(c.UpdateTypeDefault, "release.update_type_default", 0, 1000);
    str("release", "share_folder", c.ShareFolder);
    str("release", "pathes_list", c.PathesList);
    str("release", "update_server_ini", c.UpdateServerIniFile);
    flag("release", "publish_updater_params", c.PublishUpdaterParams);
    num("release", "max_part_size", c.MaxPartSize, 1, 64LL << 20);
    num("release", "list_cache_ms", c.ListCacheMs, 0, 3600000);
    num("release", "max_client_files", c.MaxClientFiles, 1, 10000000);

    flag("sessions", "allow_nobody", c.AllowNobody);
    num("sessions", "idle_timeout", c.SessionIdleSeconds, 1, 86400 * 30);
    flag("sessions", "single_session", c.SingleSession);
    flag("sessions", "can_overwrite_session", c.CanOverwriteSession);
    num("sessions", "max_sessions", c.MaxSessions, 1, 10000000);
    str("sessions", "budget_caption", c.BudgetCaption);

    std::string background;
    str("jobs", "background", background);
    for (auto& b : Split(background, ',')) {
        size_t dot = b.find('.');
        // Only the task part before the first dot is upper-cased; the action keeps its case:
        // "sync.Run" becomes "SYNC.Run".
        c.BackgroundTasks.push_back(dot == std::string::npos ? Upper(b) : Upper(b.substr(0, dot)) + b.substr(dot));
    }
    num("jobs", "large_compare", c.LargeCompareFiles, 1, 100000000);
    num("jobs", "step_delay_ms", c.StepDelayMs, 0, 60000);
    flag("jobs", "hold", c.HoldJobs);
    num("jobs", "workers", c.JobWorkers, 1, 256);
    num("jobs", "keep_finished", c.KeepFinishedSeconds, 1, 86400);
    num("jobs", "max_jobs", c.MaxJobs, 1, 1000000);

    flag("security", "require_trust_code", c.RequireTrustCode);

    // Serial keys go through NormalSerial, and user names are lower-cased to match FindUser.
    for (auto& [k, v] : ini.Section("certificates"))
        c.CertificateUsers[NormalSerial(k)] = Lower(v);
    for (auto& [k, v] : ini.Section("auth_codes"))
        c.AuthCodes[k] = Lower(v);

    for (auto& [k, v] : ini.Section("warnings"))
        c.Warnings[k] = v;
    for (auto& [k, v] : ini.Section("hints"))
        c.Hints[k] = v;
    // Metadata and data set names are upper-cased so they match regardless of case; warnings and
    // hints keep their keys as written.
    for (auto& [k, v] : ini.Section("metadata"))
        c.Metadata[Upper(k)] = v;
    for (auto& [k, v] : ini.Section("datasets"))
        c.DataSets[Upper(k)] = v;

    for (auto& [name, digest] : ini.Section("users")) {
        // The digest is checked as written, so hex digits of either case pass, and it is stored
        // upper-cased: "ver3:ab…" is stored as "ver3:AB…".
        std::string d = "ver3:" + Upper(digest.size() > 5 ? digest.substr(5) : std::string());
        if (!ValidDigest(digest))
            throw std::runtime_error("user " + name + ": the password must be given as a ver3: digest");
        TUserEntry u{Lower(name), d, {}};
        // Accounts come from [accounts] under the user name as written in [users] and are split at
        // ';'. "x:y; z" gives {x, y} and {z, z}: an entry without ':' uses the same text for both
        // fields.
        for (auto& acc : Split(ini.Get("accounts", name), ';')) {
            size_t colon = acc.find(':');
            u.Accounts.push_back(colon == std::string::npos
                                     ? TUserAccount{acc, acc}
                                     : TUserAccount{Trim(acc.substr(0, colon)), Trim(acc.substr(colon + 1))});
        }
        c.Users.push_back(std::move(u));
    }
    return c;
}

// A linear search of Users. The pointer stays valid while Users is not changed; nullptr means no
// match.
const TUserEntry* ServerConfig::FindUser(const std::string& name) const
{
    std::string n = Lower(name);
    for (const auto& u : Users)
        if (u.Name == n)
            return &u;
    return nullptr;
}

bool ServerConfig::IsBackground(const std::string& taskName, const std::string& action) const
{
    // Only the task name is upper-cased; the action must match the configured case exactly, so
    // "SYNC.Run" matches action "Run" but not "run".
    std::string name = Upper(taskName);
    for (const auto& b : BackgroundTasks)
        if (b == name || b == name + "." + action)
            return true;
    return false;
}

std::string ServerConfig::Usage()
{
    return "usage: appserver [--config FILE] [--port N] [--listen ADDR] [--release DIR]\n"
           "                 [--threads N] [--user NAME=ver3:DIGEST] [--log FILE]\n"
           "                 [--set SECTION.KEY=VALUE]... [--list] [--hash-password]\n"
           "  --port 0 picks a free port; the chosen port is printed as PORT=<n>.\n"
           "  --list prints the files the release publishes, with size and CRC32, and exits.\n"
           "  --hash-password reads a password from standard input and prints its ver3: digest.\n";
}

ServerConfig ServerConfig::FromCommandLine(int argc, char** argv)
{
    // argv[0], the program name, is skipped.
    std::vector<std::string> args(argv + 1, argv + argc);
    TIniValues ini;
    // The file first, so that every other option overrides it.
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == "--config" && i + 1 < args.size()) {
            if (!ini.LoadFile(args[i + 1]))
                throw std::runtime_error("cannot read " + args[i + 1]);
        }
    bool list = false, hash = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size())
                throw std::runtime_error(a + " needs a value");
            return args[++i];
        };
        // Each --config was loaded in the first pass; here its value is only consumed so it is not
        // read as an option.
        if (a == "--config")
            value();
        else if (a == "--port")
            ini.Set("server", "port", value());
        else if (a == "--listen")
            ini.Set("server", "listen", value());
        else if (a == "--release")
            ini.Set("release", "folder", value());
        else if (a == "--threads")
            ini.Set("server", "threads", value());
        else if (a == "--log")
            ini.Set("server", "log_file", value());
        else if (a == "--list")
            list = true;
        else if (a == "--hash-password")
            hash = true;
        else if (a == "--user") {
            std::string v = value();
            size_t eq = v.find('=');
            if (eq == std::string::npos)
                throw std::runtime_error("--user needs NAME=DIGEST");
            // Users given here go into [users], so they pass the same digest check as those from
            // the file.
            ini.Set("users", v.substr(0, eq), v.substr(eq + 1));
        } else if (a == "--set") {
            std::string v = value();
            size_t dot = v.find('.'), eq = v.find('=');
            // The first dot must come before the first '=': "server.port=8080" gives section
            // "server", key "port" and value "8080", while "a=b.c" is refused.
            if (dot == std::string::npos || eq == std::string::npos || dot > eq)
                throw std::runtime_error("--set needs SECTION.KEY=VALUE");
            ini.Set(v.substr(0, dot), v.substr(dot + 1, eq - dot - 1), v.substr(eq + 1));
        } else if (a == "--help" || a == "-h")
            throw std::runtime_error(Usage());
        else
            throw std::runtime_error("unknown option " + a + "\n" + Usage());
    }
    ServerConfig c = FromIni(ini);
    // --list and --hash-password are set directly on the result rather than through the ini
    // values.
    c.ListOnly = list;
    c.HashOnly = hash;
    return c;
}

} // namespace appserver
