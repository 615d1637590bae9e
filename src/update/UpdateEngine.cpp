#include "update/UpdateEngine.h"

#include "errors/ENError.h"
#include "platform/FileHolders.h"
#include "platform/Files.h"
#include "platform/OsError.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "server/NServer.h"
#include "server/StallLimit.h"
#include "support/IniFile.h"
#include "settings/UpdaterParams.h"
#include "support/CmdLineSwitches.h"
#include "support/BusyCursor.h"
#include "support/MessagePump.h"
#include "support/Sleeper.h"
#include "support/BootLog.h"
#include "update/NormalizePath.h"
#include "update/ServerParamsLoad.h"
#include "update/ResumeRecord.h"
#include "update/UpdaterTransaction.h"

namespace update {

static QString WithBackslash(QString path)
{
    if (!path.endsWith(u'\\'))
        path += u'\\';
    return path;
}

TUpdateEngine::TUpdateEngine() : TUpdateEngine(settings::UpdaterParams().ResData(), QString()) {}

TUpdateEngine::TUpdateEngine(const QString& resourceDescription, const QString& clientFolder)
    : FExePath(clientFolder.isEmpty() ? GetExePath() : WithBackslash(platform::EnginePath(clientFolder))),
      FResData(std::make_shared<TResourceDescription>(resourceDescription)), FResNames(FResData->RequiredNames())
{}

QString TUpdateEngine::GetExePath() { return WithBackslash(platform::EnginePath(platform::ExecutableFolder())); }

QStringList TUpdateEngine::SplitPathList(const QString& pathes)
{
    QStringList result;
    const qsizetype n = pathes.size();
    qsizetype i = 0;
    auto isSep = [](QChar c) { return c == u';' || c.isSpace() || c.unicode() < 0x20; };
    while (i < n) {
        while (i < n && isSep(pathes[i]))
            ++i;
        if (i >= n)
            break;
        QString entry;
        if (pathes[i] == u'"') {
            ++i;
            while (i < n) {
                if (pathes[i] == u'"') {
                    if (i + 1 < n && pathes[i + 1] == u'"') {
                        entry += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += pathes[i++];
            }
            // Text glued to the closing quote belongs to the same entry.
            while (i < n && !isSep(pathes[i]))
                entry += pathes[i++];
        } else {
            while (i < n && !isSep(pathes[i]))
                entry += pathes[i++];
        }
        entry = entry.trimmed();
        if (!entry.isEmpty())
            result << entry;
    }
    return result;
}

QString TUpdateEngine::LookupPath(const QString& pathes, bool raiseException)
{
    const support::TBusyCursorScope busy;
    for (const QString& entry : SplitPathList(pathes))
        if (platform::DirectoryExists(NormalizePath(entry)))
            return entry;
    const QString text = QStringLiteral("Ни один путь из списка ") + pathes + QStringLiteral(" не доступен. ");
    support::WriteBootLog(text);
    if (raiseException)
        throw errors::ENError(text, -1);
    return {};
}

QStringList TUpdateEngine::UpdaterArguments(const QStringList& ownArguments, int64_t pid, bool interactive,
                                            const QString& engineParams, int updateKind)
{
    QStringList args = ownArguments;
    args << QStringLiteral("/ROOTPROCESS:") + QString::number(pid);
    if (!interactive)
        args << QStringLiteral("/UPDATEMODE");
    if (!engineParams.isEmpty())
        args << engineParams;
    args << QStringLiteral("/UPDATEKIND:") + QString::number(updateKind);
    return args;
}

void TUpdateEngine::StartUpdater(bool interactive, const QString& engineParams)
{
    StartUpdater(interactive, engineParams, settings::UpdaterParams().UpdateKind());
}

void TUpdateEngine::StartUpdater(bool interactive, const QString& engineParams, int updateKind)
{
    const QStringList args = UpdaterArguments(support::CmdLineSwitches(), platform::CurrentProcessId(), interactive,
                                              engineParams, updateKind);
    platform::ProcessStarter().StartDetached(GetExePath() + QStringLiteral("updater.exe"), args);
}

QStringList TUpdateEngine::GetResourceMasks(const QStringList& names) const { return FResData->Masks(names); }

bool TUpdateEngine::IsServIntfWireName(const QString& name)
{
    return name.compare(QStringLiteral("\\SERVINTF.DLL"), Qt::CaseInsensitive) == 0;
}

QString TUpdateEngine::LocalFileName(const QString& name)
{
    return IsServIntfWireName(name) ? QStringLiteral("_SERVINTF.DLL") : name;
}

// A name Windows keeps for a device (CON, NUL.TXT, COM1.LOG, ...): the
// client folder is a Windows client's, so such a name never names a file.
static bool IsDeviceName(const QString& part)
{
    const QString base = part.left(part.indexOf(u'.')).trimmed().toUpper();
    static const QStringList fixed{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (fixed.contains(base))
        return true;
    return base.size() == 4 && (base.startsWith(QStringLiteral("COM")) || base.startsWith(QStringLiteral("LPT")))
        && base[3] >= u'1' && base[3] <= u'9';
}

// Characters no Windows file name may hold (the colon is refused with the
// drive letters).
static bool HasForbiddenCharacter(const QString& name)
{
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*')
            return true;
    return false;
}

void TUpdateEngine::RefuseName(const QString& name)
{
    const QString text = QStringLiteral("Недопустимое имя файла: ") + name;
    support::WriteBootLog(text);
    throw errors::ENError(text, -1);
}

void TUpdateEngine::CheckRelativeName(const QString& relativeName)
{
    const QString n = NormalizePath(LocalFileName(relativeName));
    bool bad = n.isEmpty() || n.startsWith(u'\\') || n.contains(u':') || HasForbiddenCharacter(n);
    if (!bad)
        for (const QString& part : n.split(u'\\'))
            if (part == u".." || part == u"." || IsDeviceName(part))
                bad = true;
    if (bad)
        RefuseName(relativeName);
}

// Characters that no text holds: U+FFFD (what bytes that are not UTF-8
// become when a name is read), a surrogate without its pair, a
// non-character.
static bool HasNonText(const QString& name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.unicode() == 0xFFFD || c.isNonCharacter() || c.isLowSurrogate())
            return true;
        if (c.isHighSurrogate()) {
            if (i + 1 >= name.size() || !name[i + 1].isLowSurrogate())
                return true;
            ++i;
        }
    }
    return false;
}

static bool HasReservedSuffix(const QString& part)
{
    for (const QString* suffix : {&kNewSuffix, &kDelSuffix, &kJournalSuffix, &kResumeSuffix, &kLockSuffix})
        if (part.endsWith(*suffix, Qt::CaseInsensitive))
            return true;
    return false;
}

void TUpdateEngine::CheckSourceName(const QString& name)
{
    CheckRelativeName(name);
    const QString n = NormalizePath(LocalFileName(name));
    bool bad = HasNonText(n);
    for (const QString& part : n.split(u'\\'))
        if (part.endsWith(u'.') || part.endsWith(u' ') || HasReservedSuffix(part))
            bad = true;
    if (bad)
        RefuseName(name);
}

QString TUpdateEngine::TwinKey(const QString& name) { return NormalizePath(LocalFileName(name)).toCaseFolded(); }

void TUpdateEngine::CheckClientTarget(const QString& name, const QString& target) const
{
    bool bad = !platform::CanHoldPath(target + kNewSuffix) || !platform::CanHoldPath(target + kDelSuffix);
    // Every folder on the way that exists must be a folder inside the
    // client folder: a link there must not lead out, and a file or a
    // dangling link cannot hold what follows.
    const QString root = FExePath.left(FExePath.size() - 1);
    const QStringList parts = target.mid(root.size() + 1).split(u'\\');
    QString prefix = root;
    for (qsizetype i = 0; !bad && i + 1 < parts.size(); ++i) {
        prefix += u'\\' + parts[i];
        const auto attributes = platform::FileAttributesOf(prefix);
        if (!attributes)
            break;
        bad = !attributes->Directory || (attributes->SymLink && !platform::IsInsideFolder(root, prefix));
    }
    // A folder (or a link to one, a dangling link, a device) where the
    // source has a file: staging beside it would only fail at the commit.
    if (!bad && platform::FileAttributesOf(target) && !platform::FileExists(target))
        bad = true;
    if (bad)
        RefuseName(name);
}

QString TUpdateEngine::ClientFilePath(const QString& relativeName) const
{
    CheckRelativeName(relativeName);
    return platform::ResolvePathNoCase(FExePath, NormalizePath(LocalFileName(relativeName)));
}

bool TUpdateEngine::IsRecordedStagingName(const QString& path)
{
    const TUpdaterTransaction* transaction = TUpdaterTransaction::Instance();
    if (!transaction)
        return false;
    return transaction->Records(NormalizePath(path));
}

void TUpdateEngine::MoveFileAside(const QString& fileName)
{
    const TStagingNames names = StagingNamesOf(fileName);
    if (!platform::FileExists(names.Target)) {
        // Nothing there is nothing to move; a name whose folder cannot be
        // reached any more (swapped for a link, or for a file, since the
        // name was checked) is a file that cannot be updated.
        if (platform::FileAttributesOf(names.Target) || platform::LastOsError().IsNotFound())
            return;
        const QString text = QStringLiteral("Не удалось обновить файл: ") + CollapseDoubleBackslashes(fileName);
        support::WriteBootLog(text + QStringLiteral(": ") + platform::LastOsError().Text());
        throw errors::ENError(text, -1);
    }
    // The staging room of a file this run has moved aside or staged already
    // (a leftover "X.~del" or "X.~new" listed as a client file of its own)
    // belongs to that file's change: moving it aside would take the name the
    // transaction has recorded.
    if (IsRecordedStagingName(names.Target))
        return;
    // The journal names the file before it goes aside.
    const QString& aside = names.Aside;
    TUpdaterTransaction::GlobalBeginStaging(aside);
    if (platform::FileExists(aside))
        TUpdaterTransaction::DeleteFileForced(aside);
    bool moved = false;
    platform::TOsError cause;
    for (int attempt = 1; attempt <= 3 && !moved; ++attempt) {
        moved = platform::RenameNoReplace(names.Target, aside);
        if (!moved) {
            cause = platform::LastOsError();
            support::Sleeper().Sleep(500 * attempt);
            support::ProcessMessages(101);
        }
    }
    if (!moved) {
        // The details name who holds the file, where the system can tell,
        // and what the system said.
        const QString text = QStringLiteral("Не удалось обновить файл: ") + CollapseDoubleBackslashes(fileName);
        const QStringList holders = platform::ProgramsHoldingFile(names.Target);
        QString details = cause.Text();
        if (!holders.isEmpty())
            details = QStringLiteral("Файл используется: ") + holders.join(QStringLiteral(", ")) + QStringLiteral(". ")
                + details;
        support::WriteBootLog(text + QStringLiteral(": ") + details);
        throw errors::ENError(text, text, details, -1);
    }
    TUpdaterTransaction::GlobalAddChange(aside, actDelete);
}

} // namespace update

namespace update {

void TUpdateEngine::MoveStagedLeftoverAside(const QString& target)
{
    const TStagingNames names = StagingNamesOf(target);
    if (platform::IsRegularFileNoLink(names.Staged))
        MoveFileAside(names.Staged);
    DropResumeRecord(names.Target);
}

} // namespace update

namespace update {

void TUpdateEngine::LoadParamsFromServer() { update::LoadParamsFromServer(); }

bool TUpdateEngine::GetUpdateServerConnection(std::unique_ptr<server::TNServer>& server)
{
    const settings::TUpdaterParams& params = settings::UpdaterParams();
    if (params.ConnectionIni().isEmpty())
        return false;
    support::WriteBootLog(QStringLiteral("Switching to update server.."));
    auto session = std::make_unique<server::TNServer>();
    {
        const std::unique_ptr<support::TMemIniFile> ini = params.CreateConnectionIniFile();
        session->Init(ini.get());
    }
    // A stall limit the server publishes is bounded: an unattended update
    // must not wait on a silent update server for longer than that.
    const support::TMemIniFile published = support::TMemIniFile::FromText(params.ConnectionIni());
    if (!published.ReadString(QStringLiteral("HTTP"), QStringLiteral("StallTimeout"), {}).isEmpty()
        && server::StallLimitMs() > kMaxPublishedStallMs)
        server::SetStallLimitMs(kMaxPublishedStallMs);
    support::WriteBootLog(QStringLiteral("Open connection..."));
    session->OpenNoBody();
    server = std::move(session);
    return true;
}

} // namespace update
