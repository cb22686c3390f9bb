// kt-sensor doctor: the adapter check of the window's 检查串口适配器 dialog, written for a terminal
// or a script. Its texts are the dialog's, in the English translation built into the program.
#include "adaptercheck.h"
#include "apphome.h"
#include "language.h"
#include "session.h"
#include "tooloptions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace cli {
namespace {

using adaptercheck::Check;
using adaptercheck::Result;

// The first line gets one prefix and every later line the other, so text of several lines stays in
// its column. Empty text still gives one line, the first prefix alone, and the block always ends
// with a newline.
QString indented(const QString &text, const QString &first, const QString &rest)
{
    QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        lines[i].prepend(i == 0 ? first : rest);
    return lines.join(u'\n') + u'\n';
}

QByteArray asText(const Invocation &run, const QList<Check> &checks)
{
    QString out = QStringLiteral("%1 at %2 baud\n").arg(run.port).arg(run.baud);
    for (const Check &check : checks) {
        // A failure is put in capitals to stand out. The word is padded to six characters, so
        // "FAIL" gets two spaces and later lines of the detail, indented by six, start under the
        // title.
        const QString word =
            check.result == Result::Fail ? QStringLiteral("FAIL") : adaptercheck::resultWord(check.result);
        out += indented(QStringLiteral("%1: %2").arg(check.title, check.detail), word.leftJustified(6),
                        QString(6, u' '));
        // Later lines of a fix are indented by 11, the width of six spaces plus "fix: ".
        if (!check.fix.isEmpty())
            out += indented(check.fix, QStringLiteral("      fix: "), QString(11, u' '));
    }
    out += adaptercheck::allPassed(checks) ? QStringLiteral("no check failed\n")
                                           : QStringLiteral("a check failed: the fix is under it\n");
    return out.toUtf8();
}

// Unlike the text report, a failure keeps its ordinary result word here, and "fix" is present even
// when it is empty, so a script finds the same keys in each check.
QByteArray asJson(const Invocation &run, const QList<Check> &checks)
{
    QJsonArray list;
    for (const Check &check : checks)
        list.append(QJsonObject{{QStringLiteral("id"), check.id},
                                {QStringLiteral("title"), check.title},
                                {QStringLiteral("result"), adaptercheck::resultWord(check.result)},
                                {QStringLiteral("detail"), check.detail},
                                {QStringLiteral("fix"), check.fix}});
    const QJsonObject report{{QStringLiteral("port"), run.port},
                             {QStringLiteral("baud"), run.baud},
                             {QStringLiteral("passed"), adaptercheck::allPassed(checks)},
                             {QStringLiteral("checks"), list}};
    // Compact form holds the report on one line, so reports appended to one file stay one per
    // line.
    return QJsonDocument(report).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

ExitStatus runDoctor(const Invocation &run)
{
    // kt-sensor speaks English, whatever language the window was left in.
    applyLanguage(Language::English);
    adaptercheck::CheckRequest request;
    request.port = run.port;
    request.baud = run.baud;
    // Echo removal comes from the saved tool options; the command line has no say in it here.
    request.removeEcho = readToolOptions(appHomeDir()).removeEcho;
    const QList<Check> checks = adaptercheck::runChecks(request);
    const QByteArray report = run.format == Format::Json ? asJson(run, checks) : asText(run, checks);

    if (run.output.isEmpty()) {
        std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
        std::fflush(stdout);
    } else {
        QFile file(run.output);
        // Appending keeps the reports of earlier runs. A short write counts as a failure, and the
        // status is then Usage even if the checks passed.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(report) != report.size()) {
            Session::message(
                QStringLiteral("--output: cannot write %1: %2").arg(run.output, file.errorString()));
            return ExitStatus::Usage;
        }
    }
    return adaptercheck::allPassed(checks) ? ExitStatus::Ok : ExitStatus::SensorFault;
}

} // namespace cli
