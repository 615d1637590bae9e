/*
 * Runs the client's session with the application server. TNServer owns one connection, HTTP or
 * CORBA as the "ServerMode" setting chooses, opens a session through one of several login flows,
 * and passes job, metadata and fetch calls to that connection. Every login flow goes through
 * LoginFrame, which connects, runs the flow's session tasks and marks the object active only when
 * all of them succeed; Close logs out and disconnects. The connection pointer is guarded by
 * FIntfLock and handed out as a shared copy. The active flag, session id and budget fields are set
 * by the login flows and Close without that lock. GlobalSession returns the process-wide instance
 * unless SetGlobalSession has put another in its place.
 */
#include "server/NServer.h"

#include "errors/ENError.h"
#include "platform/Files.h"
#include "platform/PlatformErrors.h"
#include "server/CorbaConnection.h"
#include "server/DefaultConnectionParams.h"
#include "server/HttpConnection.h"
#include "server/HttpParams.h"
#include "server/MessageDialogs.h"
#include "server/NServerResults.h"
#include "server/NServerTask.h"
#include "support/BootLog.h"
#include "support/HashPassword.h"
#include "support/IniFile.h"
#include "support/NXmlUtils.h"
#include "support/ProcessSettings.h"
#include "support/ValueListText.h"
#include "support/XmlRawText.h"

#include <QDir>
#include <QFileInfo>


namespace server {

namespace {

// The provider name for the session tasks: the session-count check, the login actions and logout.
const QString SessionProvider = QStringLiteral("SESSIONPROVIDER");

// With an ini file, the value comes from its [SERVER] section; with a null pointer, from the
// built-in default connection parameters.
QString SectionValue(const support::TMemIniFile* iniFile, const QString& name)
{
    if (iniFile)
        return iniFile->ReadString(QStringLiteral("SERVER"), name);
    return GetDefaultConnectionParam(name);
}

// An empty setting counts as on. Otherwise only "TRUE", in any letter case, counts as on, so "1"
// or "yes" turn the flag off.
bool FlagValue(const QString& value) { return value.isEmpty() || value.toUpper() == QStringLiteral("TRUE"); }

[[noreturn]] void RaiseVariantError(const QString& from, const QString& to)
{
    // Raised with the text of a failed variant conversion, naming the source and target types.
    throw errors::EVariantError(QStringLiteral("Could not convert variant of type (%1) into type (%2)").arg(from, to));
}

// A required reply attribute as text, number or 64-bit number.
QString AttrText(const support::XmlNode& node, const QString& name)
{
    // An absent attribute raises EVariantError as a Null-to-String conversion. A present but empty
    // one returns empty text, which the numeric readers then reject.
    const std::optional<QString> value = node.FindAttribute(name);
    if (!value)
        RaiseVariantError(QStringLiteral("Null"), QStringLiteral("String"));
    return *value;
}

int64_t AttrInt64(const support::XmlNode& node, const QString& name)
{
    const QString text = AttrText(node, name);
    bool ok = false;
    // Blanks around the number are allowed: " 42 " gives 42, while empty text or "4x" raises
    // EConvertError quoting at most 100 characters.
    const int64_t value = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw errors::EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text.left(100)));
    return value;
}

int32_t AttrInt(const support::XmlNode& node, const QString& name)
{
    const QString text = AttrText(node, name);
    bool ok = false;
    // toInt also fails on values outside the 32-bit range, so those raise EConvertError rather
    // than wrapping.
    const int32_t value = text.trimmed().toInt(&ok);
    if (!ok)
        throw errors::EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text.left(100)));
    return value;
}

INServerTaskPtr SessionTask(TNServer* server, const QString& action)
{
    // Each call makes a fresh task for one action on the session provider.
    return GetNServerTaskIntf(server, 1, SessionProvider, action);
}

