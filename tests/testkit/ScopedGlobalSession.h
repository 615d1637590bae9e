// The global session (server/NServer.h SetGlobalSession), opened anonymously
// over HTTP on the server at `url`, for the lifetime of the object; the
// built-in session comes back afterwards. With `compression` the session
// asks for packed replies. Main thread only; raises what opening the
// session raises.
#pragma once

#include "server/NServer.h"
#include "support/IniFile.h"

#include <QString>

namespace testkit {

class TScopedGlobalSession {
public:
    explicit TScopedGlobalSession(const QString& url, bool compression = false)
    {
        const auto ini = support::TMemIniFile::FromText(
            QStringLiteral("[SERVER]\nServerMode=HTTP\n%1[HTTP]\nURL=%2\n")
                .arg(compression ? QStringLiteral("ServerCompression=1\n") : QString(), url));
        FSession.Init(&ini);
        FSession.OpenNoBody();
        server::SetGlobalSession(&FSession);
    }
    ~TScopedGlobalSession() { server::SetGlobalSession(nullptr); }
    TScopedGlobalSession(const TScopedGlobalSession&) = delete;
    TScopedGlobalSession& operator=(const TScopedGlobalSession&) = delete;

private:
    server::TNServer FSession;
};

} // namespace testkit
