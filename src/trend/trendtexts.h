// The operator's texts of the measurement recording and the trend window, in one catalogue for
// Qt Linguist.
#pragma once

#include "captions.h"
#include "messages.h"

#include <QString>

namespace trendtexts {

// Menu items keep their captions (captions.h), so that they follow a change of language.
Caption recordAction();
QString recordTitle();
QString csvFilter();
OperatorMessage recordFailed(const QString &path, const QString &reason);

Caption trendAction();
QString trendTitle();
QString span();
QString spanName(int index); // the spans of TrendWindow::Spans, in their order
QString follow();
QString savePicture();
QString clear();
QString moisture();
QString temperature();
QString moistureAxis();
QString temperatureAxis();
QString pictureTitle();
QString pngFilter();
OperatorMessage pictureFailed(const QString &path);

} // namespace trendtexts
