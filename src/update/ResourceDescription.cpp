/*
 * Parses the resource-list XML once, in the constructor, into a root node kept behind the pimpl.
 * RequiredNames hands that root to the updater parameters' name reader with its required flag set.
 * Masks walks the RESOURCE container and gathers the item PATH values of the named resources.
 */
#include "update/ResourceDescription.h"

#include "settings/UpdaterParams.h"
#include "support/NXmlUtils.h"

namespace update {

struct TResourceDescription::TImpl {
    support::XmlNode Root;
};

TResourceDescription::TResourceDescription(const QString& xmlText) : FImpl(std::make_unique<TImpl>())
{
    FImpl->Root = support::LoadXMLRoot(xmlText);
}

TResourceDescription::~TResourceDescription() = default;

QStringList TResourceDescription::RequiredNames() const
{
    return settings::TUpdaterParams::GetResNames(FImpl->Root, true);
}

QStringList TResourceDescription::Masks(const QStringList& names) const
{
    QStringList result;
    const support::XmlNode container = support::GetChildNode(FImpl->Root, QStringLiteral("RESOURCE"));
    for (const support::XmlNode& resource : support::ChildElements(container)) {
        // Elements of the container with another name are skipped, and so is a resource without a
        // NAME.
        if (resource.NodeName() != QLatin1String("RESOURCE"))
            continue;
        QString name;
        if (!support::ReadAttrStr(resource, QStringLiteral("NAME"), name) || !names.contains(name, Qt::CaseInsensitive))
            continue;
        const support::XmlNode items = support::GetChildNode(resource, QStringLiteral("ITEM"));
        for (const support::XmlNode& item : support::ChildElements(items)) {
            QString mask;
            // The duplicate check is linear and ignores case. "bin\*.dll" followed by "BIN\*.DLL"
            // keeps only the first spelling.
            if (support::ReadAttrStr(item, QStringLiteral("PATH"), mask) && !mask.isEmpty()
                && !result.contains(mask, Qt::CaseInsensitive))
                result << mask;
        }
    }
    return result;
}

} // namespace update
