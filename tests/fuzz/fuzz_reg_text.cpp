// Fuzzes the text form of a registry hive (the file the registry store keeps
// per hive). Any text either parses or raises ParseFailure; a parsed tree
// must write a text that parses back to a tree that writes the same text, so
// what the store saves it can always read again, unchanged. Applying the text onto an
// existing tree (the import path) must end the same ways.
#include "platform/RegHive.h"

#include <cstdint>
#include <cstdlib>

using namespace platform::reg;

namespace {

// Same names (exact spelling), types, data and sub-keys in any order.
bool SameTree(const Key& a, const Key& b)
{
    if (a.name != b.name || a.values.size() != b.values.size() || a.subKeys.size() != b.subKeys.size())
        return false;
    for (size_t i = 0; i < a.values.size(); ++i) {
        const Value& v = a.values[i];
        const Value* w = b.FindValue(v.name);
        if (!w || w->name != v.name || w->type != v.type || w->data != v.data)
            return false;
    }
    for (const Key& sub : a.subKeys) {
        const Key* other = b.FindSubKey(sub.name);
        if (!other || !SameTree(sub, *other))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString hiveName = QStringLiteral("HKEY_CURRENT_USER");
    Key hive;
    try {
        hive = ParseRegText(text, hiveName);
    } catch (const ParseFailure& failure) {
        if (failure.line < 0 || failure.reason.isEmpty())
            std::abort();
        hive = Key{hiveName, {}, {}};
    }
    const QByteArray written = FormatRegText(hive, hiveName);
    Key again;
    try {
        again = ParseRegText(written, hiveName);
    } catch (const ParseFailure&) {
        std::abort(); // the store could not read back what it wrote
    }
    if (FormatRegText(again, hiveName) != written || !SameTree(hive, again))
        std::abort();

    Key base = again;
    try {
        ApplyRegText(text, hiveName, base, {QStringLiteral("HKEY_LOCAL_MACHINE")});
    } catch (const ParseFailure&) {}
    (void)FormatRegText(base, hiveName);
    return 0;
}
