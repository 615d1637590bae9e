/*
 * Checks the updater's settings against a temporary registry and process settings. On a fresh
 * registry it expects the defaults, and later only changed values are written. The effective
 * update kind is derived from the stored kind and what the server published. The process-wide
 * instance exists only inside TScopedUpdaterParams, and the built-in XML resource list is tested
 * with the required-name search. Connection settings are built by laying INI text over the local
 * INI file in memory, and the fixture points the registry root at one fixed path before each test,
 * so stored values sit under its Updater key.
 */
#include "platform/Exception.h"
#include "platform/Registry.h"
#include "settings/UpdaterParams.h"
#include "support/ProcessSettings.h"
#include "support/NXmlUtils.h"
#include "testkit/ScopedProcessSettings.h"
#include "testkit/ScopedRegistry.h"
#include "testkit/ScopedUpdaterParams.h"
#include "testkit/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using settings::TUpdaterParams;
using settings::UpdaterParams;

namespace {

const QString Root = QStringLiteral("\\Software\\Tesmar\\ClientUpdater\\12.3\\");

class UpdaterParamsTest : public ::testing::Test {
protected:
    void SetUp() override { support::SetRegRoot(Root); }

    // Names of the values stored under the updater's key.
    static QStringList StoredNames()
    {
        // Returns no names when the Updater key was never created, which is how a test sees that
        // nothing was written.
        platform::TRegistry reg;
        if (!reg.OpenKeyReadOnly(Root + "Updater"))
            return {};
        QStringList names = reg.GetValueNames();
        names.sort(Qt::CaseInsensitive);
        return names;
    }
    static int StoredInt(const QString& name)
    {
        platform::TRegistry reg;
        EXPECT_TRUE(reg.OpenKeyReadOnly(Root + "Updater"));
        return reg.ReadInteger(name);
    }

    const testkit::TScopedRegistry FRegistry;
    const testkit::TScopedProcessSettings FSettings;
};

} // namespace

TEST_F(UpdaterParamsTest, FreshRegistryGivesDefaultsAndWritesNothing)
{
    const testkit::TScopedUpdaterParams params;
    TUpdaterParams& p = UpdaterParams();
    // The effective UpdateKind equals Get_UpdateKind here because no server kind has been taken
    // yet.
    EXPECT_EQ(p.Get_UpdateKind(), 3);
    EXPECT_EQ(p.ServerUpdateKind(), 1);
    EXPECT_EQ(p.CheckUpdate(), 1);
    EXPECT_EQ(p.Path(), "");
    EXPECT_EQ(p.ExPathes(), "");
    EXPECT_FALSE(p.isTakedServer());
    EXPECT_EQ(p.UpdateKind(), 3);
    EXPECT_EQ(p.ConnectionIni(), "");
    EXPECT_EQ(p.ResData(), TUpdaterParams::BuildDefaultResourceList());
    EXPECT_EQ(StoredNames(), QStringList());

    p.SetPath("\\\\server\\share");
    p.SetCheckUpdate(1); // unchanged: not written
    EXPECT_EQ(StoredNames(), QStringList{"Path"});

    // A second instance loads from the registry, so the Path written by the first object is found
    // there.
    TUpdaterParams again;
    again.Load();
    EXPECT_EQ(again.Path(), "\\\\server\\share");
}

TEST_F(UpdaterParamsTest, EffectiveUpdateKind)
{
    struct Case {
        int stored;
        bool serverPublished;
        int serverKind;
        int effective;
    };
    // Only a stored kind of 3 defers to the server: once the server's kind has been taken, 3 gives
    // the server's 1 or 2. A stored 4, 1 or 0 wins even then, and 3 with nothing taken stays 3.
    const Case cases[] = {
        {3, false, 1, 3}, {3, true, 1, 1}, {3, true, 2, 2},  {4, true, 1, 4},
        {1, true, 2, 1},  {0, true, 2, 0}, {2, false, 4, 2},
    };
    const testkit::TScopedUpdaterParams params;
    TUpdaterParams& p = UpdaterParams();
    for (const Case& c : cases) {
        p.Set_UpdateKind(c.stored);
        p.SetServerUpdateKind(c.serverKind);
        p.SetTakedServer(c.serverPublished);
        EXPECT_EQ(p.UpdateKind(), c.effective) << c.stored << " " << c.serverPublished << " " << c.serverKind;
    }

    // The server's default kind is stored; the chosen kind keeps its value.
    p.Set_UpdateKind(3);
    p.SetServerUpdateKind(2);
    EXPECT_EQ(StoredInt("ServerUpdateKind"), 2);
    EXPECT_EQ(StoredInt("UpdateKind"), 3);
}

