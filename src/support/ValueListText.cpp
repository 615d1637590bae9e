/*
 * Turns value lists into escaped, semicolon-separated text, and table text back into nested lists.
 * VariantArrayToText writes each element's escaped text followed by a semicolon, then chops the
 * last semicolon. TextToVariantArray reads the text once, character by character, stores fields
 * into a table preallocated from the given sizes, and wraps that table into QVariants at the end.
 */
#include "support/ValueListText.h"

#include "platform/PlatformErrors.h"
#include "support/DateTime.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace support {

namespace {

// An invalid QVariant and a valid one holding a null value both count as absent.
bool IsNullValue(const QVariant& value) { return !value.isValid() || value.isNull(); }

QString ElementText(const QVariant& element)
{
    if (IsNullValue(element))
        throw errors::EVariantError(QStringLiteral("Could not convert variant of type (Null) into type (OleStr)"));
    // Booleans and dates get fixed spellings here; QVariant's own conversion would give lower-case
    // "true"/"false" and ISO date text.
    switch (element.typeId()) {
    case QMetaType::QString:
        return element.toString();
    case QMetaType::Bool:
        return element.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return DateTime::FromQDateTime(element.toDateTime()).ToString();
    case QMetaType::QDate:
        return DateTime::FromDateAndTime(element.toDate()).ToString();
    default:
        break;
    }
    // Nested lists are refused explicitly, as is any type QVariant cannot turn into text; the
    // message names the type.
    if (element.typeId() == QMetaType::QVariantList || element.typeId() == QMetaType::QStringList
        || !element.canConvert<QString>())
        throw errors::EVariantError(QStringLiteral("Could not convert variant of type (%1) into type (OleStr)")
                                        .arg(QString::fromLatin1(element.typeName())));
    return element.toString();
}

// Example: a;b\c is appended as a\;b\\c.
void AppendEscaped(QString& text, const QString& element)
{
    for (QChar c : element) {
        if (c == u'\n' || c == u';' || c == u'\\')
            text += u'\\';
        text += c;
    }
}

[[noreturn]] void RaiseBounds()
{
    throw errors::ERangeError(QStringLiteral("Variant or safe array index out of bounds"));
}

} // namespace

QString VariantArrayToText(const QVariant& value)
{
    if (IsNullValue(value))
        return QStringLiteral("emptyArray");

    QString text;
    if (value.typeId() == QMetaType::QStringList) {
        const QStringList list = value.toStringList();
        // This check runs before the loop, so the final chop never meets empty text; a list
        // holding one empty string gives empty text, not "emptyArray".
        if (list.isEmpty())
            return QStringLiteral("emptyArray");
        for (const QString& element : list) {
            AppendEscaped(text, element);
            text += u';';
        }
    } else if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        if (list.isEmpty())
            return QStringLiteral("emptyArray");
        for (const QVariant& element : list) {
            AppendEscaped(text, ElementText(element));
            text += u';';
        }
    } else {
        throw errors::EVariantError(QStringLiteral("Variant is not an array"));
    }
    text.chop(1);
    return text;
}

QVariant TextToVariantArray(const QString& text, int columns, int rows, bool oneDimensional)
{
    if (columns < 0 || (!oneDimensional && rows < 0))
        throw errors::EVariantError(QStringLiteral("Error creating variant or safe array"));

    // Fields are collected per column and wrapped into variants at the end.
    std::vector<QStringList> table(size_t(columns), oneDimensional ? QStringList(1) : QStringList(rows));
    QString field;
    qsizetype column = 0;
    qsizetype row = 0;
    bool escaped = false;
    // Bounds are checked before every write. Example with columns 2 and rows 1: "a;b;c;" stores a
    // and b, then the third semicolon finds column 2 and raises ERangeError.
    auto store = [&] {
        if (column < 0 || column >= columns || (!oneDimensional && (row < 0 || row >= rows)))
            RaiseBounds();
        table[size_t(column)][oneDimensional ? 0 : row] = field;
        field.clear();
    };
    // CR is skipped before the escape check, so after a backslash followed by CR, the character
    // after the CR is the one taken literally.
    for (QChar c : text) {
        if (c == u'\r')
            continue;
        if (escaped) {
            field += c;
            escaped = false;
        } else if (c == u'\n') {
            // A row whose last field already ended with a semicolon has
            // nothing more to store.
            if (!(field.isEmpty() && column == columns))
                store();
            // Example with columns 2: in "a;b;" then LF, the last semicolon left column at 2 and
            // the field empty, so the LF stores nothing; "a;b" then LF stores b at column 1.
            column = 0;
            ++row;
        } else if (c == u';') {
            store();
            ++column;
        } else if (c == u'\\') {
            escaped = true;
        } else {
            field += c;
        }
    }

    // Positions that no field reached keep default-constructed strings; the strings are moved out
    // of the table because the table is not used afterwards.
    QVariantList result;
    result.reserve(columns);
    for (QStringList& values : table) {
        if (oneDimensional) {
            result.append(values.front());
            continue;
        }
        QVariantList column;
        column.reserve(values.size());
        for (QString& value : values)
            column.append(std::move(value));
        result.append(QVariant(std::move(column)));
    }
    return QVariant(std::move(result));
}

} // namespace support
