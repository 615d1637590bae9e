/*
 * Lays the text out with QTextLayout to count its lines and, past maxLines, elides the rest into
 * the last line.
 */
#include "ui/TextFit.h"

#include <QFontMetrics>
#include <QTextLayout>

namespace ui {

QString ElideWrapped(const QString& text, const QFont& font, int width, int maxLines)
{
    if (text.isEmpty() || maxLines <= 0 || width <= 0)
        return text;
    QString flat = text;
    // Forced breaks become line separators inside the one paragraph; the one-for-one swap keeps
    // indices valid in the original text.
    flat.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    qsizetype lastStart = 0;
    bool more = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // One line beyond maxLines means the text does not fit; lastStart is then the start of the
        // last allowed line.
        if (lines == maxLines) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        lastStart = line.textStart();
        ++lines;
    }
    layout.endLayout();
    if (!more)
        return text;
    const QFontMetrics metrics(font);
    QString last = text.mid(lastStart);
    last.replace(u'\n', u' ');
    return text.left(lastStart) + metrics.elidedText(last, Qt::ElideRight, width);
}

} // namespace ui
