/*
 * Maps the box icon kinds to the current style's standard message icons, and any kind but None to
 * a beep.
 */
#include "ui/SystemIcon.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QWidget>

namespace ui {

QPixmap SystemIconPixmap(TBoxIcon icon, int size, const QWidget* widget)
{
    QStyle::StandardPixmap which;
    switch (icon) {
    case TBoxIcon::Warning:
        which = QStyle::SP_MessageBoxWarning;
        break;
    case TBoxIcon::Error:
        which = QStyle::SP_MessageBoxCritical;
        break;
    case TBoxIcon::Information:
        which = QStyle::SP_MessageBoxInformation;
        break;
    case TBoxIcon::Question:
        which = QStyle::SP_MessageBoxQuestion;
        break;
    default:
        return {};
    }
    // Without a widget, the application's style and device pixel ratio are used instead of the
    // widget's.
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QIcon i = style->standardIcon(which, nullptr, widget);
    const qreal ratio = widget ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
    return i.pixmap(QSize(size, size), ratio);
}

void PlayMessageSound(TBoxIcon icon)
{
    // Every icon kind but None plays the same beep.
    if (icon != TBoxIcon::None)
        QApplication::beep();
}

} // namespace ui
