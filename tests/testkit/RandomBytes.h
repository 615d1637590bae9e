// Deterministic pseudo-random test data: the same seed gives the same bytes.
#pragma once

#include <QByteArray>
#include <QRandomGenerator>

namespace testkit {

inline QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& c : data)
        c = char(random.generate() & 0xFF);
    return data;
}

} // namespace testkit
