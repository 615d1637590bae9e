/*
 * Turns server result texts into error objects and carries out what those errors do: parsing,
 * ignore requests, conversion to exceptions and dispatch to handlers. TryParseServerError picks
 * the source type from the text's prefix. Document texts go through CreateFromXML and
 * ParseErrorXML; plain "ZUV-" texts go through the public constructor. HandleError passes the
 * object to TNServerErrorHandlers and, unless a redo was asked for, raises. The handled mark then
 * decides whether that raise is the error itself or the silent abort.
 */
#include "server/NServerErrorIntf.h"

#include "platform/PlatformErrors.h"
#include "server/NServerErrorHandlers.h"
#include "server/NServerJob.h"
#include "support/NXmlUtils.h"

namespace server {

namespace {

int32_t VariantToInt(const QVariant& value)
{
    bool ok = false;
    // The text is trimmed first, so " 42 " gives 42; "4x" or an empty text throws, which fails the
    // whole parse.
    const int32_t result = value.toString().trimmed().toInt(&ok);
    if (!ok)
        throw errors::EVariantError(QStringLiteral("Could not convert variant of type (String) into type (Integer)"));
    return result;
}

QString RequiredAttr(const support::XmlNode& node, const QString& name)
{
    // Only an absent attribute throws. A present but empty CODE is kept and later skipped by
    // ApplyIgnore.
    const std::optional<QString> value = node.FindAttribute(name);
    if (!value)
        throw errors::EVariantError(QStringLiteral("Could not convert variant of type (Null) into type (String)"));
    return *value;
}

} // namespace

TNServerErrorIntf::TNServerErrorIntf(const QString& sourceType, const QString& sourceData, const QString& message,
                                     int32_t code)
    : FSourceType(sourceType), FSourceData(sourceData), FMessage(message), FCode(code)
{}

std::shared_ptr<TNServerErrorIntf> TNServerErrorIntf::CreateFromXML(const QString& source)
{
    // The default constructor is private, so make_shared cannot reach it.
    std::shared_ptr<TNServerErrorIntf> error(new TNServerErrorIntf);
    const qsizetype colon = source.indexOf(u':');
    // The source type keeps its colon. For example, "error: <E code='5'/>" gives the type "error:"
    // and the data "<E code='5'/>".
    error->FSourceType = source.left(colon).trimmed() + u':';
    error->FSourceData = source.mid(colon + 1).trimmed();
    error->ParseErrorXML(error->FSourceData);
    return error;
}

void TNServerErrorIntf::ParseErrorXML(const QString& text)
{
    const support::XmlNode root = support::LoadXMLRoot(text);
    FMessage = support::ReadChildCData(root, QStringLiteral("MESSAGE")).toString();
    FExInfo = support::ReadChildCData(root, QStringLiteral("ALTERMSG")).toString();
    FParams = support::ReadChildCData(root, QStringLiteral("PARAMS")).toString();
    const QVariant code = support::ReadAttrDef(root, QStringLiteral("code"), QVariant());
    // An absent code gives -1; a present one must be an integer or parsing fails.
    FCode = code.isNull() ? -1 : VariantToInt(code);
    FIgnorable = false;
    support::XmlNode block;
    if (support::FindChildNode(root, QStringLiteral("IGNORE_PARAMS"), block)) {
        // The error counts as ignorable even when the block holds no entries.
        FIgnorable = true;
        for (const support::XmlNode& child : support::ChildElements(block)) {
            // Children with any other name are skipped.
            if (child.NodeName() != QStringLiteral("IGNORE_PARAMS"))
                continue;
            FIgnoreParams.append(
                {RequiredAttr(child, QStringLiteral("CODE")), RequiredAttr(child, QStringLiteral("PARAM"))});
        }
    }
}

QString TNServerErrorIntf::GetResponseData() const
{
    return FSourceType == QStringLiteral("error:") ? FSourceData : QString();
}

void TNServerErrorIntf::ApplyIgnore(const INServerJobPtr& job, bool ignoreAll)
{
    const support::XmlNode root = job->GetTaskDoc();
    bool written = false;
    for (const TIgnoreParam& p : FIgnoreParams) {
        if (p.Code.isEmpty())
            continue;
        support::XmlNode e = root.AppendElement(QStringLiteral("ignore_exception"));
        e.SetAttribute(QStringLiteral("id"), p.Code);
        if (!ignoreAll)
            e.SetAttribute(QStringLiteral("param"), p.Param);
        written = true;
    }
    // When no entry has a code, one element with the error's own code is written; FCode 5 gives
    // id="5".
    if (!written)
        root.AppendElement(QStringLiteral("ignore_exception"))
            .SetAttribute(QStringLiteral("id"), QString::number(FCode));
}

errors::ENError TNServerErrorIntf::CreateException() const
{
    errors::ENError e(FSourceData, FMessage, FExInfo, FCode);
    e.SetParams(FParams);
    for (const TIgnoreParam& p : FIgnoreParams)
        e.AddIgnoreParam(p.Code, p.Param);
    return e;
}

void TNServerErrorIntf::RaiseException() const { throw CreateException(); }

void TNServerErrorIntf::RaiseError() const
{
    if (FHandled)
        errors::Abort();
    RaiseException();
}

void TNServerErrorIntf::ReRaise(std::exception_ptr& exception) const
{
    if (!exception)
        return;
    if (!FHandled)
        std::rethrow_exception(exception);
    // A handled error clears the caller's exception so it is not rethrown later, then aborts
    // silently.
    exception = nullptr;
    errors::Abort();
}

void TNServerErrorIntf::HandleError(const INServerJobPtr& job, bool& redo, bool raise)
{
    // shared_from_this needs shared ownership; both creation paths build the object inside a
    // shared_ptr.
    TNServerErrorHandlers::Handle(job, shared_from_this(), redo);
    if (raise && !redo)
        RaiseError();
}

INServerErrorPtr TryParseServerError(const QString& text)
{
    if (text.startsWith(QStringLiteral("error:")) || text.startsWith(QStringLiteral("exception:")))
        return TNServerErrorIntf::CreateFromXML(text);
    if (text.startsWith(QStringLiteral("ZUV-"))) {
        // The hyphen sits at index 3, and the four characters after it are read. "ZUV-1234 x"
        // gives 1234; "ZUV-12 x" fails toInt and gives -1.
        const qsizetype hyphen = text.indexOf(u'-');
        bool ok = false;
        const int32_t number = text.mid(hyphen + 1, 4).toInt(&ok);
        // The message puts a fixed line and a carriage return before the whole text.
        return std::make_shared<TNServerErrorIntf>(
            QStringLiteral("ZUV-"), text, QStringLiteral("Произошла серверная ошибка\r") + text, ok ? number : -1);
    }
    return nullptr;
}

} // namespace server
