// TNServer: the client's session with the application server — its transport
// (INServerConnection), whether a user is logged in, who it is, in which
// budget and working date — and the operations by which tasks and jobs run.
//
// States: uninitialised (no transport) -> Init -> initialised, inactive ->
// a login -> active -> Close -> inactive -> Done -> uninitialised. Init on an
// initialised session first runs Done. A failed login leaves the session
// initialised, inactive and with the transport's session binding dropped.
//
// Logins (each needs an inactive session and initialises it from the default
// connection parameters when it is not initialised): password Open (with an
// optional new password and account-choice callable), token Open, OpenCert,
// OpenOAuth and the anonymous OpenNoBody ("nobody", empty password, budget 0,
// today). Every login step is a SESSIONPROVIDER task run waited through the
// task layer; server errors arrive as ENError or as the silent abort.
// Passwords go out only as HashPassword digests. A session check finding an
// open session either fails the login ("... Вход в систему невозможен.") or
// asks through MessageDialogs().Confirm whether to close it (no: the silent
// abort). A login reply with TOKEN asks the account-choice callable (none:
// the silent abort) and logs in with the chosen account.
//
// Failures: CheckInit "Server connection is not initialized", CheckActive
// "Server connection not active", CheckInactive "Server connection already
// active" (errors::Exception). Close never leaves the session active; with
// raise false a failed logout is only written to the boot log ("NServer
// logout error: ...").
//
// Threads: the main thread, except that a job's poller calls GetJobStatus,
// FetchJob and CancelJob from a pool thread; these touch only the transport,
// whose reference is guarded. The interactive lock is a plain counter of the
// main thread (for result handlers that show dialogs).
#pragma once

#include "server/NServerConnection.h"
#include "server/NServerJob.h"
#include "support/DateTime.h"
#include "support/XmlNode.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <mutex>

namespace support {
class TMemIniFile;
}

namespace server {

// Called when the server answers a login with a list of accounts: gets the
// reply's root, returns the chosen user id.
using TAuthCallback = std::function<QString(const support::XmlNode& reply)>;

enum class TNDataType { dtString = 0, dtDateTime, dtLong, dtCurrency, dtBCD, dtBinary };

struct TNServerFieldDef {
    QString Name;
    TNDataType DataType = TNDataType::dtString;
    int32_t Length = 0;
    int32_t Scale = 0;
    bool unused = false;
};

struct TNServerMetadata {
    QList<TNServerFieldDef> Fields;
    QList<TNServerFieldDef> Header;
    QList<TNServerFieldDef> Params;
};

struct TNServerFetchResult {
    QVariant Rows; // [field][row] texts
    QVariant Header;
    bool Finished = false;
    int RecordCount = 0;
    QVariant DeletedRecords;
};

class TNServer {
public:
    TNServer();
    ~TNServer();
    TNServer(const TNServer&) = delete;
    TNServer& operator=(const TNServer&) = delete;

    // "ServerMode" of section SERVER (or of the default connection
    // parameters), upper-cased.
    static QString GetServerMode(const support::TMemIniFile* iniFile);

    void Init(INServerConnectionPtr intf);
    // The transport of the settings' mode; "ClientCompression",
    // "ServerCompression", "Interactive" of section SERVER (empty or "TRUE"
    // in any case: on). iniFile may be null.
    void Init(const support::TMemIniFile* iniFile);
    void Done();
    void CheckInit() const;
    void CheckActive() const;
    void CheckInactive() const;

    void Open(const QString& userName, const QString& password, const QString& newPassword, int64_t budgetId,
              const support::DateTime& workDate, const TAuthCallback& chooseAccounts);
    void Open(const QString& userName, const QString& password, const QString& newPassword, int64_t budgetId,
              const support::DateTime& workDate);
    void Open(const QString& userName, const QString& password, int64_t budgetId, const support::DateTime& workDate,
              const TAuthCallback& chooseAccounts);
    void Open(const QString& userName, const QString& password, int64_t budgetId, const support::DateTime& workDate);
    // Token login; the budget id is decimal text.
    void OpenToken(const QString& userName, const QString& token, const QString& userId, const QString& budgetId,
                   const support::DateTime& workDate);
    void OpenCert(const QString& userName, const QString& keyPhrase, const QString& signedPhrase, const QString& certSN,
                  const QString& certIssuerSN, const QString& certFingerPrint, const QString& certEncodedBlob,
                  int64_t budgetId, const support::DateTime& workDate, const TAuthCallback& chooseAccounts);
    void OpenOAuth(int64_t budgetId, const support::DateTime& workDate, const TAuthCallback& chooseAccounts,
                   const QString& code);
    void OpenNoBody();
    void Close(bool raiseMode);