QList<TNServerFieldDef> ReadFieldDefs(const support::XmlNode& parent)
{
    QList<TNServerFieldDef> defs;
    // Each child element gives one field definition. A missing name, or a missing or non-numeric
    // type, len or scale, raises and ends the whole list.
    for (const support::XmlNode& child : support::ChildElements(parent)) {
        TNServerFieldDef def;
        def.DataType = TNDataType(AttrInt(child, QStringLiteral("type")));
        def.Name = AttrText(child, QStringLiteral("name"));
        def.Length = AttrInt(child, QStringLiteral("len"));
        def.Scale = AttrInt(child, QStringLiteral("scale"));
        defs.append(def);
    }
    return defs;
}

QList<TNServerFieldDef> ArrayFieldDefs(const QVariant& value)
{
    const QVariantList parts = value.toList();
    // The variant must hold at least four lists, in this order: types, names, lengths, scales.
    if (parts.size() < 4)
        RaiseVariantError(QStringLiteral("Array"), QStringLiteral("Array"));
    const QVariantList types = parts[0].toList(), names = parts[1].toList(), lengths = parts[2].toList(),
                       scales = parts[3].toList();
    QList<TNServerFieldDef> defs;
    // The names list sets the count; value(i) yields 0 when the type, length or scale list is
    // shorter.
    for (qsizetype i = 0; i < names.size(); ++i) {
        TNServerFieldDef def;
        def.DataType = TNDataType(types.value(i).toInt());
        def.Name = names[i].toString();
        def.Length = lengths.value(i).toInt();
        def.Scale = scales.value(i).toInt();
        defs.append(def);
    }
    return defs;
}

// Non-null after SetGlobalSession; GlobalSession then returns it instead of its own static
// instance.
TNServer* ReplacedGlobal = nullptr;

// The data version on the wire: four decimals, '.' as the separator, no
// group separators, whatever the user's locale.
QString DataVersionText(double version) { return QString::number(version, 'f', 4); }

// The server's data version: '.' as the separator (',' is taken too).
double ParseDataVersion(QString text, bool& ok)
{
    text = text.trimmed();
    const double value = text.toDouble(&ok); // no group separators, '.' only
    if (ok)
        return value;
    // "1,2500" fails the first parse, becomes "1.2500" here, and gives 1.25.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text.toDouble(&ok);
}

} // namespace

TNServer::TNServer() = default;

TNServer::~TNServer()
{
    try {
        // Done closes with raiseMode false and then drops the connection; the catch keeps anything
        // else from leaving the destructor.
        Done();
    } catch (...) {
        // Close(false) drops logout failures; nothing else is expected here.
    }
}

QString TNServer::GetServerMode(const support::TMemIniFile* iniFile)
{
    // Upper-cased so the mode compares as "HTTP" whatever case the setting uses; an absent setting
    // gives empty text.
    return SectionValue(iniFile, QStringLiteral("ServerMode")).toUpper();
}

INServerConnectionPtr CreateServerConnection(const QString& mode, const support::TMemIniFile* iniFile)
{
    // Any mode other than HTTP, an empty one included, makes a CORBA connection.
    if (mode.toUpper() == QStringLiteral("HTTP"))
        return std::make_shared<TfxHTTPConnection>(iniFile);
    return CreateCorbaConnection(iniFile);
}

void TNServer::Init(INServerConnectionPtr intf)
{
    // Done runs first, so an open session is logged out through the old connection before that
    // connection is replaced.
    Done();
    // The lock covers only the swap; Done takes it separately.
    std::lock_guard lock(FIntfLock);
    FIntf = std::move(intf);
}

void TNServer::Init(const support::TMemIniFile* iniFile)
{
    const QString mode = GetServerMode(iniFile);
    Init(CreateServerConnection(mode, iniFile));
    // The flags are read after the connection is built. With no ini file they come from the
    // default parameters, and an empty value leaves a flag on.
    FClientCompression = FlagValue(SectionValue(iniFile, QStringLiteral("ClientCompression")));
    FServerCompression = FlagValue(SectionValue(iniFile, QStringLiteral("ServerCompression")));
    FInteractive = FlagValue(SectionValue(iniFile, QStringLiteral("Interactive")));
}

