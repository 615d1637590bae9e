// TStatusFormAdapter: server::IStatusForm over a TStatusForm it owns, and
// TStatusFormFactory, which InstallWindows installs so that
// server::CreateStatusForm gives one. Flags: bit 0 shows "Отмена", bit 1
// "Скрыть"; a button whose bit is clear is hidden.
//
// Releasing the last reference closes the form (releasing any windows its
// soft-modal state still blocks) and frees it. Main (GUI) thread only.
#pragma once

#include "server/StatusFormIntf.h"
#include "ui/StatusForm.h"

#include <memory>

namespace ui {

class TStatusFormAdapter final : public server::IStatusForm {
public:
    explicit TStatusFormAdapter(int32_t flags);
    ~TStatusFormAdapter() override;

    QString GetCaption() override;
    void SetCaption(const QString& value) override;
    QString GetInfo() override;
    void SetInfo(const QString& value) override;
    bool GetProgressMode() override;
    void SetProgressMode(bool value) override;
    int32_t GetProgressMax() override;
    void SetProgressMax(int32_t value) override;
    int32_t GetProgressPosition() override;
    void SetProgressPosition(int32_t value) override;
    int32_t ShowModal() override;
    void Show() override;
    void Hide() override;
    void Close() override;
    void setModal() override;
    void unsetModal() override;

    TStatusForm* Form() const { return FForm.get(); }

private:
    std::unique_ptr<TStatusForm> FForm;
};

class TStatusFormFactory final : public server::IStatusFormFactory {
public:
    server::IStatusFormPtr Create(int32_t flags) override;
};

} // namespace ui
