/*
 * Reads and writes the registry export text of one hive and edits its in-memory key tree. Reading
 * goes through SplitLines and then ParseRegEdits, which walks the lines with a TEditState that
 * remembers the last key line and turns key and value lines into an ordered list of Edit records.
 * ApplyRegText then replays those edits on a Key tree, so a ParseFailure thrown anywhere while
 * parsing leaves the tree untouched. Writing goes FormatRegText, then FormatKey, then FormatValue,
 * which picks for each value the plainest text form that reads back to the same bytes. Every name
 * lookup goes through SameName, so letter case never splits a key or value in two.
 */
#include "platform/RegHive.h"

#include <QStringDecoder>

#include <algorithm>

namespace platform::reg {

namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");

// Linear scan that returns the first case-insensitive match; V carries the constness, so one body
// serves both the const and the non-const finders. The pointer points into the vector and is
// invalidated when that vector grows or shrinks.
template <typename V, typename List> V* FindByName(List& list, const QString& name)
{
    for (auto& item : list)
        if (SameName(item.name, name))
            return &item;
    return nullptr;
}

// Every parse error leaves through here, so callers only ever see a ParseFailure with a 1-based
// line.
[[noreturn]] void Fail(int line, const QString& reason) { throw ParseFailure{line, reason}; }

bool IsHexDigit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Whether every surrogate of the text is one half of a pair: a name with a
// lone one could not be written back (the file is UTF-8).
bool SurrogatesPaired(const QString& text)
{
    // A high surrogate directly followed by a low one is skipped as a pair; any other surrogate
    // fails, including a high one at the very end.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

// Splits the text into lines (LF, optional CR before it). Reports text that
// is not valid in its encoding with the line it is on.
QStringList SplitLines(const QByteArray& raw)
{
    QStringList lines;
    // UTF-16LE with its byte-order mark is decoded by hand at two bytes per unit; lines are
    // checked after splitting so that an error can name its line.
    if (raw.startsWith("\xFF\xFE")) {
        // After the two mark bytes the rest must be whole 16-bit units; for example, 7 bytes in
        // all fail here.
        if (raw.size() % 2 != 0)
            Fail(1, QStringLiteral("UTF-16 text with an odd number of bytes"));
        QString text;
        text.resize((raw.size() - 2) / 2);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const auto lo = static_cast<uchar>(raw[2 + 2 * i]);
            const auto hi = static_cast<uchar>(raw[3 + 2 * i]);
            // Low byte first: lo 0x41 and hi 0x00 give the unit 0x0041.
            text[i] = QChar(static_cast<char16_t>(lo | (hi << 8)));
        }
        lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (!SurrogatesPaired(lines[i]))
                Fail(static_cast<int>(i + 1), QStringLiteral("the text is not valid UTF-16"));
    } else {
        // A UTF-8 byte-order mark is dropped; text without any mark is taken as UTF-8.
        const QByteArray body = raw.startsWith("\xEF\xBB\xBF") ? raw.mid(3) : raw;
        const QList<QByteArray> rawLines = body.split('\n');
        lines.reserve(rawLines.size());
        for (qsizetype i = 0; i < rawLines.size(); ++i) {
            // A fresh stateless decoder for each line pins an error to the line that has it, and a
            // broken sequence cannot carry into the next line.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString line = decoder.decode(rawLines[i]);
            if (decoder.hasError())
                Fail(static_cast<int>(i + 1), QStringLiteral("the text is not valid UTF-8"));
            lines.append(std::move(line));
        }
    }
    // A CR is removed only at the end of a line, so a CR anywhere else stays in the text.
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
}

// Reads a quoted text starting at text[pos] == '"'; pos ends after the
// closing quote.
QString ReadQuoted(const QString& text, qsizetype& pos, int line)
{
    QString result;
    // Steps over the opening quote; the caller must already have checked that it is there.
    ++pos;
    for (;;) {
        if (pos >= text.size())
            Fail(line, QStringLiteral("quoted text without its closing quote"));
        const QChar c = text[pos];
        if (c == u'\\') {
            // A backslash as the last character means the closing quote is missing as well.
            if (pos + 1 >= text.size())
                Fail(line, QStringLiteral("quoted text without its closing quote"));
            const QChar n = text[pos + 1];
            if (n != u'\\' && n != u'"')
                Fail(line, QStringLiteral("unknown escape \\%1 in quoted text (write \\\\ for a backslash)").arg(n));
            result += n;
            pos += 2;
        } else if (c == u'"') {
            ++pos;
            return result;
        } else {
            result += c;
            ++pos;
        }
    }
}

void SkipBlanks(const QString& text, qsizetype& pos)
{
    while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'\t'))
        ++pos;
}