TEST_F(UpdaterParamsTest, ProcessWideInstanceNeedsInit)
{
    // UpdaterParams() throws until TScopedUpdaterParams has created the instance.
    EXPECT_FALSE(settings::UpdaterParamsExist());
    EXPECT_THROW(UpdaterParams(), errors::Exception);
    const testkit::TScopedUpdaterParams params;
    EXPECT_TRUE(settings::UpdaterParamsExist());
}

TEST(UpdaterParams, BuiltInResourceList)
{
    const QString text = TUpdaterParams::BuildDefaultResourceList();
    // The built-in list is a single line of XML. With true, GetResNames returns only the required
    // names, UPDATER and CLIENT; with false it returns every name, INI first.
    EXPECT_FALSE(text.contains('\r') || text.contains('\n'));
    const support::XmlNode root = support::LoadXMLRoot(text);
    EXPECT_EQ(root.NodeName(), "RESOURCELIST");
    EXPECT_EQ(root.Attribute("CAPTION"), QStringLiteral("Список ресурсов"));
    EXPECT_EQ(TUpdaterParams::GetResNames(root, true), (QStringList{"UPDATER", "CLIENT"}));
    EXPECT_EQ(TUpdaterParams::GetResNames(root, false), (QStringList{"INI", "UPDATER", "CLIENT"}));

    QStringList clientItems;
    // The client group is the last child of the root's first child, and its file masks are the
    // PATH attributes of its first child's children, in document order.
    const support::XmlNode client = root.FirstChild().LastChild();
    EXPECT_EQ(client.Attribute("CAPTION"), QStringLiteral("Клиентское приложение"));
    for (const support::XmlNode& item : client.FirstChild().ChildNodes())
        clientItems << item.Attribute("PATH");
    EXPECT_EQ(clientItems, (QStringList{"MAINCONTROLLER.EXE", "*.OCX", "KILLCACHE.BAT", "*.BPL"}));
}

