// Makes a locale the process's default (QLocale()) for the lifetime of the
// object and then puts back the default that was there before. Main thread
// only, tests only.
#pragma once

#include <QLocale>

namespace testkit {

class TScopedLocale {
public:
    explicit TScopedLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~TScopedLocale() { QLocale::setDefault(FOld); }
    TScopedLocale(const TScopedLocale&) = delete;
    TScopedLocale& operator=(const TScopedLocale&) = delete;

private:
    QLocale FOld;
};

} // namespace testkit
