/*
 * Forwards every server::IStatusForm call to the owned TStatusForm, and the factory makes a new
 * adapter per request. The form is created without a parent, so it is a top-level window that
 * lives exactly as long as its adapter.
 */
#include "ui/StatusFormAdapter.h"

#include <QPushButton>

namespace ui {

TStatusFormAdapter::TStatusFormAdapter(int32_t flags) : FForm(std::make_unique<TStatusForm>())
{
    // StatusFlagCancel shows "Отмена" and StatusFlagHide shows "Скрыть"; with flags 0 both buttons
    // are hidden.
    FForm->CancelButton()->setVisible((flags & server::StatusFlagCancel) != 0);
    FForm->BackgroundButton()->setVisible((flags & server::StatusFlagHide) != 0);
}

// The form's destructor releases the windows a soft-modal state still holds.
TStatusFormAdapter::~TStatusFormAdapter() { FForm->Close(); }

QString TStatusFormAdapter::GetCaption() { return FForm->Caption(); }
void TStatusFormAdapter::SetCaption(const QString& value) { FForm->SetCaption(value); }
QString TStatusFormAdapter::GetInfo() { return FForm->Info(); }
void TStatusFormAdapter::SetInfo(const QString& value) { FForm->SetInfo(value); }
bool TStatusFormAdapter::GetProgressMode() { return FForm->ProgressMode(); }
void TStatusFormAdapter::SetProgressMode(bool value) { FForm->SetProgressMode(value); }
int32_t TStatusFormAdapter::GetProgressMax() { return FForm->ProgressMax(); }
void TStatusFormAdapter::SetProgressMax(int32_t value) { FForm->SetProgressMax(value); }
int32_t TStatusFormAdapter::GetProgressPosition() { return FForm->ProgressPosition(); }
void TStatusFormAdapter::SetProgressPosition(int32_t value) { FForm->SetProgressPosition(value); }
int32_t TStatusFormAdapter::ShowModal() { return FForm->ShowModal(); }
void TStatusFormAdapter::Show() { FForm->show(); }
void TStatusFormAdapter::Hide() { FForm->hide(); }
void TStatusFormAdapter::Close() { FForm->Close(); }
void TStatusFormAdapter::setModal() { FForm->SetSoftModal(); }

void TStatusFormAdapter::unsetModal()
{
    // Releasing the blocked windows first makes the following Close hide the form, or end a
    // running ShowModal, rather than only record 8.
    FForm->UnsetSoftModal();
    FForm->Close();
}

server::IStatusFormPtr TStatusFormFactory::Create(int32_t flags) { return std::make_shared<TStatusFormAdapter>(flags); }

} // namespace ui
