/*
 * Reads ignore entries from a server error document and writes ignore_exception requests into a
 * task document. Load finds the IGNORE_PARAMS block under the root, walks its entries in order and
 * appends one pair each, raising EVariantError through RequiredAttribute when an attribute is
 * missing; the three-argument AssignParam extends the element the two-argument form appends.
 */
#include "errors/IgnoreParams.h"

#include "platform/PlatformErrors.h"
#include "support/XmlUtils.h"

namespace errors {

namespace {

const QString BlockName = QStringLiteral("IGNORE_PARAMS");

// An absent attribute has no text value: the variant conversion fails.
QString RequiredAttribute(const support::XmlNode& node, const QString& name)
{
    std::optional<QString> value = node.FindAttribute(name);
    if (!value)
        throw EVariantError(QStringLiteral("Could not convert variant of type (Null) into type (String)"));
    return *value;
}

} // namespace

bool TIgnoreParams::Load(const support::XmlNode& data)
{
    const support::XmlNode block = support::FindChildElement(data, BlockName);
    if (!block)
        return false;
    for (support::XmlNode entry = support::FindChildElement(block, BlockName); entry;
         entry = support::NextSiblingElement(entry)) {
        const QString code = RequiredAttribute(entry, QStringLiteral("CODE"));
        const QString param = RequiredAttribute(entry, QStringLiteral("PARAM"));
        Add(code, param);
    }
    return true;
}

support::XmlNode TIgnoreParams::AssignParam(const support::XmlNode& taskData, const QString& code)
{
    support::XmlNode element = taskData.AppendElement(QStringLiteral("ignore_exception"));
    element.SetAttribute(QStringLiteral("id"), code);
    return element;
}

support::XmlNode TIgnoreParams::AssignParam(const support::XmlNode& taskData, const QString& code, const QString& param)
{
    // Reusing the shorter form puts id on the element before param.
    support::XmlNode element = AssignParam(taskData, code);
    element.SetAttribute(QStringLiteral("param"), param);
    return element;
}

} // namespace errors
