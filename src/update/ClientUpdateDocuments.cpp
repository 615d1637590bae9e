/*
 * Writes the get_file request and reads the compare_files and get_file replies, parsed by pugixml
 * behind support::XmlNode. Both readers walk the reply with NextInTree, without recursion.
 * ChangedFiles gathers every FILE element, while ReadFilePart uses the first FILE element together
 * with the root's attributes. ReadFilePart validates part_size and finished before decoding the
 * base64 text into the caller's buffer, then checks the decoded length against part_size.
 * XmlAttributeText escapes values placed inside the request's double-quoted attributes.
 */
#include "update/ClientUpdateDocuments.h"

#include "support/Base64.h"

#include <cstring>

namespace update {

QString XmlAttributeText(const QString& text)
{
    QString out;
    // Sixteen extra characters leave room for a few references before the string grows.
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        default:
            // Control characters become decimal references; a tab (9) is written "&#9;".
            if (c.unicode() < 0x20)
                out += QStringLiteral("&#%1;").arg(int(c.unicode()));
            else
                out += c;
        }
    }
    return out;
}

QString GetFileRequest(const QString& name, int64_t offset)
{
    // The name is escaped because it sits between double quotes; the server is asked for at most
    // kMaxPartSize bytes starting at `offset`.
    return QStringLiteral("<CLIENTUPDATE action=\"get_file\" file_name=\"") + XmlAttributeText(name)
        + QStringLiteral("\" max_size=\"%1\" offset = \"%2\"/>").arg(kMaxPartSize).arg(offset);
}

bool TryReadBoolText(const QString& text, bool& value)
{
    // "TRUE" and "False" match as well. Otherwise the text must be a whole number: "2" gives true
    // and "0" false. "", "yes" and "1.5" fail and leave `value` unchanged.
    if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    if (!ok)
        return false;
    value = n != 0;
    return true;
}

namespace {

// The next node after `node` in document order within the subtree of `top`
// (children first, then siblings, then the siblings of the ancestors); null
// at the end. No recursion: a reply may nest as deep as its size allows.
pugi::xml_node NextInTree(pugi::xml_node node, pugi::xml_node top)
{
    // Only elements are descended into. For <R><A><FILE/></A><B/></R> with top R, the walk from A
    // goes A, FILE, B; at B the climb reaches R and stops.
    if (node.type() == pugi::node_element && node.first_child())
        return node.first_child();
    // Climbing stops at `top`, so neither `top` nor its siblings are ever returned.
    for (; node && node != top; node = node.parent())
        if (node.next_sibling())
            return node.next_sibling();
    return {};
}

bool IsFile(pugi::xml_node node) { return node.type() == pugi::node_element && std::strcmp(node.name(), "FILE") == 0; }

void CollectFiles(pugi::xml_node top, std::vector<TChangedFile>& out)
{
    for (pugi::xml_node c = top.first_child(); c; c = NextInTree(c, top)) {
        if (!IsFile(c))
            continue;
        TChangedFile f;
        // A missing attribute reads as pugixml's empty value, giving an empty string.
        f.Action = QString::fromUtf8(c.attribute("action").value());
        f.Name = QString::fromUtf8(c.attribute("NAME").value());
        bool ok = false;
        // Read as a signed 64-bit decimal and masked to the low 32 bits: 4294967297 gives 1, and
        // -1 gives 0xFFFFFFFF. Missing or non-numeric text gives 0.
        const qlonglong crc = QByteArray(c.attribute("CRC").value()).toLongLong(&ok);
        f.Crc = ok ? uint32_t(uint64_t(crc) & 0xFFFFFFFFu) : 0;
        out.push_back(std::move(f));
    }
}

pugi::xml_node FirstFileBelow(pugi::xml_node top)
{
    for (pugi::xml_node c = top.first_child(); c; c = NextInTree(c, top))
        if (IsFile(c))
            return c;
    return {};
}

} // namespace

// Empty when the reply has no FILE element anywhere below the root.
std::vector<TChangedFile> ChangedFiles(const support::XmlNode& resultRoot)
{
    std::vector<TChangedFile> files;
    CollectFiles(resultRoot.Raw(), files);
    return files;
}

TFilePart ReadFilePart(const support::XmlNode& resultRoot)
{
    TFilePart part;
    ReadFilePart(resultRoot, part);
    return part;
}

void ReadFilePart(const support::XmlNode& resultRoot, TFilePart& part)
{
    const pugi::xml_node root = resultRoot.Raw();
    const pugi::xml_node file = FirstFileBelow(root);
    if (!file)
        throw errors::Exception(QStringLiteral("The server sent a file part without a FILE element"));
    bool ok = false;
    // part_size comes from the root, not from FILE; a missing attribute is empty text, fails
    // toLongLong and raises. It must lie within 0..kMaxPartSize.
    part.PartSize = QByteArray(root.attribute("part_size").value()).toLongLong(&ok);
    if (!ok || part.PartSize < 0 || part.PartSize > kMaxPartSize)
        throw errors::Exception(QStringLiteral("The server sent a file part with an unreadable part_size: ")
                                + QString::fromUtf8(root.attribute("part_size").value()));
    // A missing finished attribute is empty text, which TryReadBoolText rejects, so it raises.
    if (!TryReadBoolText(QString::fromUtf8(root.attribute("finished").value()), part.Finished))
        throw errors::Exception(QStringLiteral("'%1' is not a valid boolean value")
                                    .arg(QString::fromUtf8(root.attribute("finished").value())));
    part.Time = QString::fromUtf8(root.attribute("time").value());
    // The content is the element's text, decoded from the document's own
    // UTF-8 into the part's buffer; only a text split into several nodes
    // is joined first.
    pugi::xml_node only;
    // Counts text and CDATA children. With none, an empty view decodes to no bytes. With exactly
    // one, its text is decoded straight from pugixml's buffer. Text broken up, for example by a
    // comment, gives two or more pieces, which are joined first.
    int pieces = 0;
    for (pugi::xml_node c = file.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            only = c;
            ++pieces;
        }
    if (pieces <= 1) {
        support::Base64Decode(only ? QByteArrayView(only.value()) : QByteArrayView(), part.Bytes);
    } else {
        QByteArray text;
        for (pugi::xml_node c = file.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                text += c.value();
        support::Base64Decode(text, part.Bytes);
    }
    // An empty decode skips the check, so an empty FILE passes whatever part_size says; any bytes
    // must match part_size exactly.
    if (!part.Bytes.isEmpty() && part.Bytes.size() != part.PartSize)
        throw EAssertionFailed(
            QStringLiteral("%1 (%2, line %3)")
                .arg(QStringLiteral("Assertion failure"), QStringLiteral("client\\updater\\src\\ClientUpdateUtils"))
                .arg(595));
}

} // namespace update
