/*
 * Implements the updater's parameter set on top of TParams, along with its process-wide instance.
 * Five registry-backed values are registered in SetDefaults and reached through typed getters and
 * setters that go through GetValue and SetValue; ResData, ConnectionIni and the taken-server flag
 * live only in memory. The instance lives in a function-local static owning pointer: Init builds
 * and loads a fresh object, UpdaterParams hands it out, and Done frees it. The resource list is
 * held as XML text, which GetResData parses on demand and GetResNames reads.
 */
#include "settings/UpdaterParams.h"

#include "platform/Exception.h"
#include "support/ProcessSettings.h"
#include "support/NXmlUtils.h"

#include <QLocale>

namespace settings {

namespace {

const QString UpdateKindName = QStringLiteral("UpdateKind");
const QString ServerUpdateKindName = QStringLiteral("ServerUpdateKind");
const QString CheckUpdateName = QStringLiteral("CheckUpdate");
const QString PathName = QStringLiteral("Path");
const QString ExPathesName = QStringLiteral("ExPathes");

constexpr int KindAsServerRecommends = 3;

std::unique_ptr<TUpdaterParams>& Instance()
{
    static std::unique_ptr<TUpdaterParams> instance;
    return instance;
}

// Escapes &, <, > and the double quote, so a value cannot close the attribute it is placed in.
QString Attr(const QString& value) { return value.toHtmlEscaped(); }

} // namespace

// The built-in list is built in the initializer. The section switch replaces TParams' "Params"
// before any Load, so reads and writes go to the Updater key.
TUpdaterParams::TUpdaterParams() : FResData(BuildDefaultResourceList())
{
    SetCurrentSection(QStringLiteral("Updater"));
}

// The old instance is freed before the new one is built. The new one is published only after Load
// returns, so a failing Load leaves no instance and UpdaterParamsExist returns false.
void TUpdaterParams::Init()
{
    Instance().reset();
    auto params = std::make_unique<TUpdaterParams>();
    params->Load();
    Instance() = std::move(params);
}

void TUpdaterParams::Done() { Instance().reset(); }

TUpdaterParams& UpdaterParams()
{
    if (!Instance())
        throw errors::Exception(QStringLiteral("Updater parameters are not initialized"));
    return *Instance();
}

bool UpdaterParamsExist() { return Instance() != nullptr; }

// Plain int and QString defaults give the kinds tpInteger and tpString. These calls run in
// mdSetDefault through Reset, so nothing is written.
void TUpdaterParams::SetDefaults()
{
    SetValue(UpdateKindName, QVariant(int(3)));
    SetValue(ServerUpdateKindName, QVariant(int(1)));
    SetValue(CheckUpdateName, QVariant(int(1)));
    SetValue(PathName, QVariant(QString()));
    SetValue(ExPathesName, QVariant(QString()));
}

// Uses toInt on the stored variant; before the first Load, GetValue raises for the unknown name.
int TUpdaterParams::Get_UpdateKind() const { return GetValue(UpdateKindName).toInt(); }
void TUpdaterParams::Set_UpdateKind(int value) { SetValue(UpdateKindName, QVariant(value)); }
int TUpdaterParams::ServerUpdateKind() const { return GetValue(ServerUpdateKindName).toInt(); }
void TUpdaterParams::SetServerUpdateKind(int value) { SetValue(ServerUpdateKindName, QVariant(value)); }
int TUpdaterParams::CheckUpdate() const { return GetValue(CheckUpdateName).toInt(); }
void TUpdaterParams::SetCheckUpdate(int value) { SetValue(CheckUpdateName, QVariant(value)); }
QString TUpdaterParams::Path() const { return GetValue(PathName).toString(); }
void TUpdaterParams::SetPath(const QString& value) { SetValue(PathName, QVariant(value)); }
QString TUpdaterParams::ExPathes() const { return GetValue(ExPathesName).toString(); }
void TUpdaterParams::SetExPathes(const QString& value) { SetValue(ExPathesName, QVariant(value)); }

// Example: with a taken server, stored 3 and ServerUpdateKind 2 give 2, while stored 1 gives 1
// whatever the server says; with no taken server, stored 3 gives 3.
int TUpdaterParams::UpdateKind() const
{
    const int stored = Get_UpdateKind();
    if (FTakedServer && stored == KindAsServerRecommends)
        return ServerUpdateKind();
    return stored;
}

// Parses the whole text again on every call.
void TUpdaterParams::GetResData(support::XmlNode& Data) const { Data = support::LoadXMLRoot(FResData); }

support::XmlNode TUpdaterParams::GetResData() const
{
    support::XmlNode data;
    GetResData(data);
    return data;
}

QStringList TUpdaterParams::GetResNames(const support::XmlNode& AData, bool ARequiredOnly)
{
    QStringList names;
    support::XmlNode container;
    if (!support::FindChildNode(AData, QStringLiteral("RESOURCE"), container))
        return names;
    for (const support::XmlNode& resource : container.ChildNodes()) {
        // Text, comment and other non-element children are skipped.
        if (!resource.IsElement())
            continue;
        const auto required = resource.FindAttribute(QStringLiteral("REQUIRED"));
        // REQUIRED must equal "1" exactly: a missing attribute, "0", " 1" or "true" all count as
        // not required.
        if (ARequiredOnly && !(required && *required == QLatin1String("1")))
            continue;
        names << support::ReadAttrReq(resource, QStringLiteral("NAME")).toString();
    }
    return names;
}

// Overlay keys are written after the file is loaded, so a key present in both keeps the
// ConnectionIni value, and keys found only in the file stay.
std::unique_ptr<support::TMemIniFile> TUpdaterParams::CreateConnectionIniFile() const
{
    auto result = std::make_unique<support::TMemIniFile>(support::IniFileName());
    const support::TMemIniFile overlay = support::TMemIniFile::FromText(FConnectionIni);
    for (const QString& section : overlay.ReadSections())
        for (const QString& key : overlay.ReadSection(section))
            result->WriteString(section, key, overlay.ReadString(section, key));
    return result;
}

QString TUpdaterParams::BuildDefaultResourceList()
{
    struct TResource {
        const char16_t* name;
        const char16_t* caption;
        const char16_t* required;
        QStringList items;
    };
    // Upper-cased with the system locale, like the other fixed masks.
    const QString mainExe = QLocale::system().toUpper(support::MainExeName());
    const TResource resources[] = {
        {u"INI", u"Конфигурация подключения", u"0", {QStringLiteral("*.INI")}},
        {u"UPDATER", u"Обновление клиентской части", u"1", {QStringLiteral("UPDATER.EXE")}},
        {u"CLIENT",
         u"Клиентское приложение",
         u"1",
         {mainExe, QStringLiteral("*.OCX"), QStringLiteral("KILLCACHE.BAT"), QStringLiteral("*.BPL")}},
    };
    // The literal spaces between tags stay in the text, so the result is a single line. Only the
    // NAME, CAPTION and PATH values pass through Attr; REQUIRED is a fixed "0" or "1".
    QString xml =
        QStringLiteral("<RESOURCELIST CAPTION=\"%1\">  <RESOURCE>").arg(Attr(QStringLiteral("Список ресурсов")));
    for (const TResource& r : resources) {
        xml += QStringLiteral("    <RESOURCE NAME=\"%1\" CAPTION=\"%2\" REQUIRED=\"%3\">      <ITEM>")
                   .arg(Attr(QString::fromUtf16(r.name)), Attr(QString::fromUtf16(r.caption)),
                        QString::fromUtf16(r.required));
        for (const QString& item : r.items)
            xml += QStringLiteral("        <ITEM PATH=\"%1\"/>").arg(Attr(item));
        xml += QStringLiteral("      </ITEM>    </RESOURCE>");
    }
    xml += QStringLiteral("  </RESOURCE></RESOURCELIST>");
    return xml;
}

} // namespace settings
