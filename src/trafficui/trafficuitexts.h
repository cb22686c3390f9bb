// The operator texts of the windows and bars around the client area that watch the line: the menu
// items, the options dialog, the status bar, the traffic log window and the recording. Each goes
// through the "TrafficUi" translation context with the Chinese text as its source.
#pragma once

#include "captions.h"
#include "messages.h"

#include <QString>
#include <optional>

namespace trafficuitexts {

// Menu items, kept as captions so that a change of language sets them again.
Caption recordToFileAction(); // 文件 → 记录通讯到文件…
Caption trafficLogAction();   // 查看 → 通讯记录
Caption optionsAction();      // 工具 → 通讯选项…

// The options dialog.
QString optionsTitle();
QString answerTimeoutLabel();
QString millisecondsSuffix();
QString removeEchoOption();
QString autoReconnectOption();
OperatorMessage optionsNotSaved(const QString &path);

// The status bar.
QString lastOutcomeName();   // accessible names of its labels
QString countersName();
QString responseTimesName();
// "无应答：检查 A/B 接线、波特率、设备地址和供电"; the name alone when it has no hint.
QString lastOutcome(const QString &outcome, const QString &hint);
// "用时 12.3 / 14.0 / 30.1 ms" (last, mean, max), a dash for a time not yet measured.
QString responseTimes(const std::optional<double> &last, const std::optional<double> &mean,
                      const std::optional<double> &max);

// The traffic log window.
QString trafficLogTitle();
Caption problemsOnly();
Caption copyRows();
Caption saveLogAs();
QString droppedRowsName();

// Recording and saving the log.
QString recordDialogTitle();
QString saveLogDialogTitle();
QString csvFilter();
// path and the system's reason, as the file reported them.
OperatorMessage recordingFailed(const QString &path, const QString &reason);
OperatorMessage logNotSaved(const QString &path, const QString &reason);

} // namespace trafficuitexts
