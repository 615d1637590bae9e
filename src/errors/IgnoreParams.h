// TIgnoreParams: the ordered list of (code, parameter) pairs that the server
// may be asked to let pass when a task is sent again. Duplicates are allowed;
// the order of addition is kept. A plain value type.
#pragma once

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
};

} // namespace errors