    // Development use only (the updater never calls them); the settings of
    // the development environment come from its variables:
    // ZUV_DESIGN_FOLDER (a folder holding a copy of the connection settings
    // file, named as IniFileName() names it, else "Zuv2Clnt.ini"),
    // ZUV_DESIGN_USER and ZUV_DESIGN_PASSWORD; nothing is built in.
    // InitForDesign: Init from that copy when it exists, otherwise from
    // settings of CORBA mode with the server "127.0.0.1:2001".
    // OpenForDesign: Close(true), InitForDesign when not initialised, then
    // the password Open with the development user, budget 0 and today.
    void InitForDesign();
    void OpenForDesign();

    bool AcquireInteractive();
    void DisableInteractive() { ++FInteractiveLockCount; }
    void EnableInteractive() { --FInteractiveLockCount; }

    QString ProcessJob(const QString& task);
    // The same reply as UTF-8 bytes (INServerConnection::ProcessJobUtf8).
    QByteArray ProcessJobUtf8(const QString& task);
    int32_t StartJob(const QString& task);
    bool CancelJob(int32_t jobId);
    QString FetchJob(int32_t jobId);
    TNServerJobStatus GetJobStatus(int32_t jobId);
    INServerJobPtr ExecJob(const support::XmlNode& doc, bool wait, TNServerJobResultProc resultProc);
    TNServerMetadata GetMetadata(const QString& providerName);
    // dataVersion goes out as decimal text with four decimals and '.' as the
    // separator, whatever the user's locale, and is replaced by the reply's.
    TNServerFetchResult Fetch(const QString& providerName, const QVariant& paramNames, const QVariant& paramValues,
                              const QVariant& fields, const QVariant& indexFieldNames, const QVariant& indexFieldValues,
                              int maxRows, const QVariant& headFields, double& dataVersion);

    bool Initialized() const { return Connection() != nullptr; }
    bool Active() const { return FActive; }
    int64_t SessionID() const { return FSessionID; }
    QString UserName() const { return FUserName; }
    QString BudgetCaption() const { return FBudgetCaption; }
    bool BudgetIsLocal() const { return FBudgetIsLocal; }
    int32_t BudgetYear() const { return FBudgetYear; }
    int64_t Budget_ID() const { return FBudget_ID; }
    support::DateTime WorkDate() const { return FWorkDate; }
    bool ClientCompression() const { return FClientCompression; }
    bool ServerCompression() const { return FServerCompression; }
    QString ConnectionMode() const;
    bool Interactive() const { return FInteractive; }
    void SetInteractive(bool value) { FInteractive = value; }
    int32_t InteractiveLockCount() const { return FInteractiveLockCount; }

    // The transport (null when not initialised); any thread.
    INServerConnectionPtr Connection() const;

private:
    INServerConnectionPtr RequireConnection() const;
    template <typename TSteps> void LoginFrame(const QString& userName, bool certificateLogin, TSteps steps);
    void SessionCheck(const QString& login, const QString& certSN, const QString& fingerPrint, const QString& userId);
    void LoginReply(const support::XmlNode& reply, int64_t budgetId, const support::DateTime& workDate,
                    const TAuthCallback& chooseAccounts, const QString& certSN, const QString& fingerPrint);
    void TokenLogin(const QString& userId, const QString& token, int64_t budgetId, const support::DateTime& workDate);
    void TakeSession(const support::XmlNode& reply, int64_t budgetId, const support::DateTime& workDate);

    mutable std::mutex FIntfLock;
    INServerConnectionPtr FIntf;
    int64_t FSessionID = 0;
    bool FActive = false;
    QString FUserName;
    QString FBudgetCaption;
    bool FBudgetIsLocal = false;
    int32_t FBudgetYear = 0;
    int64_t FBudget_ID = 0;
    support::DateTime FWorkDate;
    bool FInteractive = false;
    int32_t FInteractiveLockCount = 0;
    bool FClientCompression = true;
    bool FServerCompression = true;
};

// The transport of a connection mode: "HTTP" gives the HTTP transport, every
// other mode the CORBA transport (CorbaConnection.h; raises when its
// locations are missing). iniFile may be null (the default connection
// parameters).
INServerConnectionPtr CreateServerConnection(const QString& mode, const support::TMemIniFile* iniFile);

// The process-wide session, created on first use and freed at process end.
// SetGlobalSession lets another session stand in for it (an update server's
// session for the length of an update) and returns the one it replaced;
// nullptr brings the built-in session back. Main thread only.
TNServer& GlobalSession();
TNServer* SetGlobalSession(TNServer* session);

// The job status of a GetJobStatus reply: the HTTP transport's document
// (root with a child "status" whose six attributes are required; a number
// that does not read raises EConvertError), or the CORBA transport's array of
// six values. Raises the XML helpers' errors for a text that does not parse
// and EVariantError for a missing attribute or a short array.
TNServerJobStatus JobStatusFromReply(const QVariant& data);

// The CURDATE text of a working date.
QString WorkDateText(const support::DateTime& workDate);

} // namespace server
