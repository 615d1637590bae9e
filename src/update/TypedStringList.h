// TStringList<T>: a list of strings, each carrying one record of type T that
// the list owns (deleting an entry or destroying the list frees its
// record). Strings compare ignoring case unless CaseSensitive is set.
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
    void SetData(int index, std::unique_ptr<T> data) { FItems.at(size_t(index)).second = std::move(data); }

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value) { FCaseSensitive = value; }

    // Appends and returns the index.
    int AddData(const QString& s, std::unique_ptr<T> data)
    {
        FItems.emplace_back(s, std::move(data));
        return Count() - 1;
    }
    // Index of the entry carrying exactly this record, or -1.
    int IndexOfData(const T* data) const
    {
        for (size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].second.get() == data)
                return int(i);
        return -1;
    }
    // Index of the first string equal to s (linear), or -1.
    int IndexOf(const QString& s) const
    {
        for (size_t i = 0; i < FItems.size(); ++i)
            if (Compare(FItems[i].first, s) == 0)
                return int(i);
        return -1;
    }
    void Delete(int index) { FItems.erase(FItems.begin() + index); }
    // Removes an entry and hands its record to the caller.
    std::unique_ptr<T> Extract(int index)
    {
        std::unique_ptr<T> data = std::move(FItems.at(size_t(index)).second);
        Delete(index);
        return data;
    }
    void Clear() { FItems.clear(); }

    void Sort()
    {
        std::stable_sort(FItems.begin(), FItems.end(),
                         [this](const Item& a, const Item& b) { return Compare(a.first, b.first) < 0; });
    }
    // Binary search in a sorted list: true and the first matching index, or
    // false and the index where s would be inserted.
    bool Find(const QString& s, int& index) const
    {
        auto it = std::lower_bound(FItems.begin(), FItems.end(), s,
                                   [this](const Item& a, const QString& key) { return Compare(a.first, key) < 0; });
        index = int(it - FItems.begin());
        return it != FItems.end() && Compare(it->first, s) == 0;
    }

    int Compare(const QString& a, const QString& b) const
    {
        return a.compare(b, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    }

private:
    using Item = std::pair<QString, std::unique_ptr<T>>;
    std::vector<Item> FItems;
    bool FCaseSensitive = false;
};

} // namespace update
