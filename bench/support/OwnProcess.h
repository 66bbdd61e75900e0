#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>

/*
    A case whose figure depends on what the process did before it (resident
    memory: earlier cases leave the heap and the OpenGL driver's state
    grown, and a later case reuses them) runs in a process of its own: the
    program starts itself again with only that case selected and reports
    the counters the new process measured. Alone or in the whole run, the
    case then measures the same fresh program.

        void Case(benchmark::State &state)
        {
            if (!ownprocess::isOwnProcess()) {
                ownprocess::run(state, "Case/" + std::to_string(state.range(0)), {"MiB"});
                return;
            }
            for (auto _ : state)
                state.counters["MiB"] = ...;
        }
*/
namespace ownprocess {

inline constexpr char variable[] = "MIROVAN_BENCH_OWN_PROCESS";

// Whether this process was started for one case alone.
inline bool isOwnProcess()
{
    return qEnvironmentVariableIsSet(variable);
}

// The result of the one case the started process ran, or why there is none.
inline QJsonObject runCase(const std::string &name, std::string &failure)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The name is followed by the case's options ("/iterations:1/..."): the
    // slash keeps "Case/1" from selecting "Case/10" too.
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                {QStringLiteral("--benchmark_filter=^%1/").arg(QString::fromStdString(name)),
                 QStringLiteral("--benchmark_format=json")});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        failure = "the case's own process failed";
        return {};
    }
    const QJsonArray results = QJsonDocument::fromJson(child.readAllStandardOutput())["benchmarks"].toArray();
    if (results.size() != 1) {
        failure = "the case's own process ran " + std::to_string(results.size()) + " cases, not one";
        return {};
    }
    QJsonObject result = results.first().toObject();
    if (result["error_occurred"].toBool())
        failure = result["error_message"].toString().toStdString();
    return result;
}

// The time the case's one iteration took in the started process, in
// seconds.
inline double iterationSeconds(const QJsonObject &result)
{
    const QString unit = result["time_unit"].toString();
    const double perSecond = unit == QLatin1String("ns")   ? 1e9
                             : unit == QLatin1String("us") ? 1e6
                             : unit == QLatin1String("ms") ? 1e3
                                                           : 1;
    return result["real_time"].toDouble() / perSecond;
}

// Runs the case `name` (its name and arguments, "Case/300/160") in a new
// process of this program and reports its time, label and `counters` as
// this case's. The case runs one iteration on manual time.
inline void run(benchmark::State &state, const std::string &name, std::initializer_list<const char *> counters)
{
    for (auto _ : state) {
        std::string failure;
        const QJsonObject result = runCase(name, failure);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        state.SetIterationTime(iterationSeconds(result));
        state.SetLabel(result["label"].toString().toStdString());
        for (const char *counter : counters)
            state.counters[counter] = result[QLatin1String(counter)].toDouble();
    }
}

} // namespace ownprocess