// Turns a list such as "01, 2,ff," into three bytes: each item is trimmed, one trailing comma is
// allowed, and each item must be one or two hex digits. An empty or blank list gives no bytes.
QByteArray ParseHexList(const QString& list, int line)
{
    QByteArray bytes;
    const QString trimmed = list.trimmed();
    if (trimmed.isEmpty())
        return bytes;
    const QStringList parts = trimmed.split(u',');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        if (part.isEmpty() && i == parts.size() - 1)
            break; // a trailing comma
        // An empty item in the middle, as in "01,,02", fails in the same way as a non-hex item.
        if (part.isEmpty() || part.size() > 2 || !IsHexDigit(part[0]) || (part.size() == 2 && !IsHexDigit(part[1])))
            Fail(line, QStringLiteral("'%1' is not a hex byte").arg(part));
        bytes.append(static_cast<char>(part.toUInt(nullptr, 16)));
    }
    return bytes;
}

QString EscapeQuoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

// True when the text can stand as a quoted "..." value and reads back as the
// same data.
bool FitsQuoted(const QString& text)
{
    // Control characters other than tab would break the one-value-per-line form; a line break, for
    // example, would end the line when read back.
    for (const QChar c : text)
        if (c.unicode() < 0x20 && c != u'\t')
            return false;
    // Lone surrogates do not survive the UTF-8 round trip, so text that has them is written as
    // hex.
    return QString::fromUtf8(text.toUtf8()) == text;
}

// Writes bytes as comma-separated lowercase hex pairs. column counts the characters on the current
// line; each item is 3 wide with its comma, and the last item is 2 wide. An empty data writes only
// the prefix and a line end.
void AppendHexList(QByteArray& out, const QByteArray& prefix, const QByteArray& data)
{
    static const char digits[] = "0123456789abcdef";
    out += prefix;
    qsizetype column = prefix.size();
    for (qsizetype i = 0; i < data.size(); ++i) {
        const auto b = static_cast<uchar>(data[i]);
        char item[3] = {digits[b >> 4], digits[b & 15], ','};
        const qsizetype len = i + 1 < data.size() ? 3 : 2;
        // Wraps before column 77 would be passed. With an 11-character prefix such as "Blob"=hex:,
        // 22 items reach 77 and the 23rd goes to the next line. The first item always stays on the
        // prefix line, and the comma left before "\" gives the ",\" line end.
        if (i > 0 && column + len > 77) {
            out += "\\\n  ";
            column = 2;
        }
        out.append(item, len);
        column += len;
    }
    out += '\n';
}

