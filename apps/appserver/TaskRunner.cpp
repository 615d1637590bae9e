/*
 * Runs a parsed task document and returns the reply text. A root other than TASK is one task:
 * RunOne dispatches it by element name, and the reply is its result element, a raw reply or the
 * failure text. A TASK root is a batch: its child tasks run in order into separately serialised
 * results until the first failure, and the rest come back empty without a completed mark.
 * ignore_exception children of the root fill the context's Ignores in both forms, and configured
 * warnings and hints are added to each successful result.
 */
#include "TaskRunner.h"

#include "AppLog.h"
#include "TaskError.h"

#include <cstring>
#include <sstream>

namespace appserver {

namespace {

struct TStringWriter : pugi::xml_writer {
    std::string Out;
    // Appends each chunk pugixml writes to one string.
    void write(const void* data, size_t size) override { Out.append(static_cast<const char*>(data), size); }
};

void AddMessages(const std::map<std::string, std::string>& table, const char* block, const char* item,
                 const std::string& taskName, const std::string& action, pugi::xml_node result)
{
    // A "NAME.action" entry wins over a plain "NAME" entry, and an empty text adds nothing. For
    // example, CLIENTUPDATE with action "x" uses a "CLIENTUPDATE" entry only when "CLIENTUPDATE.x"
    // is absent.
    auto it = table.find(taskName + "." + action);
    if (it == table.end())
        it = table.find(taskName);
    if (it == table.end() || it->second.empty())
        return;
    result.append_child(block).append_child(item).text().set(it->second.c_str());
}

// Runs one task into `result`; throws the task's failure.
void RunOne(const pugi::xml_node& task, pugi::xml_node result, TTaskContext& ctx)
{
    std::string name = task.name();
    std::string action = task.attribute("action").value();
    // Every task other than SESSIONPROVIDER and PUBLIC needs a live session before dispatch.
    if (NeedsSession(name) && !ctx.Session)
        throw NoSessionError();
    if (name == "SESSIONPROVIDER")
        RunSessionProvider(task, result, ctx);
    else if (name == "CLIENTUPDATE")
        RunClientUpdate(task, result, ctx);
    else if (name == "PUBLIC")
        RunPublic(task, result, ctx);
    else if (name == "DATASETFETCH")
        RunDataSetFetch(task, result, ctx);
    else
        throw TTaskError(codes::UnknownTask, "Задача не поддерживается сервером приложений: " + Utf8Prefix(name, 64),
                         {}, Utf8Prefix(name, 64));
    // Reached only when the task did not throw, so a failed task gets no warnings or hints.
    AddMessages(ctx.Config.Warnings, "WARNINGS", "WARNING", name, action, result);
    AddMessages(ctx.Config.Hints, "HINTS", "HINT", name, action, result);
}

std::string FailureText(const std::exception_ptr& failure, bool forBatch)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TTaskError& e) {
        return forBatch ? ErrorDocument(e) : ErrorText(e);
    } catch (const TZuvError& e) {
        if (!forBatch)
            return ZuvText(e);
        // Inside a batch, a ZUV failure is wrapped as an ERROR document whose code is the ZUV
        // number and whose message is the ZUV text.
        return ErrorDocument(TTaskError(e.Number, ZuvText(e)));
    } catch (const std::exception& e) {
        // Any other exception is only logged; the client sees the generic internal error.
        Log(std::string("task failed: ") + e.what());
        TTaskError internal(codes::Internal, "Внутренняя ошибка сервера приложений.");
        return forBatch ? ErrorDocument(internal) : ErrorText(internal);
    }
}

} // namespace

bool TTaskContext::IsIgnored(int code, const std::string& param) const
{
    std::string id = std::to_string(code);
    // The code is compared as decimal text against each stored id, and an entry without a param
    // lets that code pass for any param.
    for (const auto& [i, p] : Ignores)
        if (i == id && (!p || *p == param))
            return true;
    return false;
}

bool NeedsSession(const std::string& taskName) { return taskName != "SESSIONPROVIDER" && taskName != "PUBLIC"; }

std::string NodeText(const pugi::xml_node& node)
{
    TStringWriter w;
    node.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(w.Out);
}

std::string RunTaskDocument(const pugi::xml_node& root, TTaskContext& ctx)
{
    for (auto c : root.children("ignore_exception")) {
        auto p = c.attribute("param");
        ctx.Ignores.emplace_back(c.attribute("id").value(), p ? std::optional<std::string>(p.value()) : std::nullopt);
    }
    if (std::strcmp(root.name(), "TASK") != 0) {
        pugi::xml_document doc;
        auto result = doc.append_child(root.name());
        std::string key = std::string(root.name()) + "." + root.attribute("action").value();
        // A raw reply bypasses the result element where AddMessages writes. It is allowed only
        // when no warning or hint is configured for this task, either by "NAME.action" or by
        // "NAME".
        ctx.AllowRawReply = !ctx.Config.Warnings.count(key) && !ctx.Config.Hints.count(key)
            && !ctx.Config.Warnings.count(root.name()) && !ctx.Config.Hints.count(root.name());
        try {
            RunOne(root, result, ctx);
        } catch (...) {
            return FailureText(std::current_exception(), false);
        }
        // A task that filled RawReply sends it in place of the result element.
        if (!ctx.RawReply.empty())
            return std::move(ctx.RawReply);
        return NodeText(result);
    }

    // Each result is serialised once, straight into the reply, so the reply
    // is measured as it grows and the batch as a whole is never serialised.
    std::string reply = "<TASK>";
    bool failed = false;
    size_t replyBytes = 0;
    // Raw replies are never used inside a batch.
    ctx.AllowRawReply = false;
    for (auto sub : root.children()) {
        if (sub.type() != pugi::node_element || std::strcmp(sub.name(), "ignore_exception") == 0)
            continue;
        pugi::xml_document resultDoc;
        auto result = resultDoc.append_child(sub.name());
        if (!failed) { // once failed, not run: no completed mark, the client sends it again
            try {
                // Many file parts or comparisons in one batch would build a
                // reply without bound; the rest is refused and can be sent
                // again.
                if (replyBytes > ctx.Config.MaxBatchReplyBytes)
                    throw TTaskError(codes::BadRequest,
                                     "Ответ на пакет задач слишком велик: оставшиеся задачи нужно отправить отдельно.");
                RunOne(sub, result, ctx);
                // Prepended so the completed mark is the first attribute of the result.
                result.prepend_attribute("completed") = "true";
            } catch (...) {
                std::string errorDoc = FailureText(std::current_exception(), true);
                // The result element is recreated so that partial output of the failed task is
                // dropped. Only completed="false" and the error text remain.
                resultDoc.remove_child(result);
                result = resultDoc.append_child(sub.name());
                result.append_attribute("completed") = "false";
                result.append_child("errStr").append_child(pugi::node_cdata).set_value(errorDoc.c_str());
                failed = true;
            }
        }
        const std::string text = NodeText(result);
        replyBytes += text.size();
        reply += text;
    }
    // Zero bytes means no element child was written, for example a TASK holding only
    // ignore_exception entries.
    if (replyBytes == 0)
        return "<TASK/>"; // as an empty element prints
    return reply + "</TASK>";
}

} // namespace appserver
