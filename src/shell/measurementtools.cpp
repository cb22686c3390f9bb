#include "measurementtools.h"

#include "captions.h"
#include "csvlogfile.h"
#include "csvrows.h"
#include "linemonitor.h"
#include "clientarea.h"
#include "measurementdecoder.h"
#include "messages.h"
#include "observationpanel.h"
#include "requeststate.h"
#include "scandialog.h"
#include "scantexts.h"
#include "sensorscan.h"
#include "linelink.h"
#include "soilreading.h"
#include "menuhost.h"
#include "trendtexts.h"
#include "trendwindow.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>

#include <cmath>

namespace {

// A read answer's whole words as they came, in order.
QList<quint16> answerWords(const QByteArray &answer)
{
    QList<quint16> words;
    for (const DecodedWord &word : decodeMeasurement(answer, 0.0))
        words << word.word;
    return words;
}

} // namespace

MeasurementTools::MeasurementTools(ClientArea &client, LineLink &serial, LineMonitor &monitor,
                                   MessageSink &messages, QWidget *windows, SaveDialog *saveDialog)
    : QObject(windows), m_client(client), m_serial(serial), m_messages(messages), m_windows(windows),
      m_saveDialog(saveDialog ? *saveDialog : m_fileDialog)
{
    m_csv = new CsvLogFile(this);
    // Queued: the failing row is written from inside the link's arrival, which should finish before
    // a message box runs its own event loop.
    connect(m_csv, &CsvLogFile::failed, this, &MeasurementTools::recordingFailed, Qt::QueuedConnection);
    m_scan = std::make_unique<SensorScan>(m_serial, m_client.state());

    m_record = new QAction(this);
    captions::setCaption(m_record, trendtexts::recordAction());
    m_record->setObjectName(QStringLiteral("recordCsvAction"));
    m_record->setCheckable(true);
    connect(m_record, &QAction::triggered, this, &MeasurementTools::setRecording);
    m_trend = new QAction(this);
    captions::setCaption(m_trend, trendtexts::trendAction());
    m_trend->setObjectName(QStringLiteral("trendAction"));
    connect(m_trend, &QAction::triggered, this, &MeasurementTools::showTrend);
    m_scanAction = new QAction(this);
    captions::setCaption(m_scanAction, scantexts::menuAction());
    m_scanAction->setObjectName(QStringLiteral("scanAction"));
    connect(m_scanAction, &QAction::triggered, this, &MeasurementTools::openScan);

    connect(&monitor, &LineMonitor::transactionClosed, this, &MeasurementTools::exchangeClosed);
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

void MeasurementTools::exchangeClosed(const Transaction &transaction)
{
    // The client area's own polls only: a lent line carries the scan's or the bus overview's reads,
    // and the window's other requests read parameters. The monitor closes an exchange as its answer
    // completes, before anyone takes the bytes, so the request outstanding is still this one.
    const RequestState &state = m_client.state();
    if (transaction.kind != TransactionKind::Exchange || state.kind != RequestKind::Poll || state.lineLent)
        return;
    // The boxes show whatever the answer's words were, by position; a record holds measurements
    // only: from an answer the monitor found sound, by register number.
    if (transaction.isProblem())
        return;
    const QByteArray &answer = transaction.classification.answer;
    const std::optional<SoilReading> reading = soilReading(transaction.request, answer);
    if (!reading)
        return;
    const auto text = [](const std::optional<qint32> &centi) {
        return centi ? SoilReading::text(*centi) : QString();
    };
    const auto plotted = [](const std::optional<qint32> &centi) { return centi ? float(*centi) / 100 : NAN; };
    // The plot needs only the instant; the local time, which asks the time zone rules, only a row.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_csv->isOpen())
        m_csv->appendRow(csvrows::measurementFields(QDateTime::fromMSecsSinceEpoch(now),
                                                    quint8(transaction.request[0]),
                                                    text(reading->moistureCenti),
                                                    text(reading->temperatureCenti), answerWords(answer)));
    m_series.append(now, plotted(reading->moistureCenti), plotted(reading->temperatureCenti));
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
        connect(m_scanDialog, &ScanDialog::useFound, &m_client, &ClientArea::showFoundSensor);
    }
    m_scanDialog->setPortNumber(m_serial.settings().port);
    m_scanDialog->show();
    m_scanDialog->raise();
}

MeasurementTools *installMeasurementTools(MenuHost &window, LineLink &serial, LineMonitor &monitor,
                                          MessageSink &messages)
{
    auto *tools = new MeasurementTools(*window.client(), serial, monitor, messages, window.hostWindow());
    window.fileMenu()->insertAction(window.quitAction(), tools->recordAction());
    window.viewMenu()->addAction(tools->trendAction());
    window.toolsMenu()->addAction(tools->scanAction());
    return tools;
}
