// SPDX-License-Identifier: GPL-3.0-or-later
// Hand-run timings of the regex engine and the lunar conversions over 100,000
// inputs. Disabled, so the suite never runs them:
//   build-tests/tests/foundation/foundation_tests --gtest_also_run_disabled_tests
//   --gtest_filter='AlgorithmsBenchmark.*'
#include "DateCn.h"
#include "Operate.h"
#include "ut_Regex.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Times regex searches and lunar date conversions over prepared batches and prints one line per
// measurement. Each test builds its inputs first, outside the timed part, then hands report() a
// closure that goes through the whole batch and returns a tally of the results. Nothing is
// asserted, so the printed figures are the only outcome. Every batch must hold exactly this many
// items, because report() divides by it.
constexpr int Inputs = 100000;

// Runs the closure once, with no warm-up. A run of 250,000,000 ns prints as 250.0 ms and 2500
// ns/input.
void report(const char *what, const std::function<qint64()> &run)
{
    QElapsedTimer timer;
    timer.start();
    const qint64 hits = run();
    const qint64 ns = timer.nsecsElapsed();
    std::printf("%-58s %8.1f ms  %7.0f ns/input  (%lld hits)\n", what, double(ns) / 1e6, double(ns) / Inputs,
                static_cast<long long>(hits));
}

// Mixes four kinds of text in equal parts, so each rule meets both hits and misses. The six-digit
// rule, for example, fits only the first kind: 25,000 hits.
QStringList regexInputs()
{
    QStringList inputs;
    inputs.reserve(Inputs);
    for (int i = 0; i < Inputs; ++i) {
        switch (i % 4) {
        case 0: inputs.append(QString::number(100000 + i % 900000)); break;
        case 1: inputs.append(QString::number(i) + u'-' + QString::number(i * 7)); break;
        case 2: inputs.append(i % 8 == 2 ? u"first.last@mail.com"_s : u"user%1@mail.cn"_s.arg(i)); break;
        default: inputs.append(u"一段不匹配的文字 %1 with words"_s.arg(i)); break;
        }
    }
    return inputs;
}

} // namespace

TEST(AlgorithmsBenchmark, DISABLED_Regex)
{
    const QStringList inputs = regexInputs();
    const QString rules[] = {u"^\\d{6}$"_s, u"^\\d*-?\\d+$"_s, u"^[\\w.]+@[\\w]+\\.(com|cn)$"_s, u"words$"_s,
                             u"(?i)USER\\d+"_s};
    for (const QString &rule : rules) {
        const QByteArray name = rule.toUtf8();
        // The joined label is a temporary that lives until report() returns, so its constData()
        // stays valid throughout.
        report(("RegexMatches (compile + search) " + name).constData(), [&] {
            qint64 hits = 0;
            for (const QString &in : inputs)
                hits += vq::RegexMatches(rule, in);
            return hits;
        });
        report(("  one engine, Exec only        " + name).constData(), [&] {
            // Built inside the closure, so its single compilation is timed too, spread over all
            // inputs.
            vq::TRegexEngine engine(rule);
            qint64 hits = 0;
            for (const QString &in : inputs)
                hits += engine.Exec(in);
            return hits;
        });
    }
}

TEST(AlgorithmsBenchmark, DISABLED_Lunar)
{
    QList<QDate> dates;
    dates.reserve(Inputs);
    const QDate first(1901, 1, 1);
    // The + 1 counts both end days, 54,787 in all.
    const qint64 span = first.daysTo(QDate(2050, 12, 31)) + 1;
    for (qint64 i = 0; i < Inputs; ++i)
        dates.append(first.addDays((i * 7919) % span)); // spread over the whole range
    report("LunarDateCode", [&] {
        qint64 sum = 0;
        for (const QDate &d : dates)
            sum += vq::LunarDateCode(d) < 0;
        return sum;
    });
    report("SolarToLunar", [&] {
        qint64 sum = 0;
        // Takes the day number counted from 1901-01-01 as 0. The result is dereferenced unchecked,
        // so the dates must stay in the supported range.
        for (const QDate &d : dates)
            sum += vq::SolarToLunar(first.daysTo(d))->day == 1;
        return sum;
    });
    report("GetLunarDateStrings", [&] {
        qint64 sum = 0;
        for (const QDate &d : dates)
            sum += vq::GetLunarDateStrings(d).size();
        return sum;
    });
    report("LunarFestivalName + SolarFestivalName", [&] {
        qint64 sum = 0;
        // A date with both festivals adds 2, and the time per input covers both calls.
        for (const QDate &d : dates)
            sum += !vq::LunarFestivalName(d).isEmpty() + !vq::SolarFestivalName(d).isEmpty();
        return sum;
    });
}
