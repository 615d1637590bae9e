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
#pragma once

#include "errors/Exception.h"
#include "errors/IgnoreParams.h"

#include <cstdint>
#include <optional>

namespace errors {

class ENError : public Exception {
public:
    static constexpr int32_t E_ABORT = static_cast<int32_t>(0x80004004u);

    // (ASource, AMsg, AInfo, ACode): Message := source, Msg := msg, Info := info.
    ENError(const QString& source, const QString& msg, const QString& info, int32_t code);
    // (AMsg, AInfo): as above with source = msg and code -1.
    ENError(const QString& msg, const QString& info);
    // The marker form: main text, optional "<ALTERMSG>" alternative text,
    // optional "<EXINFO>" parameter text; Message keeps the markers.
    ENError(const QString& msg, int32_t code);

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
    bool IsServerConnectionInvalid() const { return FCode == E_ABORT; }

    void AddIgnoreParam(const QString& code, const QString& param);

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
