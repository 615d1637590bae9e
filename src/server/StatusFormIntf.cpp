/*
 * Supplies the headless default behind the status-form hook: a factory whose forms only store the
 * values they are given and write the caption to the boot log. CreateStatusForm asks whichever
 * factory the hook currently holds, so an installed window factory takes over without changes
 * here.
 */
#include "server/StatusFormIntf.h"

#include "support/BootLog.h"

namespace server {

namespace {

// The status form of a run without windows: keeps its values, logs what a
// user would have seen, and never blocks.
class TBootLogStatusForm final : public IStatusForm {
public:
    QString GetCaption() override { return FCaption; }
    void SetCaption(const QString& value) override { FCaption = value; }
    QString GetInfo() override { return FInfo; }
    void SetInfo(const QString& value) override { FInfo = value; }
    bool GetProgressMode() override { return FProgressMode; }
    void SetProgressMode(bool value) override { FProgressMode = value; }
    int32_t GetProgressMax() override { return FMax; }
    void SetProgressMax(int32_t value) override { FMax = value; }
    int32_t GetProgressPosition() override { return FPosition; }
    void SetProgressPosition(int32_t value) override { FPosition = value; }
    // Logs the caption and returns StatusHideResult at once, so a caller waiting on the modal
    // result lets the job go on in the background.
    int32_t ShowModal() override
    {
        support::WriteBootLog(QStringLiteral("Status: ") + FCaption);
        return StatusHideResult;
    }
    void Show() override { support::WriteBootLog(QStringLiteral("Status: ") + FCaption); }
    void Hide() override {}
    void Close() override {}
    void setModal() override {}
    void unsetModal() override {}

private:
    QString FCaption = QStringLiteral("Выполнение...");
    QString FInfo;
    bool FProgressMode = true;
    int32_t FMax = 100;
    int32_t FPosition = 0;
};

class TBootLogStatusFormFactory final : public IStatusFormFactory {
public:
    // The flags are ignored because this form has no buttons.
    IStatusFormPtr Create(int32_t) override { return std::make_shared<TBootLogStatusForm>(); }
};

TBootLogStatusFormFactory DefaultFactory;

} // namespace

platform::THook<IStatusFormFactory>& StatusFormFactoryHook()
{
    // Built on first use, holding the file's default factory until another is installed.
    static platform::THook<IStatusFormFactory> hook(DefaultFactory);
    return hook;
}

IStatusFormPtr CreateStatusForm(int32_t flags) { return StatusFormFactory().Create(flags); }

} // namespace server
