// ServerConfig: the settings of the reference application server.
//
// Read once at start from an ini file (sections and keys ignore case, the
// first key wins, lines before any section are ignored, ';' starts a comment
// line) and from command-line options, which override the file.
// After start the object is read-only and shared by every request thread.
#pragma once

#include "support/IniFile.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace appserver {

// One configured user: the "ver3:" digest of the password and, for a user
// with several accounts, the accounts to choose from at login.
struct TUserAccount {
    std::string Id;
    std::string Caption;
};
struct TUserEntry {
    std::string Name;
    std::string Digest; // "ver3:" + 32 upper-case hex digits
    std::vector<TUserAccount> Accounts; // two or more: login goes through a TOKEN
};

// The configuration file's values (the project's in-memory ini object, so the
// file follows the same rules as every other ini file of the system).
class TIniValues {
public:
    bool LoadFile(const std::string& path);
    // Empty when missing.
    std::string Get(const std::string& section, const std::string& key) const;
    bool Has(const std::string& section, const std::string& key) const;
    void Set(const std::string& section, const std::string& key, const std::string& value);
    // Keys of a section in file order, with their values.
    std::vector<std::pair<std::string, std::string>> Section(const std::string& section) const;

private:
    support::TMemIniFile FIni;
};

struct ServerConfig {
    // [server]
    std::string Listen = "127.0.0.1";
    int Port = 0; // 0: pick a free port and print it
    std::string UrlPath = "/";
    int Threads = 32;
    size_t MaxRequestBytes = 32u << 20; // raw body
    size_t MaxInflatedBytes = 128u << 20; // body after "gzipv2" unpacking
    int KeepAliveSeconds = 5;
    size_t KeepAliveMaxCount = 100000;
    size_t CompressMinBytes = 8193; // replies at least this long are packed
    size_t MaxBatchReplyBytes = 64u << 20; // a batch's results beyond this stop it
    // Requests worked on at once (0: twice the processors, at least 4); the
    // others wait their turn. Requests of at least LargeRequestBytes (file
    // lists) also wait until their bytes fit in LargeRequestBudget.
    int Workers = 0;
    size_t LargeRequestBytes = 64u << 10;
    size_t LargeRequestBudget = 4u << 20;
    std::string LogFile; // empty: standard error
    bool LogRequests = true;

    // [tls]
    std::string Certificate;
    std::string PrivateKey;
    std::string ClientCA; // set: client certificates are required

    // [corba]: the CORBA endpoint (CorbaServer.h), off unless enabled
    bool CorbaEnabled = false;
    int CorbaPort = 0; // 0: pick a free port and print it
    std::string CorbaCertificate; // set with the key: TLS only
    std::string CorbaPrivateKey;
    std::string CorbaCAFile; // set: client certificates are required

    // [release]
    std::string ReleaseFolder;
    std::string ResourceDescriptionFile;
    std::string UpdateTypeDefault;
    std::string ShareFolder;
    std::string PathesList;
    std::string UpdateServerIniFile;
    bool PublishUpdaterParams = false; // also send client_updater_params
    int64_t MaxPartSize = 100000;
    int ListCacheMs = 2000; // how long a release listing is reused
    size_t MaxClientFiles = 200000;

    // [users], [accounts], [sessions]
    std::vector<TUserEntry> Users;
    bool AllowNobody = true;
    int SessionIdleSeconds = 1800;
    bool SingleSession = false;
    bool CanOverwriteSession = true;
    size_t MaxSessions = 20000;
    std::string BudgetCaption = "Основной бюджет";

    // [certificates]: client certificate serial (upper-case hex) -> user;
    // [auth_codes]: authorisation code -> user.
    std::map<std::string, std::string> CertificateUsers;
    std::map<std::string, std::string> AuthCodes;

    // [jobs]
    std::vector<std::string> BackgroundTasks; // "NAME" or "NAME.action", upper-cased name
    size_t LargeCompareFiles = 5000; // compare_files with more client files runs as a job
    int StepDelayMs = 0; // throttling of job steps (demos, tests)
    bool HoldJobs = false; // jobs never finish until the server stops (tests)
    int JobWorkers = 4;
    int KeepFinishedSeconds = 600;
    int MaxJobs = 1000;

    // [security]
    bool RequireTrustCode = true;

    // [warnings] / [hints]: "NAME.action" (or "NAME") -> text added to results
    std::map<std::string, std::string> Warnings;
    std::map<std::string, std::string> Hints;

    // [metadata]: provider -> "fields|header|params", each a comma list of
    // name:type:len:scale
    std::map<std::string, std::string> Metadata;
    // [datasets]: provider -> "rows|header|deleted" for DATASETFETCH
    // (DataSetTasks.cpp)
    std::map<std::string, std::string> DataSets;

    bool ListOnly = false; // --list: print the published release and exit
    bool HashOnly = false; // --hash-password: print the digest of a password read from stdin

    // Parses the command line (which may name an ini file with --config).
    // Throws std::runtime_error with a readable message on a bad option.
    static ServerConfig FromCommandLine(int argc, char** argv);
    static ServerConfig FromIni(const TIniValues& ini);
    static std::string Usage();

    const TUserEntry* FindUser(const std::string& name) const;
    bool IsBackground(const std::string& taskName, const std::string& action) const;
};

} // namespace appserver
