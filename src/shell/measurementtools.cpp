#include "measurementtools.h"

#include "csvlogfile.h"
#include "csvrows.h"
#include "mainwindow.h"
#include "messages.h"
#include "observationpanel.h"
#include "scandialog.h"
#include "scantexts.h"
#include "sensorscan.h"
#include "seriallink.h"
#include "toolwindow.h"
#include "trendtexts.h"
#include "trendwindow.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>

#include <charconv>
#include <cmath>

namespace {

enum ValueBox { MoistureBox = 0, TemperatureBox = 1 };

// A box this answer filled, as a number for the plot; a box it left alone is no point. A filled
// box holds a number as the decoder writes it ("23.45", "-3.10"), read back here without QLocale,
// whose parser costs more than everything else a point does.
float plotted(const ShownMeasurement &shown, int box)
{
    if (!shown.filledBoxes.contains(box) || box >= shown.boxes.size())
        return NAN;
    const QString &text = shown.boxes[box];
    char digits[32];
    if (text.size() >= qsizetype(sizeof digits))
        return NAN;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() > 0x7f)
            return NAN;
        digits[i] = char(text[i].unicode());
    }
    const char *end = digits + text.size();
    float value = NAN;
    const auto [stop, error] = std::from_chars(digits, end, value);
    return error == std::errc() && stop == end ? value : NAN;
}

QString boxText(const ShownMeasurement &shown, int box)
{
    return box < shown.boxes.size() ? shown.boxes[box] : QString();
}

} // namespace

MeasurementTools::MeasurementTools(MainWindow &client, SerialLink &serial, MessageSink &messages,
                                   QWidget *windows, SaveDialog *saveDialog)
    : QObject(windows), m_client(client), m_serial(serial), m_messages(messages), m_windows(windows),
      m_saveDialog(saveDialog ? *saveDialog : m_fileDialog)
{
    m_csv = new CsvLogFile(this);
    // Queued: the failing row is written from inside the receive handler, which should finish
    // before a message box runs its own event loop.
    connect(m_csv, &CsvLogFile::failed, this, &MeasurementTools::recordingFailed, Qt::QueuedConnection);
    m_scan = std::make_unique<SensorScan>(m_serial, m_client.state());

    m_record = new QAction(trendtexts::recordAction(), this);
    m_record->setObjectName(QStringLiteral("recordCsvAction"));
    m_record->setCheckable(true);
    connect(m_record, &QAction::triggered, this, &MeasurementTools::setRecording);
    m_trend = new QAction(trendtexts::trendAction(), this);
    m_trend->setObjectName(QStringLiteral("trendAction"));
    connect(m_trend, &QAction::triggered, this, &MeasurementTools::showTrend);
    m_scanAction = new QAction(scantexts::menuAction(), this);
    m_scanAction->setObjectName(QStringLiteral("scanAction"));
    connect(m_scanAction, &QAction::triggered, this, &MeasurementTools::openScan);

    connect(m_client.observationPanel(), &ObservationPanel::measurementShown, this,
            &MeasurementTools::takeMeasurement);
}

MeasurementTools::~MeasurementTools()
{
    // They read the series and the scan held here; with the tool window they are gone already.
    delete m_trendWindow;
    delete m_scanDialog;
}

TrendWindow *MeasurementTools::trendWindow() const
{
    return m_trendWindow;
}

ScanDialog *MeasurementTools::scanDialog() const
{
    return m_scanDialog;
}

bool MeasurementTools::isRecording() const
{
    return m_csv->isOpen();
}

void MeasurementTools::setRecording(bool on)
{
    m_csv->close();
    if (on) {
        const QString suggested = inDocumentsFolder(
            QStringLiteral("kt-sensor-%1.csv")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
        const QString path =
            m_saveDialog.chooseSaveFile(m_windows, trendtexts::recordTitle(), suggested, trendtexts::csvFilter());
        // A file that does not open says so through failed().
        if (!path.isEmpty())
            m_csv->open(path, csvrows::measurementHeader());
    }
    m_record->setChecked(m_csv->isOpen());
}

void MeasurementTools::recordingFailed(const QString &path, const QString &reason)
{
    m_csv->close();
    m_record->setChecked(false);
    m_messages.show(trendtexts::recordFailed(path, reason));
}

void MeasurementTools::takeMeasurement(const ShownMeasurement &shown)
{
    // The plot needs only the instant; the local time, which asks the time zone rules, only a row.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_csv->isOpen())
        m_csv->appendRow(csvrows::measurementFields(QDateTime::fromMSecsSinceEpoch(now), shown.address,
                                                    boxText(shown, MoistureBox), boxText(shown, TemperatureBox),
                                                    shown.registers));
    m_series.append(now, plotted(shown, MoistureBox), plotted(shown, TemperatureBox));
    if (m_trendWindow)
        m_trendWindow->pointsAdded();
}

void MeasurementTools::showTrend()
{
    if (!m_trendWindow)
        m_trendWindow = new TrendWindow(m_series, m_saveDialog, m_messages, m_windows);
    m_trendWindow->show();
    m_trendWindow->raise();
    m_trendWindow->activateWindow();
}

void MeasurementTools::openScan()
{
    // The scan has the line to itself; the loop would otherwise poll through it.
    m_client.observationPanel()->stopLoop();
    if (!m_scanDialog) {
        m_scanDialog = new ScanDialog(*m_scan, m_messages, m_windows);
        m_scanDialog->setWindowModality(Qt::WindowModal);
        connect(m_scanDialog, &ScanDialog::useFound, &m_client, &MainWindow::showFoundSensor);
    }
    m_scanDialog->setPortNumber(m_serial.settings().port);
    m_scanDialog->show();
    m_scanDialog->raise();
}

MeasurementTools *installMeasurementTools(ToolWindow &window, SerialLink &serial, MessageSink &messages)
{
    auto *tools = new MeasurementTools(*window.client(), serial, messages, &window);
    QMenu *file = window.fileMenu();
    auto *quit = file->findChild<QAction *>(QStringLiteral("quitAction"));
    file->insertAction(quit, tools->recordAction());
    window.viewMenu()->addAction(tools->trendAction());
    window.toolsMenu()->addAction(tools->scanAction());
    return tools;
}