TEST(UpdaterParams, RequiredResourceNames)
{
    struct Case {
        const char* xml;
        QStringList required;
    };
    // In the first list, names come from each child whose REQUIRED is 1, whatever the child's tag,
    // with duplicates and order kept. The second list yields no names, and a root with no children
    // yields an empty list.
    const Case cases[] = {
        {"<RESOURCELIST><RESOURCE><RESOURCE NAME='A' REQUIRED='1'/><X NAME='B' REQUIRED='1'/>"
         "<RESOURCE NAME='A' REQUIRED='1'/></RESOURCE></RESOURCELIST>",
         {"A", "B", "A"}},
        {"<RESOURCELIST><resource><RESOURCE NAME='A' REQUIRED=' 1'/><RESOURCE NAME='B' REQUIRED='true'/>"
         "<RESOURCE NAME='C' REQUIRED='0'/><RESOURCE NAME='D'/></resource></RESOURCELIST>",
         {}},
        {"<RESOURCELIST CAPTION='none'/>", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TUpdaterParams::GetResNames(support::LoadXMLRoot(c.xml), true), c.required) << c.xml;

    const auto noName = support::LoadXMLRoot("<L><RESOURCE><RESOURCE REQUIRED='1'/></RESOURCE></L>");
    // A required child without a NAME raises the XML helper's error instead of being skipped.
    try {
        TUpdaterParams::GetResNames(noName, true);
        FAIL() << "a required resource without NAME must raise";
    } catch (const errors::Exception& e) {
        EXPECT_EQ(e.Message(), "XMLPr: XML node \"RESOURCE\" has no attribute \"NAME\"");
    }
}

TEST_F(UpdaterParamsTest, MalformedResourceListRaises)
{
    TUpdaterParams p;
    // SetResData stores the text as given and only GetResData parses it, so the unclosed list
    // throws there; the built-in list parses again once it is set.
    p.SetResData("<RESOURCELIST><RESOURCE>");
    EXPECT_THROW(p.GetResData(), errors::Exception);
    p.SetResData(TUpdaterParams::BuildDefaultResourceList());
    EXPECT_EQ(TUpdaterParams::GetResNames(p.GetResData(), true), (QStringList{"UPDATER", "CLIENT"}));
}

TEST_F(UpdaterParamsTest, ConnectionSettingsOverlay)
{
    testkit::TempDir dir;
    // The local INI file has SERVER and HTTP sections, and each case lays the overlay text from
    // SetConnectionIni over it.
    const QByteArray local = "[SERVER]\r\nServerMode=HTTP\r\nInteractive=1\r\n"
                             "[HTTP]\r\nURL=http://127.0.0.1:8080/app\r\nHttpLib=INDY\r\n";
    struct Case {
        const char* title;
        bool fileExists;
        const char* overlay;
        // section, key, expected value ("<none>" when absent)
        std::vector<std::tuple<const char*, const char*, const char*>> expected;
        QStringList sections;
    };
    // Overlay sections and keys match the local ones in any letter case and keep the local
    // spelling, and a key with an empty value is still added. Keys before the first section are
    // dropped, new sections go last, a repeated key keeps its first value, and with no local file
    // only the overlay remains.
    const Case cases[] = {
        {"key by key",
         true,
         "[http]\r\nurl=http://127.0.0.1:9090/upd\r\nProxyServer=\r\n",
         {{"HTTP", "URL", "http://127.0.0.1:9090/upd"},
          {"HTTP", "HttpLib", "INDY"},
          {"HTTP", "ProxyServer", ""},
          {"SERVER", "ServerMode", "HTTP"}},
         {"SERVER", "HTTP"}},
        {"key before any section ignored",
         true,
         "ServerMode=CORBA\r\n[SERVER]\r\nInteractive=0\r\n",
         {{"SERVER", "ServerMode", "HTTP"}, {"SERVER", "Interactive", "0"}},
         {"SERVER", "HTTP"}},
        {"new section added",
         true,
         "[CORBA]\r\nServer=127.0.0.1:2001\r\n",
         {{"CORBA", "Server", "127.0.0.1:2001"}, {"HTTP", "URL", "http://127.0.0.1:8080/app"}},
         {"SERVER", "HTTP", "CORBA"}},
        {"first key of the overlay wins",
         true,
         "[HTTP]\r\nURL=first\r\nURL=second\r\n",
         {{"HTTP", "URL", "first"}},
         {"SERVER", "HTTP"}},
        {"missing file",
         false,
         "[HTTP]\r\nURL=http://127.0.0.1:1/\r\n",
         {{"HTTP", "URL", "http://127.0.0.1:1/"}, {"SERVER", "ServerMode", "<none>"}},
         {"HTTP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const QString iniName = dir.File("Zuv2Clnt.ini");
        // The file is removed first so each case starts from its own state, and SetIniFileName
        // tells the settings where the local file is.
        QFile::remove(iniName);
        if (c.fileExists)
            dir.Write("Zuv2Clnt.ini", local);
        support::SetIniFileName(iniName);
        TUpdaterParams p;
        p.SetConnectionIni(QString::fromUtf8(c.overlay));

        const std::unique_ptr<support::TMemIniFile> ini = p.CreateConnectionIniFile();

        for (const auto& [section, key, value] : c.expected)
            EXPECT_EQ(ini->ReadString(section, key, "<none>"), QString::fromUtf8(value)) << section << "/" << key;
        EXPECT_EQ(ini->ReadSections(), c.sections);
        EXPECT_EQ(dir.Read("Zuv2Clnt.ini"), c.fileExists ? local : QByteArray()); // disk untouched
    }
}