void FormatValue(QByteArray& out, const Value& value)
{
    // The default value, with its empty name, is written as @; other names are quoted and escaped
    // like texts.
    QByteArray prefix = value.name.isEmpty() ? QByteArray("@") : EscapeQuoted(value.name).toUtf8();
    prefix += '=';
    if (value.type == kRegSz) {
        const QString text = RegDataToString(value.data);
        // REG_SZ is written as quoted text only when converting it back gives exactly the stored
        // bytes. Data with an embedded NUL, an odd length or no terminator fails this test and
        // falls through to hex(1):.
        if (StringToRegData(text) == value.data && FitsQuoted(text)) {
            out += prefix + EscapeQuoted(text).toUtf8() + '\n';
            return;
        }
    }
    // A DWORD of any length other than 4 falls through to hex(4):, because dword: always holds
    // four bytes.
    if (value.type == kRegDword && value.data.size() == 4) {
        const auto* d = reinterpret_cast<const uchar*>(value.data.constData());
        // Little-endian, so the bytes 0a 00 00 00 give 0000000a.
        const uint32_t v = d[0] | (d[1] << 8) | (d[2] << 16) | (uint32_t(d[3]) << 24);
        out += prefix + "dword:" + QByteArray::number(v, 16).rightJustified(8, '0') + '\n';
        return;
    }
    // REG_BINARY uses the short hex: form. Every other type, REG_EXPAND_SZ included, is written as
    // hex(N): with N in unpadded lowercase hex.
    if (value.type == kRegBinary)
        AppendHexList(out, prefix + "hex:", value.data);
    else
        AppendHexList(out, prefix + "hex(" + QByteArray::number(value.type, 16) + "):", value.data);
}

// Writes a key's section, then its sub-keys depth first, with paths built from hiveName joined by
// backslashes. A key without values is still written when it has no sub-keys, so an empty leaf
// survives the round trip; the root gets a section only when it holds values.
void FormatKey(QByteArray& out, const Key& key, const QString& path, bool isHive)
{
    // Keys that only lead to sub-keys are implied by their sub-keys' lines.
    if (!key.values.empty() || (!isHive && key.subKeys.empty())) {
        out += '[' + path.toUtf8() + "]\n";
        for (const Value& value : key.values)
            FormatValue(out, value);
        out += '\n';
    }
    // Sorting pointers leaves the tree itself unchanged; stable_sort keeps names that differ only
    // in case in their creation order.
    std::vector<const Key*> order;
    order.reserve(key.subKeys.size());
    for (const Key& sub : key.subKeys)
        order.push_back(&sub);
    std::stable_sort(order.begin(), order.end(), [](const Key* a, const Key* b) {
        return QString::compare(a->name, b->name, Qt::CaseInsensitive) < 0;
    });
    for (const Key* sub : order)
        FormatKey(out, *sub, path + u'\\' + sub->name, false);
}

} // namespace

// Case-insensitive comparison behind every key and value lookup, so "Run" and "RUN" name the same
// entry.
bool SameName(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

Value* Key::FindValue(const QString& valueName) { return FindByName<Value>(values, valueName); }
const Value* Key::FindValue(const QString& valueName) const { return FindByName<const Value>(values, valueName); }
Key* Key::FindSubKey(const QString& keyName) { return FindByName<Key>(subKeys, keyName); }
const Key* Key::FindSubKey(const QString& keyName) const { return FindByName<const Key>(subKeys, keyName); }

// Moves down one level per path part; an empty path returns this key itself.
Key* Key::Find(const QStringList& path)
{
    Key* key = this;
    for (const QString& part : path)
        if (!(key = key->FindSubKey(part)))
            return nullptr;
    return key;
}

// The const overload reuses the non-const walk, which changes nothing.
const Key* Key::Find(const QStringList& path) const { return const_cast<Key*>(this)->Find(path); }

// created is only ever set to true here, never cleared, so the caller must start it as false. New
// keys take the spelling of the path part; existing keys keep their own.
Key& Key::FindOrCreate(const QStringList& path, bool& created)
{
    Key* key = this;
    for (const QString& part : path) {
        Key* sub = key->FindSubKey(part);
        if (!sub) {
            key->subKeys.push_back(Key{part, {}, {}});
            // back() is taken only after the push, because push_back may move the vector's
            // elements.
            sub = &key->subKeys.back();
            created = true;
        }
        key = sub;
    }
    return *key;
}

// Removes the first sub-key that matches ignoring case, together with everything below it.
bool Key::RemoveSubKey(const QString& keyName)
{
    const auto it = std::find_if(subKeys.begin(), subKeys.end(),
                                 [&](const Key& k) { return SameName(k.name, keyName); });
    if (it == subKeys.end())
        return false;
    subKeys.erase(it);
    return true;
}

// Removes the first value whose name matches ignoring case.
bool Key::RemoveValue(const QString& valueName)
{
    const auto it = std::find_if(values.begin(), values.end(),
                                 [&](const Value& v) { return SameName(v.name, valueName); });
    if (it == values.end())
        return false;
    values.erase(it);
    return true;
}

bool Key::SetValue(const QString& valueName, uint32_t type, const QByteArray& data)
{
    // An existing value keeps its name spelling and its position; only its type and data change.
    if (Value* existing = FindValue(valueName)) {
        if (existing->type == type && existing->data == data)
            return false;
        existing->type = type;
        existing->data = data;
        return true;
    }
    values.push_back(Value{valueName, type, data});
    return true;
}

// Writes UTF-16LE, low byte first, plus a two-byte zero terminator: "Hi" gives the 6 bytes 48 00
// 69 00 00 00.
QByteArray StringToRegData(const QString& text)
{
    QByteArray data;
    data.reserve((text.size() + 1) * 2);
    for (const QChar c : text) {
        data.append(static_cast<char>(c.unicode() & 0xFF));
        data.append(static_cast<char>(c.unicode() >> 8));
    }
    data.append('\0');
    data.append('\0');
    return data;
}

// Reads 16-bit units until a zero unit; a trailing odd byte is ignored, so 3 bytes give at most
// one character.
QString RegDataToString(const QByteArray& data)
{
    QString text;
    text.reserve(data.size() / 2);
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        const char16_t c = static_cast<uchar>(data[i]) | (static_cast<uchar>(data[i + 1]) << 8);
        if (c == 0)
            break;
        text += QChar(c);
    }
    return text;
}

