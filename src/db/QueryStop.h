// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A stop for the statements of one thread. While a TDBQueryStop lives on a
// thread, every statement that thread runs on the program's SQLite
// connections asks its stop every thousand steps of the engine, also inside
// a count or a sort that yields no row for a long time, and ends with an
// error as soon as the stop holds; Cut() then tells that error from a
// failure. A reader that stops at its next row needs no such stop: this one
// is for the work before the first row and between rows. Hold one around
// reads only: a write it cuts is taken back by SQLite together with the
// whole transaction it is in, and what the caller runs after that commits
// on its own.

#include <QString>

#include <functional>

struct sqlite3;

namespace vq::db {

class TDBQueryStop
{
public:
    explicit TDBQueryStop(std::function<bool()> stop);
    ~TDBQueryStop();
    TDBQueryStop(const TDBQueryStop &) = delete;
    TDBQueryStop &operator=(const TDBQueryStop &) = delete;

    // Whether the stop ended a statement of this thread.
    bool Cut() const { return m_cut; }

    // Makes the statements of a connection ask the stop of the thread that
    // runs them (the engines call it for each connection they open).
    static void Watch(sqlite3 *db);
    // Tests: called on the statement's thread at each check while a stop
    // lives there, with the statement's text, before the stop is asked.
    static void SetCheckHook(std::function<void(const QString &sql)> hook);

private:
    static int Check(void *db);

    std::function<bool()> m_stop;
    TDBQueryStop *m_outer = nullptr;
    bool m_cut = false;
};

} // namespace vq::db
