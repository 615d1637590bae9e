/*
 * Builds and caches the process's default connection parameters as name=value lines.
 * BuiltDefaults, under DefaultsLock, loads the settings file once through
 * LoadDefaultConnectionParams and returns a copy of the cached list, while LookupConnectionParam
 * scans a list for the first line whose name matches ignoring case.
 */
#include "server/DefaultConnectionParams.h"

#include "platform/Exception.h"
#include "support/ProcessSettings.h"
#include "support/IniFile.h"

#include <QFile>

#include <algorithm>
#include <mutex>

namespace server {

namespace {

QString NameOf(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? line : line.left(eq);
}

QStringList PlainLines(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw errors::Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    QByteArray data = file.readAll();
    // Drops a UTF-8 byte order mark so the first line's name compares correctly.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringList lines = QString::fromUtf8(data).split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // A final newline would otherwise leave an empty last line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void SortUnique(QStringList& lines)
{
    // The stable sort keeps file order among lines equal ignoring case; unique then drops only
    // adjacent whole lines equal ignoring case, so "A=1" and "a=1" become one, while "A=1" and
    // "A=2" both stay and lookup returns "1".
    std::stable_sort(lines.begin(), lines.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    lines.erase(std::unique(lines.begin(), lines.end(),
                            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }),
                lines.end());
}

void SetValue(QStringList& lines, const QString& name, const QString& value)
{
    // Every line with that name is removed before the new one is appended, so the name appears
    // once.
    lines.erase(
        std::remove_if(lines.begin(), lines.end(),
                       [&](const QString& line) { return NameOf(line).compare(name, Qt::CaseInsensitive) == 0; }),
        lines.end());
    lines.append(name + u'=' + value);
}

std::mutex DefaultsLock;
bool DefaultsBuilt = false;
QStringList Defaults;

QStringList BuiltDefaults()
{
    std::lock_guard lock(DefaultsLock);
    if (!DefaultsBuilt) {
        // Set before loading, so a load that throws leaves the list empty and is never retried.
        DefaultsBuilt = true;
        const QString fileName = support::IniFileName();
        if (!fileName.isEmpty())
            Defaults = LoadDefaultConnectionParams(fileName);
    }
    return Defaults;
}

} // namespace

QStringList LoadDefaultConnectionParams(const QString& fileName)
{
    QStringList lines;
    const support::TMemIniFile ini(fileName);
    if (ini.ReadSections().isEmpty()) {
        lines = PlainLines(fileName);
    } else {
        lines = ini.ReadSectionValues(QStringLiteral("COMMON"));
        lines += ini.ReadSectionValues(QStringLiteral("SERVER"));
        SortUnique(lines);
        QString mode = LookupConnectionParam(lines, QStringLiteral("ServerMode")).toUpper();
        if (mode.isEmpty() && ini.SectionExists(QStringLiteral("CORBA"))) {
            mode = QStringLiteral("CORBA");
            SetValue(lines, QStringLiteral("ServerMode"), mode);
        }
        if (!mode.isEmpty())
            lines += ini.ReadSectionValues(mode);
    }
    SortUnique(lines);
    return lines;
}

QString LookupConnectionParam(const QStringList& params, const QString& name)
{
    for (const QString& line : params) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        if (QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

QString GetDefaultConnectionParam(const QString& name) { return LookupConnectionParam(BuiltDefaults(), name); }

QStringList DefaultConnectionParams() { return BuiltDefaults(); }

} // namespace server
