// INServerTask: one task document together with the session that runs it.
//
// A task document is a new XML document with one root: for ProcType 1 the
// task name in upper case, for ProcType 2 REFERENCE with ref_name := the name;
// "action" when an action is given. Callers add attributes and CDATA
// children; running adds timeout, TRUST_CODE and compress_result, and error
// handling may append ignore_exception children, so a task run again sends
// these too.
//
// A run is a server job (NServerJob.h) through the session's ExecJob: its
// result is checked for errors (CheckJobResult), handed to the caller's
// callable, and an error nobody resolved is raised (ENError, or the silent
// abort when a handler already showed it); a handler's redo runs it again.
// Run flags: 0x10 shows the status window while the job still runs after the
// start returned, 0x20 shows it modally (its result 2 cancels the job), 0x40
// shows its "Отмена" button, 0x80 its "Скрыть" button. Without flags: 0xF0.
//
// Threads: Exec on the main thread; callables run on the main thread.
// Shared ownership; the session is not owned.
#pragma once

#include "server/NServerError.h"
#include "server/NServerJob.h"
#include "support/XmlNode.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

namespace server {

class TNServer;

using TNServerTaskResultProc =
    std::function<void(const INServerJobPtr& job, const INServerErrorPtr& error, bool& redo)>;
using TNServerResultDataProc = std::function<void(const QString& data, const INServerErrorPtr& error)>;

inline constexpr uint8_t TaskFlagShowStatus = 0x10;
inline constexpr uint8_t TaskFlagModalStatus = 0x20;
inline constexpr uint8_t TaskFlagCancelButton = 0x40;
inline constexpr uint8_t TaskFlagHideButton = 0x80;
inline constexpr uint8_t TaskFlagsDefault = 0xF0;

class INServerTask {
public:
    virtual ~INServerTask() = default;

    virtual TNServer* GetServer() = 0;
    virtual support::XmlNode GetDoc() = 0;
    virtual QString GetXML() = 0;
    // Null when absent.
    virtual QVariant GetAttribute(const QString& name) = 0;
    virtual void SetAttribute(const QString& name, const QVariant& value) = 0;
    virtual QVariant GetParam(const QString& name) = 0;
    virtual void SetParam(const QString& name, const QVariant& value) = 0;

    // The basic run.
    virtual INServerJobPtr Exec(bool wait, uint8_t flags, TNServerTaskResultProc resultProc) = 0;
    // The result text handed to the callable (with the error, if any).
    virtual INServerJobPtr ExecData(bool wait, uint8_t flags, TNServerResultDataProc dataProc) = 0;
    // The result text; empty when an unwaited job went on in the background.
    virtual QString ExecText(bool wait, uint8_t flags) = 0;
    // Waited, flags 0xF0.
    virtual QString Exec() = 0;
    // Exec() loaded with LoadXMLRoot: the result's root element.
    virtual support::XmlNode ExecXML() = 0;
    // The job-level callable, no error checking.
    virtual INServerJobPtr ExecJob(bool wait, uint8_t flags, TNServerJobResultProc jobProc) = 0;
};

using INServerTaskPtr = std::shared_ptr<INServerTask>;

// Raises errors::Exception "GetNServerTaskIntf: Invalid ProcType!" for a
// ProcType other than 1 and 2.
INServerTaskPtr GetNServerTaskIntf(TNServer* server, int procType, const QString& name, const QString& action);
// On the global session.
INServerTaskPtr GetNServerTaskIntf(int procType, const QString& name, const QString& action);
INServerTaskPtr GetNServerTaskIntf(TNServer* server, const support::XmlNode& doc);
INServerTaskPtr GetNServerTaskIntf(const support::XmlNode& doc);

// Loads the text as a task document and runs it waited on the global session;
// returns the result text.
QString ExecTaskText(const QString& text);
// The same with the result as UTF-8 bytes (INServerJob::GetResultUtf8).
QByteArray ExecTaskUtf8(const QString& text);

} // namespace server
