// TIgnoreParams: the ordered list of (code, parameter) pairs that the server
// may be asked to let pass when a task is sent again. Duplicates are allowed;
// the order of addition is kept. A plain value type.
//
// Load reads the list from a server error document; AssignParam writes one
// "ignore_exception" request into a task document. Main thread (XML nodes
// follow the rules of support::XmlNode).
#pragma once

#include "support/XmlNode.h"

#include <QList>
#include <QString>

namespace errors {

struct TIgnoreParam {
    QString Code;
    QString Param;
    bool operator==(const TIgnoreParam&) const = default;
};

class TIgnoreParams : public QList<TIgnoreParam> {
public:
    void Add(const QString& code, const QString& param) { append(TIgnoreParam{code, param}); }

    // Appends the entries of the block IGNORE_PARAMS, a direct child of the
    // error document's root `data` (exact names): each of the block's child
    // elements named IGNORE_PARAMS gives (attribute CODE, attribute PARAM).
    // False, the list unchanged, when there is no block; true otherwise, also
    // for an empty block. An entry without CODE or PARAM raises EVariantError
    // (entries before it stay appended).
    bool Load(const support::XmlNode& data);

    // Appends an element "ignore_exception" as the last child of `taskData`
    // with the attribute "id" = code (and "param" = param, even when empty)
    // and returns it.
    static support::XmlNode AssignParam(const support::XmlNode& taskData, const QString& code);
    static support::XmlNode AssignParam(const support::XmlNode& taskData, const QString& code, const QString& param);
};

} // namespace errors