void TNServer::Done()
{
    // Close(false) keeps logout and disconnect failures from escaping, so they do not stop the
    // reset below.
    Close(false);
    std::lock_guard lock(FIntfLock);
    FIntf.reset();
}

INServerConnectionPtr TNServer::Connection() const
{
    std::lock_guard lock(FIntfLock);
    // Returns a copy of the shared pointer, so the caller keeps the connection alive even if Init
    // or Done swaps it meanwhile.
    return FIntf;
}

INServerConnectionPtr TNServer::RequireConnection() const
{
    INServerConnectionPtr intf = Connection();
    // The job, metadata and login calls go through here, so using them before any Init raises this
    // error.
    if (!intf)
        throw errors::Exception(QStringLiteral("Server connection is not initialized"));
    return intf;
}

void TNServer::CheckInit() const { RequireConnection(); }

void TNServer::CheckActive() const
{
    if (!FActive)
        throw errors::Exception(QStringLiteral("Server connection not active"));
}

void TNServer::CheckInactive() const
{
    if (FActive)
        throw errors::Exception(QStringLiteral("Server connection already active"));
}

QString TNServer::ConnectionMode() const
{
    INServerConnectionPtr intf = Connection();
    return intf ? intf->GetConnectionMode() : QString();
}

bool TNServer::AcquireInteractive()
{
    // Succeeds only while the count is zero, then sets it to one, so a second acquire fails until
    // the count is back at zero.
    if (FInteractiveLockCount != 0)
        return false;
    ++FInteractiveLockCount;
    return true;
}

template <typename TSteps> void TNServer::LoginFrame(const QString& userName, bool certificateLogin, TSteps steps)
{
    // A second login on an active object raises before anything is sent.
    CheckInactive();
    if (!Initialized())
        Init(static_cast<const support::TMemIniFile*>(nullptr));
    INServerConnectionPtr intf = RequireConnection();
    try {
        // Connect comes first because the session tasks in steps run over this connection.
        intf->Connect(userName, certificateLogin);
        steps();
        // The session id that the steps set through TakeSession reaches the connection only after
        // every step has succeeded.
        intf->SetSessionID(FSessionID);
        FActive = true;
    } catch (...) {
        FActive = false;
        intf->Disconnect();
        throw;
    }
}

void TNServer::SessionCheck(const QString& login, const QString& certSN, const QString& fingerPrint,
                            const QString& userId)
{
    // Asks the server whether this login or certificate already has a session. USER_ID is added
    // only for an account chosen after a token reply.
    INServerTaskPtr task = SessionTask(this, QStringLiteral("check_sessions_count"));
    task->SetAttribute(QStringLiteral("LOGIN"), login);
    if (!userId.isEmpty())
        task->SetAttribute(QStringLiteral("USER_ID"), userId);
    task->SetAttribute(QStringLiteral("CERTFINGERPRINT"), fingerPrint);
    const support::XmlNode reply = task->ExecXML();
    // Only "1" means a session already exists; any other value lets the login go on.
    if (reply.Attribute(QStringLiteral("session_already_exists")) != QStringLiteral("1"))
        return;
    // The wording and the name shown depend on what is checked: an empty login selects the
    // certificate wording and certSN.
    const QString word = login.isEmpty() ? QStringLiteral("сертификатом") : QStringLiteral("логином");
    const QString name = login.isEmpty() ? certSN : login;
    // An absent can_overwrite_session does not equal "0", so in that case the user is asked
    // instead of refused.
    if (reply.FindAttribute(QStringLiteral("can_overwrite_session")) == QStringLiteral("0")) {
        // The text is the exception's own message (Msg falls back to it),
        // as every other ENError keeps it; no main or alternative text.
        const QString text = QStringLiteral("Для пользователя с %1 '%2' уже существует открытая сессия. "
                                            "Вход в систему невозможен.")
                                 .arg(word, name);
        throw errors::ENError(text, QString(), QString(), 0);
    }
    const QString question = QStringLiteral("Для пользователя с %1 '%2' уже существует открытая сессия, которая будет "
                                            "закрыта в случае создания новой. Продолжить с закрытием старой сессии?")
                                 .arg(word, name);
    // A no answer, which the headless default always gives, ends the login through the silent
    // abort.
    if (!MessageDialogs().Confirm(question, false))
        errors::Abort();
}

