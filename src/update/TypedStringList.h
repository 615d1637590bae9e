// TStringList<T>: a list of strings, each carrying one record of type T that
// the list owns (deleting an entry or destroying the list frees its
// record). Strings compare ignoring case.
// Find is a binary search and needs the list sorted (Sort).
//
// Single-threaded; entries keep their record objects when the list is
// sorted, so record pointers stay valid until the entry is deleted.
#pragma once

#include <QString>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace update {

template <typename T> class TStringList {
public:
    TStringList() = default;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;
    TStringList(TStringList&&) noexcept = default;
    TStringList& operator=(TStringList&&) noexcept = default;

    int Count() const { return int(FItems.size()); }
    const QString& Strings(int index) const { return FItems.at(size_t(index)).first; }
    T* Data(int index) const { return FItems.at(size_t(index)).second.get(); }

    // Appends and returns the index.
    int AddData(const QString& s, std::unique_ptr<T> data)
    {
        FItems.emplace_back(s, std::move(data));
        return Count() - 1;
    }
    void Delete(int index) { FItems.erase(FItems.begin() + index); }
    void Clear() { FItems.clear(); }

    void Sort()
    {
        std::stable_sort(FItems.begin(), FItems.end(),
                         [](const Item& a, const Item& b) { return Compare(a.first, b.first) < 0; });
    }
    // Binary search in a sorted list: true and the first matching index, or
    // false and the index where s would be inserted.
    bool Find(const QString& s, int& index) const
    {
        auto it = std::lower_bound(FItems.begin(), FItems.end(), s,
                                   [](const Item& a, const QString& key) { return Compare(a.first, key) < 0; });
        index = int(it - FItems.begin());
        return it != FItems.end() && Compare(it->first, s) == 0;
    }

    static int Compare(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive); }

private:
    using Item = std::pair<QString, std::unique_ptr<T>>;
    std::vector<Item> FItems;
};

} // namespace update
