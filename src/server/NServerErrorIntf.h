// TNServerErrorIntf: the INServerError of a result text, and the recogniser
// of error texts.
//
// A result text is an error text when it begins (case-sensitive) with
// "error:" (a document from the server), "exception:" (a document made on
// the client from an exception) or "ZUV-" (plain text: the product's error
// prefix and a four-digit number). Error document: a root of any name with
// the attribute "code" (-1 when absent) and the children MESSAGE, ALTERMSG,
// PARAMS (CDATA texts, found ignoring case) and an optional IGNORE_PARAMS
// block, whose children named exactly IGNORE_PARAMS give (CODE, PARAM)
// pairs.
//
// Failures: a document part that is not XML raises the XML helpers' errors;
// a non-integer "code" and an ignore entry without CODE or PARAM raise
// errors::EVariantError. Main thread only.
#pragma once

#include "server/NServerError.h"

#include <QList>
#include <QString>

#include <memory>

namespace server {

class TNServerErrorIntf final : public INServerError, public std::enable_shared_from_this<TNServerErrorIntf> {
public:
    struct TIgnoreParam {
        QString Code;
        QString Param;
    };

    TNServerErrorIntf(const QString& sourceType, const QString& sourceData, const QString& message, int32_t code);
    // From an "error:" or "exception:" text.
    static std::shared_ptr<TNServerErrorIntf> CreateFromXML(const QString& source);

    QString GetSourceType() const override { return FSourceType; }
    QString GetSourceData() const override { return FSourceData; }
    QString GetMessage() const override { return FMessage; }
    QString GetExInfo() const override { return FExInfo; }
    QString GetParams() const override { return FParams; }
    int32_t GetCode() const override { return FCode; }
    bool GetIgnorable() const override { return FIgnorable; }
    bool HasIgnoreParams() const override { return !FIgnoreParams.isEmpty(); }
    int GetIgnoreParamCount() const override { return int(FIgnoreParams.size()); }
    QString GetIgnoreParamCode(int index) const override { return FIgnoreParams.at(index).Code; }
    QString GetIgnoreParamValue(int index) const override { return FIgnoreParams.at(index).Param; }
    QString GetResponseData() const override;
    bool GetHandled() const override { return FHandled; }
    void SetHandled(bool value) override { FHandled = value; }

    void ApplyIgnore(const INServerJobPtr& job, bool ignoreAll) override;
    errors::ENError CreateException() const override;
    [[noreturn]] void RaiseException() const override;
    [[noreturn]] void RaiseError() const override;
    void ReRaise(std::exception_ptr& exception) const override;
    void HandleError(const INServerJobPtr& job, bool& redo, bool raise) override;

private:
    TNServerErrorIntf() = default;
    void ParseErrorXML(const QString& text);

    QString FSourceType;
    QString FSourceData;
    QString FMessage;
    QString FExInfo;
    QString FParams;
    bool FIgnorable = false;
    QList<TIgnoreParam> FIgnoreParams;
    int32_t FCode = -1;
    bool FHandled = false;
};

// Recognises an error text; null when the text is no error text.
INServerErrorPtr TryParseServerError(const QString& text);

} // namespace server