void TNServer::TakeSession(const support::XmlNode& reply, int64_t budgetId, const support::DateTime& workDate)
{
    // SESSION_ID, BUDGET_YEAR, BUDGET_CAPTION and USER_NAME are required and raise when absent;
    // only IS_LOCAL equal to "1" marks the budget as local.
    FSessionID = AttrInt64(reply, QStringLiteral("SESSION_ID"));
    FBudgetIsLocal = reply.Attribute(QStringLiteral("IS_LOCAL")) == QStringLiteral("1");
    FBudgetYear = AttrInt(reply, QStringLiteral("BUDGET_YEAR"));
    FBudgetCaption = AttrText(reply, QStringLiteral("BUDGET_CAPTION"));
    FUserName = AttrText(reply, QStringLiteral("USER_NAME"));
    // The budget id and work date are the caller's, not values read from the reply.
    FBudget_ID = budgetId;
    FWorkDate = workDate;
}

void TNServer::TokenLogin(const QString& userId, const QString& token, int64_t budgetId,
                          const support::DateTime& workDate)
{
    INServerTaskPtr task = SessionTask(this, QStringLiteral("login"));
    task->SetAttribute(QStringLiteral("USER_ID"), userId);
    task->SetAttribute(QStringLiteral("TOKEN"), token);
    task->SetAttribute(QStringLiteral("BUDGET_ID"), QString::number(budgetId));
    // CURDATE uses the same date-time text as form fields, so a work date at midnight is sent as
    // its date alone.
    task->SetAttribute(QStringLiteral("CURDATE"), WorkDateText(workDate));
    TakeSession(task->ExecXML(), budgetId, workDate);
}

void TNServer::LoginReply(const support::XmlNode& reply, int64_t budgetId, const support::DateTime& workDate,
                          const TAuthCallback& chooseAccounts, const QString& certSN, const QString& fingerPrint)
{
    // A reply without TOKEN already carries the session. A reply with TOKEN needs an account
    // picked by the callback, then a second login based on the token.
    const std::optional<QString> token = reply.FindAttribute(QStringLiteral("TOKEN"));
    if (!token) {
        TakeSession(reply, budgetId, workDate);
        return;
    }
    if (!chooseAccounts)
        errors::Abort();
    const QString userId = chooseAccounts(reply);
    // The session check runs again for the chosen user id, with the certificate serial and
    // fingerprint when the login was by certificate.
    SessionCheck(QString(), certSN, fingerPrint, userId);
    TokenLogin(userId, *token, budgetId, workDate);
}

void TNServer::Open(const QString& userName, const QString& password, const QString& newPassword, int64_t budgetId,
                    const support::DateTime& workDate, const TAuthCallback& chooseAccounts)
{
    LoginFrame(userName, false, [&] {
        // The open-session check runs before the password is sent, so a refused or declined check
        // sends no credentials.
        SessionCheck(userName, QString(), QString(), QString());
        INServerTaskPtr task = SessionTask(this, QStringLiteral("authentication"));
        task->SetAttribute(QStringLiteral("LOGIN"), userName);
        // Passwords are sent only as support::HashPassword results, and NEW_PASSWORD only when a
        // new password is given.
        task->SetAttribute(QStringLiteral("PASSWORD"), support::HashPassword(password));
        if (!newPassword.isEmpty())
            task->SetAttribute(QStringLiteral("NEW_PASSWORD"), support::HashPassword(newPassword));
        task->SetAttribute(QStringLiteral("BUDGET_ID"), QString::number(budgetId));
        task->SetAttribute(QStringLiteral("CURDATE"), WorkDateText(workDate));
        LoginReply(task->ExecXML(), budgetId, workDate, chooseAccounts, QString(), QString());
    });
}

