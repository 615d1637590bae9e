#include "errors/ENError.h"

namespace errors {

ENError::ENError(const QString& source, const QString& msg, const QString& info, int32_t code)
    : Exception(source), FCode(code), FMsg(msg), FInfo(info)
{
}

ENError::ENError(const QString& msg, const QString& info) : ENError(msg, msg, info, -1) {}

ENError::ENError(const QString& msg, int32_t code) : Exception(msg), FCode(code)
{
    static const QString AlterMark = QStringLiteral("<ALTERMSG>");
    static const QString ExInfoMark = QStringLiteral("<EXINFO>");
    QString main;
    QString alter;
    QString rest = msg;
    const qsizetype alterPos = msg.indexOf(AlterMark);
    const bool hasAlter = alterPos >= 0;
    if (hasAlter) {
        main = msg.left(alterPos);
        rest = msg.mid(alterPos + AlterMark.size());
    }
    const qsizetype exPos = rest.indexOf(ExInfoMark);
    const QString beforeEx = exPos >= 0 ? rest.left(exPos) : rest;
    if (hasAlter)
        alter = beforeEx;
    else
        main = beforeEx;
    if (exPos >= 0)
        FParams = rest.mid(exPos + ExInfoMark.size());
    FMsg = main;
    FInfo = alter;
}

void ENError::AddIgnoreParam(const QString& code, const QString& param)
{
    if (!FIgnoreParams)
        FIgnoreParams.emplace();
    FIgnoreParams->Add(code, param);
}

} // namespace errors
