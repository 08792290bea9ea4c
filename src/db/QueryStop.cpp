// SPDX-License-Identifier: GPL-3.0-or-later
#include "QueryStop.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace vq::db {

namespace {

// Lets a caller's predicate end SQLite statements running on its own thread. Watch installs Check
// on a connection, and Check reaches the innermost living stop through this thread-local pointer,
// which the constructor and destructor keep as a stack.
thread_local TDBQueryStop *t_stop = nullptr;

std::atomic<bool> g_hooked{false};
std::mutex g_hookLock;
std::function<void(const QString &)> g_hook;

// The text of the statement of `db` that runs now (the first one stepped).
QString runningStatement(sqlite3 *db)
{
    for (sqlite3_stmt *s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
        if (sqlite3_stmt_busy(s))
            return QString::fromUtf8(sqlite3_sql(s));
    }
    return {};
}

} // namespace

TDBQueryStop::TDBQueryStop(std::function<bool()> stop) : m_stop(std::move(stop)), m_outer(t_stop)
{
    t_stop = this;
}

TDBQueryStop::~TDBQueryStop()
{
    // Nested stops must end in reverse order, on the thread that made them, or this pointer would
    // name a dead one.
    t_stop = m_outer;
}

void TDBQueryStop::Watch(sqlite3 *db)
{
    sqlite3_progress_handler(db, 1000, &TDBQueryStop::Check, db);
}

void TDBQueryStop::SetCheckHook(std::function<void(const QString &)> hook)
{
    std::lock_guard lock(g_hookLock);
    g_hook = std::move(hook);
    g_hooked = bool(g_hook);
}

int TDBQueryStop::Check(void *db)
{
    TDBQueryStop *stop = t_stop;
    if (!stop)
        return 0;
    if (g_hooked.load()) {
        // Copied under the lock but called outside it, so a hook that waits does not block
        // SetCheckHook.
        std::function<void(const QString &)> hook;
        {
            std::lock_guard lock(g_hookLock);
            hook = g_hook;
        }
        if (hook)
            hook(runningStatement(static_cast<sqlite3 *>(db)));
    }
    if (!stop->m_stop || !stop->m_stop())
        return 0;
    stop->m_cut = true;
    // A nonzero return makes SQLite interrupt the statement.
    return 1;
}

} // namespace vq::db
