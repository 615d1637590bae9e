/*
 * Checks conversion between value lists and separated text. VariantArrayToText joins items with
 * ";" and escapes ";", "\" and line breaks with a backslash, writing "emptyArray" when there are
 * no items. TextToVariantArray reads such text back into a table of fields by rows, or into a
 * single row, checking the text against the given sizes.
 */
#include "support/ValueListText.h"

#include "platform/PlatformErrors.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

TEST(ValueListText, VariantArrayToText)
{
    struct Case {
        QVariant value;
        QString text;
    };
    // One empty string gives empty text and two give ";", so a list of one empty string differs
    // from an empty list; booleans print as "True", doubles as "1.5" and dates as day.month.year
    // time.
    const Case cases[] = {
        {QVariantList{QStringLiteral("a;b"), QStringLiteral("c\\d"), QStringLiteral("e")},
         QStringLiteral("a\\;b;c\\\\d;e")},
        {QVariantList{}, QStringLiteral("emptyArray")},
        {QVariant(), QStringLiteral("emptyArray")},
        {QVariant::fromValue(nullptr), QStringLiteral("emptyArray")},
        {QVariantList{QString()}, QString()},
        {QVariantList{QString(), QString()}, QStringLiteral(";")},
        {QVariantList{QStringLiteral("line1\nline2")}, QStringLiteral("line1\\\nline2")},
        {QVariantList{42, true, 1.5, QStringLiteral("Текст")}, QStringLiteral("42;True;1.5;Текст")},
        {QVariantList{QDateTime(QDate(2025, 10, 7), QTime(14, 3, 59))}, QStringLiteral("07.10.2025 14:03:59")},
        {QStringList{QStringLiteral("x"), QStringLiteral("y;")}, QStringLiteral("x;y\\;")},
        {QStringList{}, QStringLiteral("emptyArray")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(support::VariantArrayToText(c.value), c.text) << c.text.toStdString();
}

TEST(ValueListText, VariantArrayToTextErrors)
{
    // Any value that is not a list, a null item and a nested list all raise a variant error.
    EXPECT_THROW(support::VariantArrayToText(QStringLiteral("not an array")), errors::EVariantError);
    EXPECT_THROW(support::VariantArrayToText(5), errors::EVariantError);
    EXPECT_THROW(support::VariantArrayToText(QVariantList{QStringLiteral("a"), QVariant()}), errors::EVariantError);
    EXPECT_THROW(support::VariantArrayToText(QVariantList{QVariantList{1}}), errors::EVariantError);
}

// The outer list holds fields and each field holds its rows, so the field index comes first.
QString At(const QVariant& table, int field, int row) { return table.toList().at(field).toList().at(row).toString(); }

TEST(ValueListText, TableTextTwoDimensional)
{
    // Each ";" ends a field and each line break ends a row; the arguments are two fields, two rows
    // and the two-dimensional form.
    const QVariant table = support::TextToVariantArray(QStringLiteral("a;b;\nc;d;\n"), 2, 2, false);
    ASSERT_EQ(table.toList().size(), 2);
    EXPECT_EQ(At(table, 0, 0), QStringLiteral("a"));
    EXPECT_EQ(At(table, 1, 0), QStringLiteral("b"));
    EXPECT_EQ(At(table, 0, 1), QStringLiteral("c"));
    EXPECT_EQ(At(table, 1, 1), QStringLiteral("d"));

    // An escaped carriage return is left out of the value, a doubled backslash gives one, and
    // "\r\n" ends the row.
    const QVariant escaped = support::TextToVariantArray(QStringLiteral("x\\;y;p\\\r\\\\q;\r\nlast;tail"), 2, 2, false);
    EXPECT_EQ(At(escaped, 0, 0), QStringLiteral("x;y"));
    EXPECT_EQ(At(escaped, 1, 0), QStringLiteral("p\\q"));
    EXPECT_EQ(At(escaped, 0, 1), QStringLiteral("last"));
    EXPECT_EQ(At(escaped, 1, 1), QString()) << "text after the last separator is not stored";
}

TEST(ValueListText, TableTextOneDimensionalLastLineWins)
{
    // In the one-dimensional form every line fills the same row again, so the last line's values
    // remain.
    const QVariantList values = support::TextToVariantArray(QStringLiteral("a;b;\nc;d;\n"), 2, 0, true).toList();
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0].toString(), QStringLiteral("c"));
    EXPECT_EQ(values[1].toString(), QStringLiteral("d"));
    // A short last line ends its row at the second position, storing it empty.
    const QVariantList shortLast = support::TextToVariantArray(QStringLiteral("a;b;\nc;\n"), 2, 0, true).toList();
    EXPECT_EQ(shortLast[0].toString(), QStringLiteral("c"));
    EXPECT_EQ(shortLast[1].toString(), QString());
}

TEST(ValueListText, TableTextOutOfBounds)
{
    // Three fields into two, two rows into one and two fields into one each overflow; a negative
    // size is a variant error, and zero sizes with empty text give an empty list.
    EXPECT_THROW(support::TextToVariantArray(QStringLiteral("a;b;c;\n"), 2, 1, false), errors::ERangeError);
    EXPECT_THROW(support::TextToVariantArray(QStringLiteral("a;\nb;\n"), 1, 1, false), errors::ERangeError);
    EXPECT_THROW(support::TextToVariantArray(QStringLiteral("a;b;"), 1, 0, true), errors::ERangeError);
    EXPECT_THROW(support::TextToVariantArray(QString(), -1, 1, false), errors::EVariantError);
    EXPECT_EQ(support::TextToVariantArray(QString(), 0, 0, false).toList().size(), 0);
}

} // namespace
