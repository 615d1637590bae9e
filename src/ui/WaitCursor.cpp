/*
 * Counts override-cursor pushes so each Show is popped once.
 */
#include "ui/WaitCursor.h"

#include <QApplication>
#include <QCursor>

namespace ui {

TWaitCursor::~TWaitCursor()
{
    // Pops every show still pending, keeping the application's override-cursor stack balanced.
    while (FDepth > 0)
        Restore();
}

void TWaitCursor::Show()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ++FDepth;
}

void TWaitCursor::Restore()
{
    if (FDepth == 0)
        return;
    --FDepth;
    QApplication::restoreOverrideCursor();
}

} // namespace ui
