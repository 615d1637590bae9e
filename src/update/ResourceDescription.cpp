#include "update/ResourceDescription.h"

#include "errors/Exception.h"

#include <pugixml.hpp>

namespace update {

struct TResourceDescription::TImpl {
    pugi::xml_document Doc;
    pugi::xml_node Root;
};

namespace {

QString Text(const char* s) { return QString::fromUtf8(s); }

pugi::xml_node FindChild(pugi::xml_node node, const QString& name)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && Text(c.name()).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return {};
}

pugi::xml_node GetChild(pugi::xml_node node, const QString& name)
{
    pugi::xml_node c = FindChild(node, name);
    if (!c)
        throw errors::Exception(QStringLiteral("XML format error: child node with name \"%1\" not found").arg(name));
    return c;
}

} // namespace

TResourceDescription::TResourceDescription(const QString& xmlText) : FImpl(std::make_unique<TImpl>())
{
    const QByteArray utf8 = xmlText.toUtf8();
    const pugi::xml_parse_result r = FImpl->Doc.load_buffer(utf8.constData(), size_t(utf8.size()),
                                                            pugi::parse_default, pugi::encoding_utf8);
    FImpl->Root = FImpl->Doc.document_element();
    if (!r || !FImpl->Root)
        throw errors::Exception(QStringLiteral("XML format error: root not found!\r\r") + xmlText.left(100));
}

TResourceDescription::~TResourceDescription() = default;

QStringList TResourceDescription::RequiredNames() const
{
    QStringList result;
    const pugi::xml_node container = FindChild(FImpl->Root, QStringLiteral("RESOURCE"));
    for (pugi::xml_node r = container.first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element)
            continue;
        const pugi::xml_attribute required = r.attribute("REQUIRED");
        if (!required || std::string_view(required.value()) != "1")
            continue;
        const pugi::xml_attribute name = r.attribute("NAME");
        if (!name)
            throw errors::Exception(
                QStringLiteral("XMLPr: XML node \"%1\" has no attribute \"%2\"").arg(Text(r.name()), QStringLiteral("NAME")));
        result << Text(name.value());
    }
    return result;
}

QStringList TResourceDescription::Masks(const QStringList& names) const
{
    QStringList result;
    const pugi::xml_node container = GetChild(FImpl->Root, QStringLiteral("RESOURCE"));
    for (pugi::xml_node r = container.first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || std::string_view(r.name()) != "RESOURCE")
            continue;
        const pugi::xml_attribute name = r.attribute("NAME");
        if (!name || !names.contains(Text(name.value()), Qt::CaseInsensitive))
            continue;
        const pugi::xml_node items = GetChild(r, QStringLiteral("ITEM"));
        for (pugi::xml_node item = items.first_child(); item; item = item.next_sibling()) {
            if (item.type() != pugi::node_element)
                continue;
            const pugi::xml_attribute path = item.attribute("PATH");
            if (!path)
                continue;
            const QString mask = Text(path.value());
            if (!mask.isEmpty() && !result.contains(mask, Qt::CaseInsensitive))
                result << mask;
        }
    }
    return result;
}

} // namespace update
