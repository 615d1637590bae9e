// ENError: the program's exception for user-facing failures.
//
// Besides the exception text (Message) it carries a numeric code (-1 when the
// raiser gives none; E_ABORT marks a lost server connection), a main message
// (Msg), an alternative message (Info/AlterMsg), a parameter text (Params),
// the raw server response it was built from (ResponseData) and the ignore
// parameters with which a task can be sent again asking the server to let the
// error pass.
//
// A value type: copying copies the ignore list. Thrown by value.
//
// Errors built from a server response (CreateFromServerResult): an error
// document gives the code from its root's "code" attribute. When that is
// missing, not an integer or 0, the code comes from the main message the way
// the plain-text replies carry it: a message that begins with the error-code
// prefix "ZUV-" gives the integer formed by the four characters after the
// prefix; any other message (or characters that do not form an integer)
// gives -1.
#pragma once

#include "platform/Exception.h"
#include "errors/IgnoreParams.h"

#include <cstdint>
#include <optional>

namespace errors {

class ENError : public Exception {
public:
    // E_ABORT (0x80004004): the code of a lost server connection.
    static constexpr int32_t ServerConnectionLost = static_cast<int32_t>(0x80004004u);

    // (ASource, AMsg, AInfo, ACode): Message := source, Msg := msg, Info := info.
    ENError(const QString& source, const QString& msg, const QString& info, int32_t code);
    // (AMsg, AInfo): as above with source = msg and code -1.
    ENError(const QString& msg, const QString& info);
    // The marker form: main text, optional "<ALTERMSG>" alternative text,
    // optional "<EXINFO>" parameter text; Message keeps the markers.
    ENError(const QString& msg, int32_t code);

    // Builds the error from a server response: an error document (any root
    // name; attribute "code", MESSAGE/ALTERMSG/PARAMS CDATA texts anywhere
    // below the root, an IGNORE_PARAMS block) or, when the text is not XML,
    // plain text shown as "Произошла серверная ошибка \r" + text. Message
    // and ResponseData are the response itself; the ignore list is never
    // null. Raises EVariantError for an ignore entry without CODE or PARAM.
    static ENError CreateFromServerResult(const QString& msg);

    QString ClassName() const override { return QStringLiteral("ENError"); }

    // FMsg when not empty, else Message.
    QString Msg() const { return FMsg.isEmpty() ? Message() : FMsg; }
    QString Info() const { return FInfo; }
    QString AlterMsg() const { return FInfo; }
    QString Params() const { return FParams; }
    void SetParams(const QString& params) { FParams = params; }
    int32_t Code() const { return FCode; }
    bool Ignorable() const { return FIgnorable; }
    // Null (no list) until a parameter is added or the error is built from a
    // server result.
    const TIgnoreParams* IgnoreParams() const { return FIgnoreParams ? &*FIgnoreParams : nullptr; }
    QString ResponseData() const { return FResponseData; }
    bool IsServerConnectionInvalid() const { return FCode == ServerConnectionLost; }

    void AddIgnoreParam(const QString& code, const QString& param);

    // Writes the ignore requests into the task document element `taskData`:
    // nothing when the list is null; one "ignore_exception" per entry with a
    // non-empty code (only "id" when codeOnly, else "id" and "param"); when
    // no entry was written, one with "id" = the decimal Code().
    void AssignIgnoreParams(const support::XmlNode& taskData, bool codeOnly) const;

protected:
    ENError() = default;

    int32_t FCode = -1;
    QString FMsg;
    QString FInfo;
    QString FParams;
    std::optional<TIgnoreParams> FIgnoreParams;
    bool FIgnorable = false;
    QString FResponseData;
};

} // namespace errors