Key ParseRegText(const QByteArray& raw, const QString& hiveName)
{
    // otherHives stays empty here, so a section of any other hive fails.
    Key hive{hiveName, {}, {}};
    ApplyRegText(raw, hiveName, hive);
    return hive;
}

namespace {

// Where the value lines of a .reg text go while it is read.
struct TEditState {
    bool HaveKey = false; // a key line of this hive came last: values go to Path
    bool InOtherHive = false; // a key line of another hive came last: its values are checked only
    bool InDeletedKey = false; // a deleting key line came last
    QStringList Path; // of the last key line of this hive
    bool Touched = false; // a key line named this hive
};

// A key line "[hive\path]" or "[-hive\path]": selects the key the following
// values go to (creating it), or deletes it.
void ReadKeyLine(const QString& t, int lineNo, const QString& hiveName, const QStringList& otherHives,
                 std::vector<Edit>& edits, TEditState& state)
{
    // The caller has checked the leading '['; the inner text loses both brackets and an optional
    // leading '-'.
    if (!t.endsWith(u']'))
        Fail(lineNo, QStringLiteral("a key line must end with ]"));
    QString inner = t.mid(1, t.size() - 2);
    const bool remove = inner.startsWith(u'-');
    if (remove)
        inner.remove(0, 1);
    QStringList path = inner.split(u'\\');
    // An empty part, as in "[]" or a path with a doubled backslash, fails, so every part of a path
    // is a usable name.
    for (const QString& part : path)
        if (part.isEmpty())
            Fail(lineNo, QStringLiteral("empty key name in %1").arg(inner));
    // path.size() - 1 is the depth below the hive; a line naming the hive and then A and B has
    // depth 2.
    if (path.size() - 1 > kMaxKeyDepth)
        Fail(lineNo, QStringLiteral("keys nest deeper than %1 levels").arg(kMaxKeyDepth));
    // Each key line resets the state, so the values after it go only where this line points.
    state.HaveKey = false;
    state.InOtherHive = false;
    state.InDeletedKey = remove;
    // A listed other hive yields no edits. Its value lines are still checked through InOtherHive,
    // unless its line deletes, in which case they fail like values under any deleted key.
    if (!SameName(path.first(), hiveName)) {
        if (!otherHives.contains(path.first(), Qt::CaseInsensitive))
            Fail(lineNo, QStringLiteral("the key %1 does not belong to %2").arg(inner, hiveName));
        state.InOtherHive = !remove;
        return;
    }
    state.Touched = true;
    path.removeFirst();
    // After a deleting line HaveKey stays false, so a value line that follows it fails.
    if (remove) {
        if (path.isEmpty())
            Fail(lineNo, QStringLiteral("a whole hive cannot be deleted"));
        edits.push_back(Edit{Edit::DeleteKey, path, {}});
    } else {
        // CreateKey is emitted even when values will follow, so a section with no values still
        // creates its key.
        edits.push_back(Edit{Edit::CreateKey, path, {}});
        state.HaveKey = true;
        state.Path = path;
    }
}

// The data of a value line, after "=": "text", dword:, hex: or hex(N):. A
// hex list that ends with a backslash goes on in the next lines; `i` is
// moved past them.
void ReadValueData(const QString& data, const QStringList& lines, qsizetype& i, int lineNo, uint32_t& type,
                   QByteArray& bytes)
{
    // Quoted text becomes REG_SZ data with its terminator; only blanks may follow the closing
    // quote.
    if (data.startsWith(u'"')) {
        qsizetype p = 0;
        const QString text = ReadQuoted(data, p, lineNo);
        if (!data.mid(p).trimmed().isEmpty())
            Fail(lineNo, QStringLiteral("unexpected text after the closing quote"));
        type = kRegSz;
        bytes = StringToRegData(text);
    } else if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
        // Takes 1 to 8 digits: dword:a is 10 and is stored as 0a 00 00 00.
        const QString digits = data.mid(6).trimmed();
        if (digits.isEmpty() || digits.size() > 8 || !std::all_of(digits.begin(), digits.end(), IsHexDigit))
            Fail(lineNo, QStringLiteral("dword: needs 1 to 8 hex digits"));
        const uint32_t v = digits.toUInt(nullptr, 16);
        bytes = QByteArray(4, '\0');
        for (int b = 0; b < 4; ++b)
            bytes[b] = static_cast<char>((v >> (8 * b)) & 0xFF);
        type = kRegDword;
    } else if (data.startsWith(u"hex", Qt::CaseInsensitive)) {
        qsizetype p = 3;
        type = kRegBinary;
        // hex(N): accepts any type number of up to 8 hex digits; for example, hex(2): gives
        // REG_EXPAND_SZ.
        if (p < data.size() && data[p] == u'(') {
            const qsizetype close = data.indexOf(u')', p);
            const QString digits = close < 0 ? QString() : data.mid(p + 1, close - p - 1);
            if (digits.isEmpty() || digits.size() > 8 || !std::all_of(digits.begin(), digits.end(), IsHexDigit))
                Fail(lineNo, QStringLiteral("hex(N): needs a hex type number N"));
            type = digits.toUInt(nullptr, 16);
            p = close + 1;
        }
        if (p >= data.size() || data[p] != u':')
            Fail(lineNo, QStringLiteral("expected : after hex"));
        QString list = data.mid(p + 1).trimmed();
        // Each trailing backslash pulls in the next line, trimmed. i advances in the caller's
        // loop, so those lines are not read again as entries, while errors still report the value
        // line's number.
        while (list.endsWith(u'\\')) {
            list.chop(1);
            if (++i >= lines.size())
                Fail(lineNo, QStringLiteral("the hex list continues past the end of the file"));
            list += lines[i].trimmed();
        }
        // An empty list, as in hex:, gives empty data.
        bytes = ParseHexList(list, lineNo);
    } else {
        Fail(lineNo, QStringLiteral("unknown value data; expected \"text\", dword:, hex: or hex(N):"));
    }
}

} // namespace

