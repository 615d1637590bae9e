/*
 * Loads the server's result XML and reads its root attributes through a small lambda. Each
 * non-empty attribute goes to its setter, one after another. It then parses a second XML document
 * from a child element's text to find the connection ini. Because the setters run in sequence, an
 * exception part way through leaves the earlier settings applied.
 */
#include "update/PublishedParams.h"

#include "platform/PlatformErrors.h"
#include "settings/UpdaterParams.h"
#include "support/NXmlUtils.h"
#include "support/XmlUtils.h"

namespace update {

void ApplyPublishedParams(const QString& resultText, settings::TUpdaterParams& params)
{
    const support::XmlNode root = support::LoadXMLRoot(resultText);
    auto published = [&root](const char* name) { return root.Attribute(QString::fromLatin1(name)); };

    if (const QString v = published("client_resource_description"); !v.isEmpty())
        params.SetResData(support::UnescapeLineBreaks(v, true));
    if (const QString v = published("client_update_type_default"); !v.isEmpty()) {
        // The taken-server flag is set only after the kind converts; a kind that is not a number
        // throws first.
        params.SetServerUpdateKind(errors::TextToInt(v));
        params.SetTakedServer(true);
    }
    if (const QString v = published("client_share_folder"); !v.isEmpty())
        params.SetPath(v);
    if (const QString v = published("client_pathes_list"); !v.isEmpty())
        params.SetExPathes(v);
    if (const QString v = published("update_server_ini"); !v.isEmpty())
        params.SetConnectionIni(v);

    // This runs after update_server_ini, so an ini found here overwrites that setting.
    const support::XmlNode updaterParams = support::FindChildElement(root, QStringLiteral("client_updater_params"));
    const QString text = updaterParams.Text();
    // Empty text skips the inner parse entirely.
    if (!text.isEmpty()) {
        const support::XmlNode inner = support::LoadXMLRoot(text);
        const QString ini = support::FindChildElement(inner, QStringLiteral("ini")).Text();
        if (!ini.isEmpty())
            params.SetConnectionIni(ini);
    }
}

} // namespace update
