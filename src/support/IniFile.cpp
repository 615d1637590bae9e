/*
 * Implements TMemIniFile as an ordered vector of sections, each holding an ordered vector of
 * entries, searched linearly by case-insensitive name. Loading runs bytes through DecodeFileText,
 * the text through SplitLines, and the lines through SetStrings, which rebuilds FSections from
 * scratch. Saving goes the other way: GetStrings, then a choice of encoding, then a QSaveFile.
 * Reads never create sections. Writes create a section through AddSection, which reuses an
 * existing one, so section names stay unique while keys may repeat.
 */
#include "support/IniFile.h"

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/PlatformErrors.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace support {

namespace {

// Every code unit up to 0x20 counts as blank: space, tab and all other C0 control characters.
bool IsBlank(QChar c) { return c.unicode() <= 0x20; }

// Scans inward from both ends; an all-blank string makes begin reach end and yields an empty
// string.
QString TrimBlanks(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Decoding is chosen in this order: UTF-8 byte-order mark, then a UTF-16 mark in either byte
// order, then strict UTF-8, and only when UTF-8 reports an error, the ANSI code page.
QString DecodeFileText(const QByteArray& bytes)
{
    // The three mark bytes are dropped before decoding, so the text does not start with U+FEFF.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // encodingForData reads the mark to pick little or big endian; Utf16LE is used only when
        // it returns nothing.
        auto enc = QStringConverter::encodingForData(bytes);
        QStringDecoder dec(enc.value_or(QStringConverter::Utf16LE));
        QString text = dec.decode(bytes);
        // A leading U+FEFF is above 0x20, so TrimBlanks would keep it, and a first line such as
        // "[Main]" would then not parse as a header.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    // Stateless, so hasError reflects this one call. For example, a lone byte above 0x7F between
    // ASCII letters is invalid UTF-8 and sends the whole text to FromAnsiCodePage.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return platform::FromAnsiCodePage(bytes);
}

// CR LF is replaced before a lone CR so that a pair becomes one break, not two. For example,
// "a\r\nb\r" becomes "a\nb\n", splits to "a", "b", "" and loses the final empty piece; empty text
// gives an empty list.
QStringList SplitLines(const QString& text)
{
    QString normal = text;
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normal.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// LoadFromFile stores the name itself before any failure, so the name survives a missing file.
TMemIniFile::TMemIniFile(const QString& fileName) : FFileName(fileName) { LoadFromFile(fileName); }

// The result has no file name, so UpdateFile returns false until SetFileName is called.
TMemIniFile TMemIniFile::FromText(const QString& text)
{
    TMemIniFile ini;
    ini.LoadFromText(text);
    return ini;
}

// The sections are cleared first, so every failure path leaves the object empty but still holding
// the new name.
bool TMemIniFile::LoadFromFile(const QString& fileName)
{
    FSections.clear();
    FFileName = fileName;
    if (fileName.isEmpty())
        return false;
    QFile f(platform::QtPath(fileName));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // An empty file still counts as loaded and returns true, with no sections.
    LoadFromBytes(f.readAll());
    return true;
}

void TMemIniFile::LoadFromBytes(const QByteArray& bytes) { LoadFromText(DecodeFileText(bytes)); }

void TMemIniFile::LoadFromText(const QString& text) { SetStrings(SplitLines(text)); }

// Each line gets CR LF, the last one included. Latin-1 is used only when every code unit is 7-bit,
// where its bytes equal ASCII; any higher character switches the whole file to UTF-8 with a mark,
// which DecodeFileText recognises on reload. No sections produce an empty file.
bool TMemIniFile::SaveToFile(const QString& fileName) const
{
    if (fileName.isEmpty())
        return false;
    QString text;
    for (const QString& line : GetStrings())
        text += line + QLatin1String("\r\n");
    QByteArray bytes;
    bool ascii = true;
    for (QChar c : std::as_const(text))
        if (c.unicode() > 0x7F) {
            ascii = false;
            break;
        }
    if (ascii)
        bytes = text.toLatin1();
    else
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // QSaveFile writes to a temporary file and replaces the target only in commit, whose result is
    // returned; a failed open returns false.
    QSaveFile f(platform::QtPath(fileName));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes);
    return f.commit();
}

// Returns the first match; AddSection never adds a second section of the same name, so that match
// is the only one.
const TMemIniFile::TSection* TMemIniFile::FindSection(const QString& name) const
{
    for (const TSection& s : FSections)
        if (SameName(s.Name, name))
            return &s;
    return nullptr;
}

// The const_cast is sound because this overload is reached only through a non-const object.
TMemIniFile::TSection* TMemIniFile::FindSection(const QString& name)
{
    return const_cast<TSection*>(std::as_const(*this).FindSection(name));
}

// The returned reference points into FSections and becomes invalid when a later AddSection appends
// and the vector reallocates.
TMemIniFile::TSection& TMemIniFile::AddSection(const QString& name)
{
    if (TSection* s = FindSection(name))
        return *s;
    FSections.push_back({name, {}});
    return FSections.back();
}

// A missing section or key gives defaultValue, but a present key with an empty value gives the
// empty string.
QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->Entries)
            if (SameName(e.Name, ident))
                return e.Value;
    return defaultValue;
}

// A missing key reaches TryTextToInt as empty text; the default is returned whenever the
// conversion rejects the text.
int TMemIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const
{
    int value = 0;
    if (errors::TryTextToInt(ReadString(section, ident), value))
        return value;
    return defaultValue;
}

// The default is mapped to 1 or 0, so an absent or non-integer value returns it unchanged. "2" and
// "-1" read as true, "0" as false.
bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const
{
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

// The section is created when absent. The first matching key is overwritten; otherwise the key is
// appended at the section's end.
void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    TSection& s = AddSection(section);
    for (TEntry& e : s.Entries)
        if (SameName(e.Name, ident)) {
            e.Value = value;
            return;
        }
    s.Entries.push_back({ident, value});
}

void TMemIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TMemIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Names come in order of first appearance, spelt as first seen.
QStringList TMemIniFile::ReadSections() const
{
    QStringList names;
    for (const TSection& s : FSections)
        names << s.Name;
    return names;
}

QStringList TMemIniFile::ReadSection(const QString& section) const
{
    QStringList names;
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->Entries)
            names << e.Name;
    return names;
}

