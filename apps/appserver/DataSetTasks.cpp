// DATASETFETCH tasks: a configured data set read in one piece, as the
// client's data-set fetch expects it.
//
// [datasets] PROVIDER=rows|header|deleted: rows separated by ';', the fields
// of a row by ','; header and deleted records each one ','-list. The reply's
// root carries recordCount (all rows), fieldCount, rowCount (rows sent: at
// most maxRows when it is above 0), headerCount, deletedCount, dataVersion
// (the client's version plus one, four decimals, '.' as the separator) and
// finished ("1" when every row was sent); the CDATA of RESULT, HEADER and
// DELETED hold the values in the table text (';' after every field, LF after
// every row; ';', LF and '\' preceded by '\').
//
// A dataVersion that is not a plain decimal (digits, optional '-', optional
// '.' with up to four digits) refuses the task.
#include "AsciiCase.h"
#include "Decimal.h"
#include "TaskError.h"
#include "TaskRunner.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace appserver {

namespace {

std::vector<std::string> SplitText(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    if (text.empty())
        return parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

void AppendValue(std::string& out, const std::string& value)
{
    for (char c : value) {
        if (c == ';' || c == '\n' || c == '\\')
            out += '\\';
        out += c;
    }
    out += ';';
}

std::string ListText(const std::vector<std::string>& values)
{
    std::string out;
    for (const std::string& v : values)
        AppendValue(out, v);
    return values.empty() ? out : out + '\n';
}

// "123", "-5.25", "12345.5000" -> ten-thousandths; false for anything else.
bool ParseVersion(const std::string& text, int64_t& out)
{
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (fraction.size() > 4 || (dot != std::string::npos && fraction.empty()))
        return false;
    for (char c : fraction)
        if (c < '0' || c > '9')
            return false;
    int64_t units = 0;
    constexpr int64_t Limit = 900000000000000LL;
    if (whole.empty() || whole == "-" || whole.front() == '+' || !ParseDecimal(whole.c_str(), -Limit, Limit, units))
        return false;
    fraction.resize(4, '0');
    const int64_t part = std::stoll(fraction);
    const bool negative = whole.front() == '-';
    out = units * 10000 + (negative ? -part : part);
    return true;
}

std::string VersionText(int64_t tenThousandths)
{
    const bool negative = tenThousandths < 0;
    const uint64_t magnitude = negative ? uint64_t(-tenThousandths) : uint64_t(tenThousandths);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s%llu.%04llu", negative ? "-" : "", (unsigned long long)(magnitude / 10000),
                  (unsigned long long)(magnitude % 10000));
    return buffer;
}

void AddCData(pugi::xml_node result, const char* name, const std::string& text)
{
    result.append_child(name).append_child(pugi::node_cdata).set_value(text.c_str());
}

} // namespace

void RunDataSetFetch(const pugi::xml_node& task, pugi::xml_node result, TTaskContext& ctx)
{
    const std::string action = task.attribute("action").value();
    if (action != "fetch")
        throw TTaskError(codes::UnknownTask, "Действие не поддерживается: DATASETFETCH." + Utf8Prefix(action, 64), {},
                         "DATASETFETCH." + Utf8Prefix(action, 64));
    const std::string provider = task.attribute("providerName").value();
    const auto it = ctx.Config.DataSets.find(AsciiUpper(provider));
    if (it == ctx.Config.DataSets.end())
        throw TTaskError(codes::UnknownTask, "Набор данных не найден: " + Utf8Prefix(provider, 100), {},
                         Utf8Prefix(provider, 100));
    int64_t version = 0;
    const std::string versionText = task.attribute("dataVersion").value();
    if (!ParseVersion(versionText, version))
        throw TTaskError(codes::BadRequest, "Неверная версия данных: " + Utf8Prefix(versionText, 64));
    int64_t maxRows = 0;
    if (!ParseDecimal(task.attribute("maxRows").value(), -1, INT32_MAX, maxRows))
        throw TTaskError(codes::BadRequest,
                         "Неверное число строк: " + Utf8Prefix(task.attribute("maxRows").value(), 64));

    const std::vector<std::string> parts = SplitText(it->second, '|');
    const auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string(); };
    std::vector<std::vector<std::string>> rows;
    for (const std::string& row : SplitText(part(0), ';'))
        rows.push_back(SplitText(row, ','));
    const std::vector<std::string> header = SplitText(part(1), ',');
    const std::vector<std::string> deleted = SplitText(part(2), ',');
    const size_t fieldCount = rows.empty() ? 0 : rows.front().size();
    const size_t sent = maxRows > 0 ? std::min(rows.size(), size_t(maxRows)) : rows.size();

    std::string table;
    for (size_t r = 0; r < sent; ++r) {
        for (size_t f = 0; f < fieldCount; ++f)
            AppendValue(table, f < rows[r].size() ? rows[r][f] : std::string());
        table += '\n';
    }
    result.append_attribute("recordCount").set_value(std::to_string(rows.size()).c_str());
    result.append_attribute("fieldCount").set_value(std::to_string(fieldCount).c_str());
    result.append_attribute("rowCount").set_value(std::to_string(sent).c_str());
    result.append_attribute("headerCount").set_value(std::to_string(header.size()).c_str());
    result.append_attribute("deletedCount").set_value(std::to_string(deleted.size()).c_str());
    result.append_attribute("dataVersion").set_value(VersionText(version + 10000).c_str());
    result.append_attribute("finished").set_value(sent == rows.size() ? "1" : "0");
    AddCData(result, "HEADER", ListText(header));
    AddCData(result, "DELETED", ListText(deleted));
    AddCData(result, "RESULT", table);
}

} // namespace appserver