std::vector<Edit> ParseRegEdits(const QByteArray& raw, const QString& hiveName, const QStringList& otherHives,
                                bool* touched)
{
    const QStringList lines = SplitLines(raw);
    bool headerSeen = false;
    TEditState state;
    std::vector<Edit> edits;

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = static_cast<int>(i + 1);
        const QString t = lines[i].trimmed();
        if (t.isEmpty() || t.startsWith(u';'))
            continue;
        // The first line that is not blank or a ';' comment must match the header exactly after
        // trimming. A text of only blanks or comments is accepted and gives no edits.
        if (!headerSeen) {
            if (t != kHeader)
                Fail(lineNo, QStringLiteral("expected the header \"%1\"").arg(kHeader));
            headerSeen = true;
            continue;
        }
        if (t.startsWith(u'[')) {
            ReadKeyLine(t, lineNo, hiveName, otherHives, edits, state);
            continue;
        }
        if (!t.startsWith(u'"') && !t.startsWith(u'@'))
            Fail(lineNo, QStringLiteral("neither a key line [...] nor a value line \"name\"=..."));
        // A value line fails before any key line or under a deleted key; under another hive's key
        // it is checked below and then dropped.
        if (!state.HaveKey && !state.InOtherHive)
            Fail(lineNo,
                 state.InDeletedKey ? QStringLiteral("a value under a deleted key")
                                    : QStringLiteral("a value before the first key line"));

        qsizetype pos = 0;
        QString name;
        // @ names the default value, whose name is "".
        if (t[0] == u'@')
            pos = 1;
        else
            name = ReadQuoted(t, pos, lineNo);
        SkipBlanks(t, pos);
        if (pos >= t.size() || t[pos] != u'=')
            Fail(lineNo, QStringLiteral("expected = after the value name"));
        ++pos;
        SkipBlanks(t, pos);
        const QString data = t.mid(pos);
        // The form "name"=- deletes the value; under another hive nothing is recorded.
        if (data == u"-") {
            if (state.HaveKey)
                edits.push_back(Edit{Edit::DeleteValue, state.Path, Value{name, kRegNone, {}}});
            continue;
        }
        uint32_t type = 0;
        QByteArray bytes;
        ReadValueData(data, lines, i, lineNo, type, bytes);
        // Value lines of other hives reach this point only to be checked.
        if (state.HaveKey)
            edits.push_back(Edit{Edit::SetValue, state.Path, Value{name, type, bytes}});
    }
    if (touched)
        *touched = state.Touched;
    return edits;
}

