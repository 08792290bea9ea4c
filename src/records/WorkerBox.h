// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Long work of a records window run on a worker while the window answers:
// after a moment an application-modal box shows the work's figure and
// "停止"; meanwhile the user's input reaches only that box, and the window
// keeps painting and serving its timers. The caller waits in a nested event
// loop, so it goes on as after a call, with the work's results in its hands.

#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

// What the work and the box share.
struct WorkerRun
{
    std::atomic<bool> stop{false};   // the user asked it to stop (or the program is stopping)
    std::atomic<bool> ended{false};
    std::atomic<qint64> done{0};     // the figure: how far the work is
    std::atomic<qint64> total{0};    // and where it ends (the work may change it)
    std::exception_ptr error;
    QString name;                    // the box's object name
    // Whether the work should end now, at its next step.
    bool Stopping() const;
    // Called by the work before each of its steps (a statement, a chunk of
    // rows): runs the tests' hook, then tells whether to go on.
    bool StepOn();
};

struct WorkerBoxText
{
    QString objectName; // the box's object name (tests find it by it)
    QString title;
    qint64 total = 0;   // the figure's end, as far as known at the start
    std::function<QString(qint64 done, qint64 total)> figure;
};

// Runs `work` on a worker; returns when it has ended (a stop waits for the
// step under way), true when it ran to its end, false when the user stopped
// it or the program is stopping its workers. Its errors are thrown here.
// The work touches no widget: it writes its own results, which the caller
// reads after the return, and its figure into `done`.
bool RunOnWorkerWithBox(const WorkerBoxText &text, const std::function<void(WorkerRun &)> &work);

// Tests: called on the worker by StepOn with the box's object name and the
// figure so far (an empty function: none).
void SetWorkerStep(std::function<void(const QString &name, qint64 done)> step);

// Runs `release` on a worker of its own, or here when none can start (the
// program is stopping).
void ReleaseOnWorker(const std::function<void()> &release);

// Frees on a worker what long work leaves behind: a few hundred thousand
// rows, strings and set entries take the window's thread a tenth of a second
// to free one by one. What `held` shares with others keeps for them.
template<class... T>
void FreeOnWorker(T &&...held)
{
    auto *bag = new std::tuple<std::decay_t<T>...>(std::move(held)...);
    ReleaseOnWorker([bag] { delete bag; });
}
