// SESSIONPROVIDER tasks: session check, password login (with account choice
// through a TOKEN for users with several accounts), token login, certificate
// login, authorisation-code login, logout; PUBLIC: certificate check.
#include "AppLog.h"
#include "AsciiCase.h"
#include "Decimal.h"
#include "CertificateCheck.h"
#include "TaskError.h"
#include "TaskRunner.h"

#include <openssl/crypto.h>

#include <cstdint>
#include <cstring>
#include <ctime>

namespace appserver {

namespace {

// "ver3:" + upper-case hex MD5 of the empty password.
const char* const kEmptyPasswordDigest = "ver3:D41D8CD98F00B204E9800998ECF8427E";

// Only the part after the five-character prefix is upper-cased. So "ver3:abc…" matches a stored
// "ver3:ABC…", while a prefix sent as "VER3:" does not match.
bool SameDigest(std::string given, const std::string& expected)
{
    // The "ver3:" prefix as given, the hex digits in upper case.
    if (given.size() > 5)
        given = given.substr(0, 5) + AsciiUpper(given.substr(5));
    // Lengths are compared first; CRYPTO_memcmp then compares the whole length without stopping at
    // the first differing byte.
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

int64_t ParseBudget(const char* text)
{
    // A missing or empty BUDGET_ID means budget 0.
    if (!*text)
        return 0;
    int64_t v = 0;
    // Text that ParseDecimal rejects in the full int64 range fails the task with BadRequest,
    // naming BUDGET_ID in PARAMS.
    if (!ParseDecimal(text, INT64_MIN, INT64_MAX, v))
        throw TTaskError(codes::BadRequest, "Неверный идентификатор бюджета.", {}, "BUDGET_ID");
    return v;
}

int BudgetYear(const char* curdate)
{
    int64_t year = 0;
    // The first four characters of CURDATE are the year when they parse within 1900–9999. A
    // shorter, non-numeric or out-of-range prefix falls back to the current local year.
    if (std::strlen(curdate) >= 4 && ParseDecimal(std::string(curdate, 4).c_str(), 1900, 9999, year))
        return static_cast<int>(year);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm.tm_year + 1900;
}

void WriteSession(pugi::xml_node result, const TSession& s, const TTaskContext& ctx, const char* curdate)
{
    result.append_attribute("SESSION_ID") = std::to_string(s.Id).c_str();
    result.append_attribute("USER_NAME") = s.UserName.c_str();
    // IS_LOCAL is written as "0" for every session opened here.
    result.append_attribute("IS_LOCAL") = "0";
    result.append_attribute("BUDGET_YEAR") = BudgetYear(curdate);
    result.append_attribute("BUDGET_CAPTION") = ctx.Config.BudgetCaption.c_str();
    // The log names the session by its Serial; the id the client presents is not written.
    Log("session #" + std::to_string(s.Serial) + " opened for " + s.UserName
        + (s.UserId.empty() ? std::string() : " account " + s.UserId));
}

void CheckSingleSession(const std::string& user, TTaskContext& ctx)
{
    // Nothing is done unless three things hold: the single-session policy is on, the user is
    // named, and HasUser (which sweeps expired sessions first) finds a live session.
    if (!ctx.Config.SingleSession || user == "nobody" || !ctx.Sessions.HasUser(user))
        return;
    if (!ctx.Config.CanOverwriteSession)
        throw TTaskError(codes::SessionExists, "Для пользователя уже существует открытая сессия.");
    // With overwriting allowed, every existing session of the user is closed before the new one
    // opens.
    ctx.Sessions.CloseUser(user);
}

// Opens the session of a known user (or nobody), or answers with a TOKEN and
// the accounts when the user has several.
void LoginUser(const TUserEntry* user, const pugi::xml_node& task, pugi::xml_node result, TTaskContext& ctx);

void Authenticate(const pugi::xml_node& task, pugi::xml_node result, TTaskContext& ctx)
{
    std::string login = task.attribute("LOGIN").value();
    std::string password = task.attribute("PASSWORD").value();
    const TUserEntry* user = ctx.Config.FindUser(login);
    bool ok = false;
    // A login missing from the configuration can only be nobody. That needs AllowNobody, exactly
    // those six letters in any case, and the digest of the empty password.
    if (user)
        ok = SameDigest(password, user->Digest);
    else if (ctx.Config.AllowNobody && login.size() == 6 && AsciiLower(login) == "nobody")
        ok = SameDigest(password, kEmptyPasswordDigest);
    // An unknown user and a wrong password fail alike, with the same message.
    if (!ok) {
        Log("login refused for " + login.substr(0, 64));
        throw TTaskError(codes::Login, "Неверное имя пользователя или пароль.");
    }
    // The password is verified before NEW_PASSWORD is refused, so a wrong password still reports a
    // login failure.
    if (task.attribute("NEW_PASSWORD"))
        throw TTaskError(codes::Login, "Смена пароля на этом сервере приложений не выполняется.");
    LoginUser(user, task, result, ctx);
}

// A certificate login: the certificate checked against the client CA, the key
// phrase's signature verified, the user found by the certificate's serial.
void CertificateLogin(const pugi::xml_node& task, pugi::xml_node result, TTaskContext& ctx)
{
    const std::string blob = task.attribute("CERTIFICATE").value();
    // The certificate and the signed key phrase are checked before any user lookup.
    TCertificateInfo info = CheckCertificate(blob, ctx.Config.ClientCA);
    CheckSignedPhrase(blob, task.attribute("KEYPHRASE").value(), task.attribute("SIGNEDPHRASE").value());
    auto it = ctx.Config.CertificateUsers.find(info.SerialHex);
    const TUserEntry* user = it == ctx.Config.CertificateUsers.end() ? nullptr : ctx.Config.FindUser(it->second);
    // The login needs both a configured user mapped to the certificate's serial and a CERTSN that,
    // once normalised, equals that serial.
    if (!user || info.SerialHex != NormalSerial(task.attribute("CERTSN").value())) {
        Log("certificate login refused for serial " + info.SerialHex.substr(0, 64));
        throw TTaskError(codes::Login, "Сертификат не сопоставлен пользователю.");
    }
    LoginUser(user, task, result, ctx);
}

void AuthCodeLogin(const pugi::xml_node& task, pugi::xml_node result, TTaskContext& ctx)
{
    // The code must match an [auth_codes] key exactly, and the user it maps to must be configured.
    auto it = ctx.Config.AuthCodes.find(task.attribute("AUTH_CODE").value());
    const TUserEntry* user = it == ctx.Config.AuthCodes.end() ? nullptr : ctx.Config.FindUser(it->second);
    if (!user) {
        Log("authorisation code refused");
        throw TTaskError(codes::Login, "Код авторизации недействителен.");
    }
    LoginUser(user, task, result, ctx);
}

void LoginUser(const TUserEntry* user, const pugi::xml_node& task, pugi::xml_node result, TTaskContext& ctx)
{
    // BUDGET_ID is parsed before anything else, so a bad value fails even a login that would only
    // hand out a token.
    int64_t budget = ParseBudget(task.attribute("BUDGET_ID").value());
    const char* curdate = task.attribute("CURDATE").value();
    std::string name = user ? user->Name : "nobody";
    // With two or more accounts no session opens yet. The reply carries a token and the accounts
    // to choose from, and the client finishes with the "login" action.
    if (user && user->Accounts.size() > 1) {
        result.append_attribute("TOKEN") = ctx.Sessions.IssueToken(name).c_str();
        for (const auto& a : user->Accounts) {
            auto acc = result.append_child("ACCOUNT");
            acc.append_attribute("USER_ID") = a.Id.c_str();
            acc.append_attribute("CAPTION") = a.Caption.c_str();
        }
        return;
    }
    CheckSingleSession(name, ctx);
    // A single account's Id goes into the session; nobody and users without accounts get an empty
    // user id.
    std::string userId = user && user->Accounts.size() == 1 ? user->Accounts[0].Id : std::string();
    WriteSession(result, ctx.Sessions.Open(name, userId, budget), ctx, curdate);
}

void TokenLogin(const pugi::xml_node& task, pugi::xml_node result, TTaskContext& ctx)
{
    // The token is redeemed, and so used up, before the chosen account is checked; a wrong USER_ID
    // therefore means logging in again.
    auto user = ctx.Sessions.RedeemToken(task.attribute("TOKEN").value());
    std::string userId = task.attribute("USER_ID").value();
    const TUserEntry* entry = user ? ctx.Config.FindUser(*user) : nullptr;
    bool offered = false;
    // USER_ID must be one of the accounts of the user the token was issued to. An unknown or
    // expired token leaves entry null and fails the same way.
    if (entry)
        for (const auto& a : entry->Accounts)
            offered = offered || a.Id == userId;
    if (!offered)
        throw TTaskError(codes::AccountChoice, "Выбор учётной записи недействителен. Войдите в систему заново.");
    CheckSingleSession(entry->Name, ctx);
    WriteSession(result, ctx.Sessions.Open(entry->Name, userId, ParseBudget(task.attribute("BUDGET_ID").value())), ctx,
                 task.attribute("CURDATE").value());
}

} // namespace

void RunPublic(const pugi::xml_node& task, pugi::xml_node, TTaskContext& ctx)
{
    std::string action = task.attribute("action").value();
    if (action != "verify_cert")
        throw TTaskError(codes::UnknownTask, "Действие не поддерживается: PUBLIC." + Utf8Prefix(action, 64), {},
                         "PUBLIC." + Utf8Prefix(action, 64));
    // verify_cert writes nothing into the result; it only runs CheckCertificate against the client
    // CA.
    CheckCertificate(task.attribute("cert").value(), ctx.Config.ClientCA);
}

void RunSessionProvider(const pugi::xml_node& task, pugi::xml_node result, TTaskContext& ctx)
{
    std::string action = task.attribute("action").value();
    if (action == "check_sessions_count") {
        std::string login = task.attribute("LOGIN").value();
        // An existing session is reported only under the single-session policy and only for a
        // named user other than nobody.
        bool exists = ctx.Config.SingleSession && !login.empty() && AsciiLower(login) != "nobody"
            && ctx.Sessions.HasUser(login);
        result.append_attribute("session_already_exists") = exists ? "1" : "0";
        result.append_attribute("can_overwrite_session") = ctx.Config.CanOverwriteSession ? "1" : "0";
    } else if (action == "authentication") {
        Authenticate(task, result, ctx);
    } else if (action == "login") {
        TokenLogin(task, result, ctx);
    } else if (action == "crtlogin") {
        CertificateLogin(task, result, ctx);
    } else if (action == "authCodeLogin") {
        AuthCodeLogin(task, result, ctx);
    } else if (action == "logout") {
        // Only the session that asks can be closed; an already closed one is fine.
        std::string id = task.attribute("SESSION_ID").value();
        // SESSION_ID must equal the decimal form of the session id the request came with. Close's
        // result is ignored, so logging out of an already ended session succeeds.
        if (id != std::to_string(ctx.WireSessionId))
            throw TTaskError(codes::BadRequest, "Можно завершить только собственную сессию.");
        if (ctx.Session)
            Log("session #" + std::to_string(ctx.Session->Serial) + " closed");
        ctx.Sessions.Close(ctx.WireSessionId);
    } else {
        throw TTaskError(codes::UnknownTask, "Действие не поддерживается: SESSIONPROVIDER." + Utf8Prefix(action, 64),
                         {}, "SESSIONPROVIDER." + Utf8Prefix(action, 64));
    }
}

} // namespace appserver
