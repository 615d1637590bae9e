// TUpdaterParams: where the updater updates from.
//
// Persistent parameters (HKEY_CURRENT_USER, key RegRoot + "Updater"; each
// setter that changes a value writes it at once):
//   "UpdateKind"        integer, default 3   Get_UpdateKind/Set_UpdateKind
//                                            (the kind chosen by the user or
//                                            the command line)
//   "ServerUpdateKind"  integer, default 1   the kind the server recommends
//   "CheckUpdate"       integer, default 1   kept and loaded only
//   "Path"              string, default ""   share folder of kind 1
//   "ExPathes"          string, default ""   list of share folders of kind 4
// Values of this run only: ResData (the resource-list XML, initially the
// built-in list), ConnectionIni (the server's ini text for an update server,
// initially empty), isTakedServer (the server published a default kind).
//
// Update kinds: 0 none chosen, 1 share folder, 2 remote connection, 3 as the
// server recommends, 4 extended list of share folders. The effective kind
// UpdateKind() is ServerUpdateKind when isTakedServer and the stored kind is
// 3, otherwise the stored kind.
//
// Resource list:
//   <RESOURCELIST CAPTION="..."> <RESOURCE>
//     <RESOURCE NAME="..." CAPTION="..." REQUIRED="1|0">
//       <ITEM> <ITEM PATH="mask"/> ... </ITEM>
//     </RESOURCE> ...
//   </RESOURCE> </RESOURCELIST>
// The resource named "UPDATER" is the updater itself.
//
// The process-wide instance is created and loaded by TUpdaterParams::Init
// (after RegRoot is known) and freed by TUpdaterParams::Done.
// Main thread only.
#pragma once

#include "settings/Params.h"
#include "support/IniFile.h"
#include "support/XmlNode.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace settings {

class TUpdaterParams : public TParams {
public:
    // Section "Updater", ResData := the built-in list. Parameters exist from
    // the first Reset/Load on.
    TUpdaterParams();

    // Creates the process-wide instance (replacing an earlier one) and loads
    // it: defaults first, then the registry values.
    static void Init();
    static void Done();

    int Get_UpdateKind() const;
    void Set_UpdateKind(int value);
    int ServerUpdateKind() const;
    void SetServerUpdateKind(int value);
    int CheckUpdate() const;
    void SetCheckUpdate(int value);
    QString Path() const;
    void SetPath(const QString& value);
    QString ExPathes() const;
    void SetExPathes(const QString& value);

    const QString& ResData() const { return FResData; }
    void SetResData(const QString& value) { FResData = value; }
    const QString& ConnectionIni() const { return FConnectionIni; }
    void SetConnectionIni(const QString& value) { FConnectionIni = value; }
    bool isTakedServer() const { return FTakedServer; }
    void SetTakedServer(bool value) { FTakedServer = value; }

    // The effective update kind.
    int UpdateKind() const;

    // Parses ResData afresh and gives its root (RESOURCELIST); a malformed
    // text raises the XML helpers' errors.
    void GetResData(support::XmlNode& Data) const;
    support::XmlNode GetResData() const;

    // Names of the resources (children of the "RESOURCE" container under
    // AData) whose REQUIRED attribute is exactly "1", in document order,
    // duplicates included; with ARequiredOnly false, the names of all of
    // them. A listed resource without NAME raises "XMLPr: XML node ... has no
    // attribute ...". No container: empty.
    static QStringList GetResNames(const support::XmlNode& AData, bool ARequiredOnly);

    // The connection settings for an update server: the connection ini file
    // (IniFileName; missing file: empty) with every key of ConnectionIni
    // written over it, section by section and key by key. Nothing is written
    // to disk. The caller owns the result.
    std::unique_ptr<support::TMemIniFile> CreateConnectionIniFile() const;

    // The built-in resource list as one line of XML.
    static QString BuildDefaultResourceList();

protected:
    void SetDefaults() override;

private:
    QString FResData;
    QString FConnectionIni;
    bool FTakedServer = false;
};

// The process-wide instance; raises errors::Exception when Init has not run.
TUpdaterParams& UpdaterParams();
bool UpdaterParamsExist();

} // namespace settings
