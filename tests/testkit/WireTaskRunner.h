// Runs task documents on an application server over the client's own HTTP
// transport (TfxHTTPConnection) after an anonymous login, the way a task
// reaches the server: TRUST_CODE (MD5 of name and action) and
// compress_result are added to the root. Run returns the result text; an
// "error:" or "exception:" reply raises errors::Exception with the text.
// Lets the engines talk to a real server in tests that do not need the
// session layer. Test thread only.
#pragma once

#include <QString>

#include <memory>

namespace server {
class TfxHTTPConnection;
}
namespace support {
class TMemIniFile;
}

namespace testkit {

class TWireTaskRunner {
public:
    // url: the server's address ("http://127.0.0.1:<port>/").
    explicit TWireTaskRunner(const QString& url);
    ~TWireTaskRunner();

    QString Run(const QString& taskText);
    int Runs() const { return FRuns; }

private:
    std::unique_ptr<support::TMemIniFile> FIni;
    std::unique_ptr<server::TfxHTTPConnection> FConnection;
    int FRuns = 0;
};

} // namespace testkit