// The shorter Open overloads forward with no new password, no account callback, or neither;
// without a callback, a TOKEN reply ends in the silent abort.
void TNServer::Open(const QString& userName, const QString& password, const QString& newPassword, int64_t budgetId,
                    const support::DateTime& workDate)
{
    Open(userName, password, newPassword, budgetId, workDate, TAuthCallback());
}

void TNServer::Open(const QString& userName, const QString& password, int64_t budgetId,
                    const support::DateTime& workDate, const TAuthCallback& chooseAccounts)
{
    Open(userName, password, QString(), budgetId, workDate, chooseAccounts);
}

void TNServer::Open(const QString& userName, const QString& password, int64_t budgetId,
                    const support::DateTime& workDate)
{
    Open(userName, password, QString(), budgetId, workDate, TAuthCallback());
}

void TNServer::OpenToken(const QString& userName, const QString& token, const QString& userId, const QString& budgetId,
                         const support::DateTime& workDate)
{
    LoginFrame(userName, false, [&] {
        bool ok = false;
        // The budget id arrives as text and is trimmed and parsed before any request. Bad text
        // raises EConvertError inside the frame, which then disconnects.
        const int64_t budget = budgetId.trimmed().toLongLong(&ok);
        if (!ok)
            throw errors::EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(budgetId.left(100)));
        TokenLogin(userId, token, budget, workDate);
    });
}

void TNServer::OpenCert(const QString& userName, const QString& keyPhrase, const QString& signedPhrase,
                        const QString& certSN, const QString& certIssuerSN, const QString& certFingerPrint,
                        const QString& certEncodedBlob, int64_t budgetId, const support::DateTime& workDate,
                        const TAuthCallback& chooseAccounts)
{
    LoginFrame(userName, true, [&] {
        // The certificate is checked on the PUBLIC provider before the session check and the
        // certificate login.
        INServerTaskPtr verify = GetNServerTaskIntf(this, 1, QStringLiteral("PUBLIC"), QStringLiteral("verify_cert"));
        verify->SetAttribute(QStringLiteral("signFormat"), QStringLiteral("0"));
        verify->SetAttribute(QStringLiteral("cert"), certEncodedBlob);
        verify->Exec();
        SessionCheck(QString(), certSN, certFingerPrint, QString());
        // Connect was made with certificateLogin true. This action carries the key phrase, its
        // signed form and the certificate details.
        INServerTaskPtr task = SessionTask(this, QStringLiteral("crtlogin"));
        task->SetAttribute(QStringLiteral("LOGIN"), userName);
        task->SetAttribute(QStringLiteral("KEYPHRASE"), keyPhrase);
        task->SetAttribute(QStringLiteral("SIGNEDPHRASE"), signedPhrase);
        task->SetAttribute(QStringLiteral("CERTSN"), certSN);
        task->SetAttribute(QStringLiteral("CERTISSUERSN"), certIssuerSN);
        task->SetAttribute(QStringLiteral("CERTIFICATE"), certEncodedBlob);
        task->SetAttribute(QStringLiteral("BUDGET_ID"), QString::number(budgetId));
        task->SetAttribute(QStringLiteral("CURDATE"), WorkDateText(workDate));
        LoginReply(task->ExecXML(), budgetId, workDate, chooseAccounts, certSN, certFingerPrint);
    });
}

void TNServer::OpenOAuth(int64_t budgetId, const support::DateTime& workDate, const TAuthCallback& chooseAccounts,
                         const QString& code)
{
    // Connects under FUserName, the name left by the previous session, or empty text when there
    // was none.
    LoginFrame(FUserName, false, [&] {
        INServerTaskPtr task = SessionTask(this, QStringLiteral("authCodeLogin"));
        task->SetAttribute(QStringLiteral("AUTH_CODE"), code);
        task->SetAttribute(QStringLiteral("BUDGET_ID"), QString::number(budgetId));
        task->SetAttribute(QStringLiteral("CURDATE"), WorkDateText(workDate));
        task->SetAttribute(QStringLiteral("THIN"), QStringLiteral("1"));
        LoginReply(task->ExecXML(), budgetId, workDate, chooseAccounts, QString(), QString());
        // Runs after LoginReply, so FUserName here is the USER_NAME the server has just returned.
        SessionCheck(FUserName, QString(), QString(), QString());
    });
}

