// INServerError: one error the application server returned for a task (or
// one made on the client from a caught exception), as the result layer
// recognises it in a result text.
//
// Source types: "error:" (an error document written by the server),
// "exception:" (an error document made on the client from an exception
// caught while a job ran) and "ZUV-" (plain text with the product's error
// code prefix). The error document gives the code, MESSAGE, ALTERMSG, PARAMS
// and the optional IGNORE_PARAMS block that makes the error ignorable.
//
// Shared ownership (std::shared_ptr); the handled mark only goes from false
// to true. Main thread only: errors are made from job results after they
// were handed to the main thread, and shown by dialogs there.
#pragma once

#include "errors/ENError.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>

// GetMessage is the interface's own name. Where a system header made it a
// macro (GetMessageA/W), the name is taken back: no code of ours calls the
// system function of that name outside the platform layer.
#ifdef GetMessage
#undef GetMessage
#endif

namespace server {

class INServerJob;
using INServerJobPtr = std::shared_ptr<INServerJob>;

class INServerError {
public:
    virtual ~INServerError() = default;

    virtual QString GetSourceType() const = 0;
    virtual QString GetSourceData() const = 0;
    virtual QString GetMessage() const = 0;
    virtual QString GetExInfo() const = 0;
    virtual QString GetParams() const = 0;
    // -1 when the document has none.
    virtual int32_t GetCode() const = 0;
    // The document had an IGNORE_PARAMS block.
    virtual bool GetIgnorable() const = 0;
    virtual bool HasIgnoreParams() const = 0;
    virtual int GetIgnoreParamCount() const = 0;
    virtual QString GetIgnoreParamCode(int index) const = 0;
    virtual QString GetIgnoreParamValue(int index) const = 0;
    // GetSourceData() for the source type "error:", else empty.
    virtual QString GetResponseData() const = 0;
    virtual bool GetHandled() const = 0;
    virtual void SetHandled(bool value) = 0;

    // Writes ignore requests (ignore_exception elements) into the job's task
    // document; with ignoreAll only the codes, without their parameters.
    virtual void ApplyIgnore(const INServerJobPtr& job, bool ignoreAll) = 0;
    // The ENError made from this error (message, details, code, parameters,
    // ignore list).
    virtual errors::ENError CreateException() const = 0;
    [[noreturn]] virtual void RaiseException() const = 0;
    // Handled: the silent abort (errors::EAbort); otherwise RaiseException.
    [[noreturn]] virtual void RaiseError() const = 0;
    // An exception caught elsewhere, raised again as this error decides:
    // null does nothing; not handled raises that exception; handled drops it
    // (the reference becomes null) and raises the silent abort.
    virtual void ReRaise(std::exception_ptr& exception) const = 0;
    // Dispatches to the registered handlers; then, when raise is set and no
    // handler asked for the task to be sent again, RaiseError.
    virtual void HandleError(const INServerJobPtr& job, bool& redo, bool raise) = 0;
};

using INServerErrorPtr = std::shared_ptr<INServerError>;
using INServerErrorList = QList<INServerErrorPtr>;

} // namespace server
