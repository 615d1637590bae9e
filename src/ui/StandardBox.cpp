/*
 * Builds and runs a modal QMessageBox from a caption, a plain-text message, an icon and a list of
 * modal results, one button per result, and returns the result of the button pressed.
 * StandardButtonText gives each button its caption, RoleOf its role and IconOf the box icon.
 */
#include "ui/StandardBox.h"

#include "ui/ModalResult.h"
#include "ui/NormalizeLineBreaks.h"

#include <QMessageBox>
#include <QPushButton>

namespace ui {

// Any result not listed here gets no caption.
QString StandardButtonText(int result)
{
    switch (result) {
    case mrOk:
        return QStringLiteral("ОК");
    case mrCancel:
        return QStringLiteral("Отмена");
    case mrAbort:
        return QStringLiteral("Прервать");
    case mrRetry:
        return QStringLiteral("Повторить");
    case mrIgnore:
        return QStringLiteral("Пропустить");
    case mrYes:
        return QStringLiteral("Да");
    case mrNo:
        return QStringLiteral("Нет");
    case mrClose:
        return QStringLiteral("Закрыть");
    case mrAll:
        return QStringLiteral("Все");
    case mrNoToAll:
        return QStringLiteral("Нет для всех");
    case mrYesToAll:
        return QStringLiteral("Да для всех");
    default:
        return {};
    }
}

namespace {

// Yes-like results accept and no- or cancel-like results reject; every other result, such as retry
// or ignore, becomes an action button.
QMessageBox::ButtonRole RoleOf(int result)
{
    switch (result) {
    case mrOk:
    case mrYes:
    case mrYesToAll:
    case mrAll:
        return QMessageBox::AcceptRole;
    case mrNo:
    case mrNoToAll:
        return QMessageBox::RejectRole;
    case mrCancel:
    case mrAbort:
    case mrClose:
        return QMessageBox::RejectRole;
    default:
        return QMessageBox::ActionRole;
    }
}

// TBoxIcon::None and any unlisted value give a box without an icon.
QMessageBox::Icon IconOf(TBoxIcon icon)
{
    switch (icon) {
    case TBoxIcon::Warning:
        return QMessageBox::Warning;
    case TBoxIcon::Error:
        return QMessageBox::Critical;
    case TBoxIcon::Information:
        return QMessageBox::Information;
    case TBoxIcon::Question:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

int ShowStandardBox(const QString& caption, const QString& text, TBoxIcon icon, const QList<int>& results,
                    int defaultResult, int escapeResult)
{
    QMessageBox box;
    box.setWindowTitle(caption);
    box.setIcon(IconOf(icon));
    // Plain text keeps characters such as < and & in the message from being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(DisplayText(text));
    // Pairs each added button with its result, so the pressed button can be mapped back after
    // exec.
    QList<QPair<QAbstractButton*, int>> buttons;
    for (int result : results) {
        QPushButton* button = box.addButton(StandardButtonText(result), RoleOf(result));
        buttons.append({button, result});
        // A result listed twice makes two buttons; the later one becomes the default or escape
        // button.
        if (result == defaultResult)
            box.setDefaultButton(button);
        if (result == escapeResult)
            box.setEscapeButton(button);
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [button, result] : buttons) {
        if (button == clicked)
            return result;
    }
    // When the clicked button is none of the added ones, or there is none, the escape result
    // stands for the answer.
    return escapeResult;
}

} // namespace ui