void TNServer::OpenNoBody()
{
    // Already open as "nobody", in any letter case: nothing is sent.
    if (FActive && FUserName.toLower() == QStringLiteral("nobody"))
        return;
    Close(false);
    // Opened with an empty password, budget 0 and the date part of the current time.
    Open(QStringLiteral("nobody"), QString(), 0, support::Now().DatePart());
}

void TNServer::InitForDesign()
{
    // When ZUV_DESIGN_FOLDER is set and holds a file with the ini file's name, that copy
    // configures the connection.
    const QString folder = qEnvironmentVariable("ZUV_DESIGN_FOLDER");
    QString name = QFileInfo(support::IniFileName()).fileName();
    if (name.isEmpty())
        name = QStringLiteral("Zuv2Clnt.ini");
    const QString copy = folder.isEmpty() ? QString() : QDir(folder).filePath(name);
    if (!copy.isEmpty() && platform::FileExists(copy)) {
        const support::TMemIniFile ini(copy);
        Init(&ini);
        return;
    }
    // Otherwise a built-in configuration selects CORBA on the local host.
    const auto ini = support::TMemIniFile::FromText(
        QStringLiteral("[SERVER]\nServerMode=CORBA\n[CORBA]\nServer=127.0.0.1:2001\n"));
    Init(&ini);
}

void TNServer::OpenForDesign()
{
    // Close(true) raises logout or disconnect failures, so a failed close stops the reopen.
    Close(true);
    if (!Initialized())
        InitForDesign();
    // The user name and password come from ZUV_DESIGN_USER and ZUV_DESIGN_PASSWORD; unset
    // variables give empty text.
    Open(qEnvironmentVariable("ZUV_DESIGN_USER"), qEnvironmentVariable("ZUV_DESIGN_PASSWORD"), 0,
         support::Now().DatePart());
}

