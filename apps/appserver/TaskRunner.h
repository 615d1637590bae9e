// TaskRunner: runs one task document and produces its result text.
//
// A document whose root is TASK is a batch: its element children (except
// ignore_exception) run in order, each giving one result element with
// completed="true", or completed="false" and an errStr child holding the
// error document; the batch stops at the first failure (a batch whose
// results outgrow max_batch_reply_bytes fails at the next sub-task). Any other root is one
// task, answered with its result document, an "error:" document or a "ZUV-"
// text. ignore_exception children of the root let the named ignorable errors
// pass; configured WARNINGS and HINTS blocks are added to the results.
// Runs on a request thread or a job worker; shares only thread-safe stores.
#pragma once

#include "JobProgress.h"
#include "Publication.h"
#include "ServerConfig.h"
#include "SessionStore.h"

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace appserver {

struct TTaskContext {
    const ServerConfig& Config;
    TSessionStore& Sessions;
    const TPublication& Publication;
    int64_t WireSessionId = 0;
    std::optional<TSession> Session;
    TJobProgress* Progress = nullptr;
    std::vector<std::pair<std::string, std::optional<std::string>>> Ignores; // (id, param)
    bool PackReply = true; // false: the reply would not shrink (file parts of packed data)
    // A lone task may answer with text it built itself (file parts: no copy
    // of the base64 text through the DOM); set only when no blocks are added.
    bool AllowRawReply = false;
    std::string RawReply{};

    bool IsIgnored(int code, const std::string& param) const;
};

// Names of the tasks that run without a session.
bool NeedsSession(const std::string& taskName);

// Runs the document (already parsed, trust code checked) and returns the reply
// text. Never throws for task failures: they become error texts.
std::string RunTaskDocument(const pugi::xml_node& root, TTaskContext& ctx);

// Serialises a node as compact UTF-8 XML without a declaration.
std::string NodeText(const pugi::xml_node& node);

// Task handlers: fill `result` (an element named like the task) or throw
// TTaskError / TZuvError.
void RunSessionProvider(const pugi::xml_node& task, pugi::xml_node result, TTaskContext& ctx);
void RunClientUpdate(const pugi::xml_node& task, pugi::xml_node result, TTaskContext& ctx);
void RunPublic(const pugi::xml_node& task, pugi::xml_node result, TTaskContext& ctx);
void RunDataSetFetch(const pugi::xml_node& task, pugi::xml_node result, TTaskContext& ctx);

} // namespace appserver
