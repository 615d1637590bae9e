// Fuzzes the recognition of error texts in a job's result ("error:",
// "exception:" and "ZUV-" texts with their error document) and the batch
// result check: the result of a TASK of three sub-tasks is matched against
// them, and the ignore requests of an error are written into the task. Any
// text ends in an error, in no error, or in the documented errors::Exception
// kinds.
#include "errors/ENError.h"
#include "server/NServerErrorIntf.h"
#include "server/NServerJob.h"
#include "server/NServerResults.h"
#include "support/NXmlUtils.h"

#include <cstdint>
#include <cstdlib>

namespace {

// A job that only carries a task document and a result text.
class TFixedJob final : public server::INServerJob {
public:
    explicit TFixedJob(support::XmlNode doc, QString result) : FDoc(std::move(doc)), FResult(std::move(result)) {}
    server::TNServer* GetServer() override { return nullptr; }
    support::XmlNode GetTaskDoc() override { return FDoc; }
    void SetTaskDoc(const support::XmlNode& doc) override { FDoc = doc; }
    bool IsRunning() override { return false; }
    QString GetResultData() override { return FResult; }
    QByteArray GetResultUtf8() override { return FResult.toUtf8(); }
    void SetResultData(const QString& value) override { FResult = value; }
    server::TNServerJobStatusProc GetStatusProc() override { return {}; }
    void SetStatusProc(server::TNServerJobStatusProc) override {}
    server::INServerErrorList& GetErrorList() override { return FErrors; }
    void Execute(bool, server::TNServerJobResultProc) override {}
    void Wait() override {}
    void Cancel() override {}
    int32_t GetJobID() override { return -1; }

private:
    support::XmlNode FDoc;
    QString FResult;
    server::INServerErrorList FErrors;
};

void Use(const server::INServerErrorPtr& error, const server::INServerJobPtr& job)
{
    const errors::ENError e = error->CreateException();
    (void)e.Msg();
    (void)error->GetResponseData();
    for (int k = 0; k < error->GetIgnoreParamCount(); ++k)
        (void)error->GetIgnoreParamValue(k);
    error->ApplyIgnore(job, false);
    error->ApplyIgnore(job, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const support::XmlNode task = support::LoadXMLRoot(QStringLiteral(
        "<TASK><CLIENTUPDATE action=\"compare_files\"/><ignore_exception id=\"1\"/><SESSIONPROVIDER action=\"login\"/>"
        "<CLIENTUPDATE action=\"get_file\"/></TASK>"));
    auto job = std::make_shared<TFixedJob>(task, text);
    try {
        if (server::INServerErrorPtr error = server::TryParseServerError(text))
            Use(error, job);
    } catch (const errors::Exception&) {}
    try {
        if (server::INServerErrorPtr error = server::CheckJobResult(job)) {
            Use(error, job);
            // The result left behind is the result document's text.
            if (!job->GetResultData().isEmpty())
                (void)support::LoadXMLRoot(job->GetResultData());
        }
    } catch (const errors::Exception&) {}
    try {
        const server::TStrippedResult stripped = server::StripWarningsAndHints(text);
        (void)stripped.Document.Xml();
    } catch (const errors::Exception&) {}
    return 0;
}
