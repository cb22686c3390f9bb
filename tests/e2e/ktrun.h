// How the command-line end-to-end tests run kt-sensor as a user runs it: with its home directory
// given by the environment, waited for, and what it printed and how it ended collected.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>

namespace ktrun {

struct Run
{
    int exitCode = -1; // -1 when it crashed or had to be killed
    QString out;
    QString err;
};

// The system's environment with the tool's home directory set.
inline QProcessEnvironment environment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KT_SENSOR_TOOL_HOME"), home);
    return env;
}

// Waits for a started process with the event loop running, for a peer that lives in the test's
// own process; one that has not ended within a minute is killed.
inline Run finish(QProcess &process)
{
    Run run;
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Starts the program with the environment and waits for it as finish() does.
inline Run run(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    return finish(process);
}

} // namespace ktrun
