/*
 * Wraps the client's HTTP transport for tests. The constructor builds an in-memory INI that
 * selects HTTP mode with the given URL and gives it to the connection. It then runs an
 * authentication task and stores the returned session ID in the connection. Every Run first passes
 * the task text through WithTaskAttributes.
 */
#include "testkit/WireTaskRunner.h"

#include "platform/Exception.h"
#include "server/HttpConnection.h"
#include "support/IniFile.h"
#include "support/Md5.h"
#include "support/XmlRawText.h"

#include <pugixml.hpp>

#include <sstream>

namespace testkit {

namespace {

QString WithTaskAttributes(const QString& text)
{
    pugi::xml_document doc;
    const QByteArray utf8 = text.toUtf8();
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size())))
        throw errors::Exception(QStringLiteral("not a task document: ") + text.left(200));
    pugi::xml_node root = doc.document_element();
    // Lower-case hex MD5 of the root name followed by its action value; the login task hashes
    // "SESSIONPROVIDERauthentication".
    const QByteArray trust = support::Md5Hex(QByteArray(root.name()) + root.attribute("action").value()).toLower();
    root.append_attribute("TRUST_CODE") = trust.constData();
    root.append_attribute("compress_result") = "0";
    std::ostringstream out;
    // format_raw prints only the root element, with no indentation, line breaks or XML
    // declaration.
    root.print(out, "", pugi::format_raw);
    return QString::fromStdString(out.str());
}

} // namespace

// FIni is declared before FConnection, so it exists before the connection receives its raw
// pointer, and it outlives the connection on destruction.
TWireTaskRunner::TWireTaskRunner(const QString& url)
    : FIni(std::make_unique<support::TMemIniFile>(
        support::TMemIniFile::FromText("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=" + url + "\n"))),
      FConnection(std::make_unique<server::TfxHTTPConnection>(FIni.get()))
{
    const QString reply = Run(QStringLiteral("<SESSIONPROVIDER action=\"authentication\" LOGIN=\"nobody\" "
                                             "PASSWORD=\"ver3:D41D8CD98F00B204E9800998ECF8427E\" BUDGET_ID=\"0\" "
                                             "CURDATE=\"2026-03-04\"/>"));
    // Takes the text between SESSION_ID=" and the next quote. If the reply lacks it or it is not a
    // number, toLongLong yields 0.
    FConnection->SetSessionID(support::ExtractVal(reply, "SESSION_ID=\"", "\"").toLongLong());
}

TWireTaskRunner::~TWireTaskRunner() = default;

QString TWireTaskRunner::Run(const QString& taskText)
{
    // Counted before sending, so failed runs and the login task in the constructor are included.
    ++FRuns;
    const QString reply = FConnection->ProcessJob(WithTaskAttributes(taskText), true);
    if (reply.startsWith(QStringLiteral("error:")) || reply.startsWith(QStringLiteral("exception:")))
        throw errors::Exception(reply);
    return reply;
}

} // namespace testkit