QStringList TMemIniFile::ReadSectionValues(const QString& section) const
{
    QStringList lines;
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->Entries)
            lines << e.Name + QLatin1Char('=') + e.Value;
    return lines;
}

bool TMemIniFile::SectionExists(const QString& section) const { return FindSection(section) != nullptr; }

bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const
{
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->Entries)
            if (SameName(e.Name, ident))
                return true;
    return false;
}

// Removes every duplicate of the key; the section stays even when it ends up empty, and a missing
// section does nothing.
void TMemIniFile::DeleteKey(const QString& section, const QString& ident)
{
    if (TSection* s = FindSection(section))
        std::erase_if(s->Entries, [&](const TEntry& e) { return SameName(e.Name, ident); });
}

void TMemIniFile::EraseSection(const QString& section)
{
    std::erase_if(FSections, [&](const TSection& s) { return SameName(s.Name, section); });
}

// A blank line only separates sections. For example, A with x=1 and an empty B give "[A]", "x=1",
// "", "[B]"; an empty section still writes its header.
QStringList TMemIniFile::GetStrings() const
{
    QStringList lines;
    for (const TSection& s : FSections) {
        if (!lines.isEmpty())
            lines << QString();
        lines << QLatin1Char('[') + s.Name + QLatin1Char(']');
        for (const TEntry& e : s.Entries)
            lines << e.Name + QLatin1Char('=') + e.Value;
    }
    return lines;
}

// current is reassigned from every AddSection result, so it never outlives a reallocation of
// FSections.
void TMemIniFile::SetStrings(const QStringList& lines)
{
    FSections.clear();
    TSection* current = nullptr;
    for (const QString& raw : lines) {
        const QString line = TrimBlanks(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // "[ Main ]" opens "Main" and "[]" opens a section with an empty name; a header for an
        // existing section reopens it, and later keys append there.
        if (line.size() >= 2 && line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = &AddSection(TrimBlanks(line.mid(1, line.size() - 2)));
            continue;
        }
        if (!current)
            continue; // before any section
        // Only the first '=' splits: "a = b = c" gives key "a" and value "b = c".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            current->Entries.push_back({line, QString()});
        else
            current->Entries.push_back({TrimBlanks(line.left(eq)), TrimBlanks(line.mid(eq + 1))});
    }
}

} // namespace support
