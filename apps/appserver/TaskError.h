// TaskError: failures of a task as the server reports them.
//
// TTaskError becomes an "error:" document (code, MESSAGE, ALTERMSG, PARAMS and,
// for an error the client may ask to let pass, IGNORE_PARAMS); TZuvError
// becomes the product's plain "ZUV-" text. Both are thrown by value from the
// task code and turned into reply text by the dispatcher; the texts never
// carry secrets (session ids, digests).
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace appserver {

// Error codes of this server.
namespace codes {
inline constexpr int Session = 8; // no live session: the client ends its work
inline constexpr int Cancelled = 9; // job cancelled on request
inline constexpr int TrustCode = 10; // TRUST_CODE missing or wrong
inline constexpr int BadRequest = 20; // malformed task document or request
inline constexpr int UnknownTask = 21; // task name or action not served
inline constexpr int Login = 30; // wrong user name or password
inline constexpr int AccountChoice = 31; // token unknown, expired or account not offered
inline constexpr int SessionExists = 32; // single-session policy refuses a second login
inline constexpr int TooManySessions = 33;
inline constexpr int Certificate = 34; // a certificate login refused
inline constexpr int FileRefused = 40; // a file name outside the release or not in it
inline constexpr int UnknownResource = 41; // ignorable: a resource the release does not describe
inline constexpr int Internal = 100;
} // namespace codes

struct TTaskError : std::runtime_error {
    int Code;
    std::string Message, AlterMsg, Params;
    bool Ignorable = false;
    std::vector<std::pair<std::string, std::string>> IgnoreParams; // (CODE, PARAM)

    TTaskError(int code, std::string message, std::string alterMsg = {}, std::string params = {})
        : std::runtime_error(message), Code(code), Message(std::move(message)), AlterMsg(std::move(alterMsg)),
          Params(std::move(params))
    {}
};

struct TZuvError : std::runtime_error {
    int Number;
    explicit TZuvError(int number, const std::string& text) : std::runtime_error(text), Number(number) {}
};

// The failure of a task or request that needs a live session and has none.
TTaskError NoSessionError();

// The ERROR document text without the "error:" prefix.
std::string ErrorDocument(const TTaskError& e);
// "error:" + ErrorDocument.
std::string ErrorText(const TTaskError& e);
// "ZUV-" + four digits + ": " + text.
std::string ZuvText(const TZuvError& e);

// At most maxBytes bytes of request text for a reply, cut before a UTF-8
// sequence rather than inside one, so the reply stays well-formed UTF-8.
std::string Utf8Prefix(const std::string& text, size_t maxBytes);

} // namespace appserver
