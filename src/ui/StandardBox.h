// The standard message box of the windows layer: a QMessageBox with Russian
// button texts, an icon, a caption and a set of buttons given by the modal
// results they return. Used by TDlg and by the program's message-box host.
//
// Enter presses the default button; Esc (and the close box) answer with the
// escape result. Buttons are shown in the order given. Long texts wrap.
// Main (GUI) thread only.
#pragma once

#include <QList>
#include <QString>

namespace ui {

enum class TBoxIcon { None, Warning, Error, Information, Question };

// Russian caption of the standard box's button for a modal result
// (1 "ОК", 2 "Отмена", 3 "Прервать", 4 "Повторить", 5 "Пропустить",
// 6 "Да", 7 "Нет", 8 "Закрыть", 12 "Все", 13 "Нет для всех",
// 14 "Да для всех").
QString StandardButtonText(int result);

int ShowStandardBox(const QString& caption, const QString& text, TBoxIcon icon, const QList<int>& results,
                    int defaultResult, int escapeResult);

} // namespace ui