// Every edit is parsed before any is applied, so a ParseFailure leaves the hive unchanged.
// Applying itself does not fail: deleting a missing key or value does nothing.
bool ApplyRegText(const QByteArray& raw, const QString& hiveName, Key& hive, const QStringList& otherHives)
{
    bool touched = false;
    const std::vector<Edit> edits = ParseRegEdits(raw, hiveName, otherHives, &touched);
    for (const Edit& edit : edits) {
        bool created = false;
        switch (edit.kind) {
        case Edit::CreateKey:
            hive.FindOrCreate(edit.path, created);
            break;
        case Edit::DeleteKey: {
            // A DeleteKey path is never empty because ReadKeyLine refuses to delete the whole
            // hive, so takeLast always has a part to take.
            QStringList parentPath = edit.path;
            const QString last = parentPath.takeLast();
            if (Key* parent = hive.Find(parentPath))
                parent->RemoveSubKey(last);
            break;
        }
        case Edit::SetValue:
            // FindOrCreate is used again because an earlier DeleteKey in the same text may have
            // removed the key that its CreateKey made.
            hive.FindOrCreate(edit.path, created).SetValue(edit.value.name, edit.value.type, edit.value.data);
            break;
        case Edit::DeleteValue:
            if (Key* key = hive.Find(edit.path))
                key->RemoveValue(edit.value.name);
            break;
        }
    }
    return touched;
}

// Writes the header, a blank line, then the sections, with section paths starting from hiveName
// rather than from the root's stored name.
QByteArray FormatRegText(const Key& hive, const QString& hiveName)
{
    QByteArray out = kHeader.toUtf8() + "\n\n";
    FormatKey(out, hive, hiveName, true);
    return out;
}

} // namespace platform::reg
