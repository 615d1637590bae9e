#include "errors/ENError.h"

#include "platform/PlatformErrors.h"
#include "support/XmlUtils.h"

namespace errors {

namespace {

// The code carried by a text that begins with the error-code prefix: the
// integer formed by the (up to) four characters after it; -1 otherwise.
int32_t CodeFromPrefixedText(const QString& text)
{
    constexpr QStringView Prefix = u"ZUV-";
    int code = -1;
    if (!text.startsWith(Prefix) || !TryTextToInt(text.mid(Prefix.size(), 4), code))
        return -1;
    return code;
}

} // namespace

ENError::ENError(const QString& source, const QString& msg, const QString& info, int32_t code)
    : Exception(source), FCode(code), FMsg(msg), FInfo(info)
{}

ENError::ENError(const QString& msg, const QString& info) : ENError(msg, msg, info, -1) {}

ENError::ENError(const QString& msg, int32_t code) : Exception(msg), FCode(code)
{
    // Constants, not statics: an error may be made on any thread at any
    // time, the end of the process included, where a first use of a static
    // with a destructor would wait for the runtime's exit lock.
    constexpr QStringView AlterMark = u"<ALTERMSG>";
    constexpr QStringView ExInfoMark = u"<EXINFO>";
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

namespace errors {

ENError ENError::CreateFromServerResult(const QString& msg)
{
    const support::XmlNode root = support::LoadDOMElement(msg, false);
    if (!root) {
        ENError e(QStringLiteral("Произошла серверная ошибка \r") + msg, CodeFromPrefixedText(msg));
        e.FResponseData = msg;
        e.FIgnoreParams.emplace();
        return e;
    }
    TIgnoreParams ignoreParams;
    const bool ignorable = ignoreParams.Load(root);
    int code = 0;
    if (!TryTextToInt(root.Attribute(QStringLiteral("code")), code))
        code = 0;
    const QString main = support::GetTagCDataText(root, QStringLiteral("MESSAGE"));
    const QString alter = support::GetTagCDataText(root, QStringLiteral("ALTERMSG"));
    if (code == 0)
        code = CodeFromPrefixedText(main);
    ENError e(msg, main, alter, code);
    e.FParams = support::GetTagCDataText(root, QStringLiteral("PARAMS"));
    e.FIgnorable = ignorable;
    e.FIgnoreParams = std::move(ignoreParams);
    e.FResponseData = msg;
    return e;
}

void ENError::AssignIgnoreParams(const support::XmlNode& taskData, bool codeOnly) const
{
    if (!FIgnoreParams)
        return;
    bool written = false;
    for (const TIgnoreParam& p : *FIgnoreParams) {
        if (p.Code.isEmpty())
            continue;
        if (codeOnly)
            TIgnoreParams::AssignParam(taskData, p.Code);
        else
            TIgnoreParams::AssignParam(taskData, p.Code, p.Param);
        written = true;
    }
    if (!written)
        TIgnoreParams::AssignParam(taskData, QString::number(FCode));
}

} // namespace errors