void TNServer::Close(bool raiseMode)
{
    // An inactive object has nothing to log out, so a second Close does nothing.
    if (!FActive)
        return;
    // Interactive use is switched off for the logout and switched back on afterwards.
    DisableInteractive();
    std::exception_ptr failure;
    INServerConnectionPtr intf = Connection();
    try {
        if (intf) {
            intf->BeginClose();
            try {
                INServerTaskPtr task = SessionTask(this, QStringLiteral("logout"));
                task->SetAttribute(QStringLiteral("SESSION_ID"), QString::number(FSessionID));
                task->Exec();
            } catch (const std::exception& e) {
                // The logout failure is logged here and then caught by the outer handler, so it
                // never prevents the disconnect.
                support::WriteBootLog(QStringLiteral("NServer logout error: ") + ErrorMessageText(e));
                throw;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        // Disconnect runs even after a failed logout. Its own failure is kept only when the logout
        // succeeded, so the first failure wins.
        if (intf)
            intf->Disconnect();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    EnableInteractive();
    // The object is inactive after Close whether or not anything failed.
    FActive = false;
    // Failures are raised only in raiseMode; Done and the destructor pass false and drop them.
    if (failure && raiseMode)
        std::rethrow_exception(failure);
}

// The job calls pass straight to the connection; ProcessJob and ProcessJobUtf8 also pass the
// FClientCompression flag read in Init.
QString TNServer::ProcessJob(const QString& task) { return RequireConnection()->ProcessJob(task, FClientCompression); }

QByteArray TNServer::ProcessJobUtf8(const QString& task)
{
    return RequireConnection()->ProcessJobUtf8(task, FClientCompression);
}

int32_t TNServer::StartJob(const QString& task) { return RequireConnection()->StartJob(task); }

bool TNServer::CancelJob(int32_t jobId) { return RequireConnection()->CancelJob(jobId); }

QString TNServer::FetchJob(int32_t jobId) { return RequireConnection()->FetchJob(jobId); }

TNServerJobStatus TNServer::GetJobStatus(int32_t jobId)
{
    // The connection's reply is either XML text or an array, and JobStatusFromReply handles both.
    return JobStatusFromReply(RequireConnection()->GetJobStatus(jobId));
}

TNServerJobStatus JobStatusFromReply(const QVariant& data)
{
    TNServerJobStatus status;
    // Text replies are parsed as XML: a status child whose six attributes are all required, so a
    // missing one raises.
    if (data.typeId() == QMetaType::QString) {
        const support::XmlNode root = support::LoadXMLRoot(data.toString());
        const support::XmlNode node = support::GetChildNode(root, QStringLiteral("status"));
        status.globalWorkAmount = AttrInt(node, QStringLiteral("global_work_amount"));
        status.globalCompletionStatus = AttrInt(node, QStringLiteral("global_completion_status"));
        status.globalTaskName = AttrText(node, QStringLiteral("global_task_name"));
        status.localWorkAmount = AttrInt(node, QStringLiteral("local_work_amount"));
        status.localCompletionStatus = AttrInt(node, QStringLiteral("local_completion_status"));
        status.localTaskName = AttrText(node, QStringLiteral("local_task_name"));
        return status;
    }
    const QVariantList values = data.toList();
    // Other replies hold the values in a list, in the same order as the XML attributes: global
    // amount, status and name, then local amount, status and name.
    if (values.size() < 6)
        RaiseVariantError(QStringLiteral("Array"), QStringLiteral("TNServerJobStatus"));
    status.globalWorkAmount = values[0].toInt();
    status.globalCompletionStatus = values[1].toInt();
    status.globalTaskName = values[2].toString();
    status.localWorkAmount = values[3].toInt();
    status.localCompletionStatus = values[4].toInt();
    status.localTaskName = values[5].toString();
    return status;
}

INServerJobPtr TNServer::ExecJob(const support::XmlNode& doc, bool wait, TNServerJobResultProc resultProc)
{
    INServerJobPtr job = NewServerJob(this, doc, JobFlagSubmitInCaller);
    job->Execute(wait, std::move(resultProc));
    return job;
}

TNServerMetadata TNServer::GetMetadata(const QString& providerName)
{
    const QVariant data = RequireConnection()->GetMetadata(providerName);
    TNServerMetadata metadata;
    // Text replies are XML with fields, header and params children, each holding field elements.
    // Other replies are a list of three arrays, each read by ArrayFieldDefs.
    if (data.typeId() == QMetaType::QString) {
        const support::XmlNode root = support::LoadXMLRoot(data.toString());
        metadata.Fields = ReadFieldDefs(support::GetChildNode(root, QStringLiteral("fields")));
        metadata.Header = ReadFieldDefs(support::GetChildNode(root, QStringLiteral("header")));
        metadata.Params = ReadFieldDefs(support::GetChildNode(root, QStringLiteral("params")));
        return metadata;
    }
    const QVariantList parts = data.toList();
    if (parts.size() < 3)
        RaiseVariantError(QStringLiteral("Array"), QStringLiteral("TNServerMetadata"));
    metadata.Fields = ArrayFieldDefs(parts[0]);
    metadata.Header = ArrayFieldDefs(parts[1]);
    metadata.Params = ArrayFieldDefs(parts[2]);
    return metadata;
}

TNServerFetchResult TNServer::Fetch(const QString& providerName, const QVariant& paramNames,
                                    const QVariant& paramValues, const QVariant& fields,
                                    const QVariant& indexFieldNames, const QVariant& indexFieldValues, int maxRows,
                                    const QVariant& headFields, double& dataVersion)
{
    // Each argument array is flattened to text with VariantArrayToText. dataVersion goes out with
    // four decimals and is updated in place from the reply.
    INServerTaskPtr task = GetNServerTaskIntf(this, 1, QStringLiteral("DATASETFETCH"), QStringLiteral("fetch"));
    task->SetAttribute(QStringLiteral("providerName"), providerName);
    task->SetAttribute(QStringLiteral("paramNames"), support::VariantArrayToText(paramNames));
    task->SetAttribute(QStringLiteral("paramValues"), support::VariantArrayToText(paramValues));
    task->SetAttribute(QStringLiteral("fields"), support::VariantArrayToText(fields));
    task->SetAttribute(QStringLiteral("indexFieldNames"), support::VariantArrayToText(indexFieldNames));
    task->SetAttribute(QStringLiteral("indexFieldValues"), support::VariantArrayToText(indexFieldValues));
    task->SetAttribute(QStringLiteral("headFields"), support::VariantArrayToText(headFields));
    task->SetAttribute(QStringLiteral("maxRows"), QString::number(maxRows));
    task->SetAttribute(QStringLiteral("dataVersion"), DataVersionText(dataVersion));
    // "1" only when the ServerCompression setting is on.
    task->SetAttribute(QStringLiteral("compress_result"),
                       FServerCompression ? QStringLiteral("1") : QStringLiteral("0"));
    const QString text = task->Exec();

    // The reply is read by searching its text for name="..." pairs, not by parsing it as XML.
    auto value = [&](const char* name) {
        return support::ExtractVal(text, QString::fromLatin1(name) + QStringLiteral("=\""), QStringLiteral("\""));
    };
    auto intValue = [&](const char* name) {
        return support::ExtractIntVal(text, QString::fromLatin1(name) + QStringLiteral("=\""), QStringLiteral("\""));
    };
    TNServerFetchResult result;
    result.RecordCount = intValue("recordCount");
    const int fieldCount = intValue("fieldCount");
    const int rowCount = intValue("rowCount");
    const int headerCount = intValue("headerCount");
    const int deletedCount = intValue("deletedCount");
    const QString version = value("dataVersion");
    // dataVersion changes only when the reply carries one. A value that parses neither with '.'
    // nor with ',' raises before any rows are read.
    if (!version.isEmpty()) {
        bool ok = false;
        const double parsed = ParseDataVersion(version, ok);
        if (!ok)
            throw errors::EConvertError(
                QStringLiteral("'%1' is not a valid floating point value").arg(version.left(100)));
        dataVersion = parsed;
    }
    // Only the text "1" marks the fetch as finished.
    result.Finished = value("finished") == QStringLiteral("1");
    QString cdata;
    support::ExtractCData(text, QStringLiteral("RESULT"), cdata);
    // RESULT is read as fieldCount columns by rowCount rows; HEADER and DELETED are read as one
    // row each, with their own counts.
    result.Rows = support::TextToVariantArray(cdata, fieldCount, rowCount, false);
    // cdata is emptied between sections so one section's text never carries into the next.
    cdata.clear();
    support::ExtractCData(text, QStringLiteral("HEADER"), cdata);
    result.Header = support::TextToVariantArray(cdata, headerCount, 1, true);
    cdata.clear();
    support::ExtractCData(text, QStringLiteral("DELETED"), cdata);
    result.DeletedRecords = support::TextToVariantArray(cdata, deletedCount, 1, true);
    return result;
}

TNServer& GlobalSession()
{
    // The function's own instance is built on the first call, even when a replacement is set.
    static TNServer session;
    return ReplacedGlobal ? *ReplacedGlobal : session;
}

TNServer* SetGlobalSession(TNServer* session)
{
    // Returns the replaced pointer so the caller can restore it; passing nullptr switches back to
    // the function's own instance.
    TNServer* previous = ReplacedGlobal;
    ReplacedGlobal = session;
    return previous;
}

// Work dates use the form date-time format, so a work date at midnight yields the date alone.
QString WorkDateText(const support::DateTime& workDate) { return FormatHttpDateTime(workDate); }

} // namespace server
