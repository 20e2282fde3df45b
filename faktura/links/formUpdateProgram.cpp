/*
 * The update dialog shows the days since the last check and the reminder settings, and on request
 * asks the service for a newer version, downloads its installer and starts it. Settings are read
 * from `db_` on the first show and written back only by OK through `SaveSettings`; a check,
 * however, stamps the last-check row at once. `btnCheckClick` runs `askService` with errors
 * silenced, then `downloadAndStart` with errors reported. The download callback drives the
 * progress bar through the three `IdHTTP1Work` methods.
 */
#include "faktura/links/formUpdateProgram.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <climits>

#include "faktura/links/Service.h"
#include "faktura/links/ui_formUpdateProgram.h"
#include "platform/net/http.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/shell.h"

TfrmUpdateProgram::TfrmUpdateProgram(QWidget* owner, data::Connection* db)
    : Window(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TfrmUpdateProgram>()),
      db_(db) {
  ui->setupUi(this);
  handle(
      ui->btnCheck, &QPushButton::clicked, "btnCheckClick", [this] { btnCheckClick(); }, ui::Silent);
  handle(
      ui->btnOk, &QPushButton::clicked, "btnOkClick", [this] { btnOkClick(); }, ui::Standard);
  handle(
      ui->btnCancel, &QPushButton::clicked, "btnCancelClick", [this] { btnCancelClick(); }, ui::Standard);
  handle(
      ui->chkRememberMe, &QCheckBox::toggled, "chkRememberMeClick", [this] { chkRememberMeClick(); }, ui::Standard);
  // The up-down is the only way to change the read-only interval field.
  connect(ui->UpDown2, &QScrollBar::valueChanged, this,
          [this](int value) { ui->edtCheckFreq->setText(QString::number(value)); });
}

TfrmUpdateProgram::~TfrmUpdateProgram() = default;

// An invalid `today_` (the default) means the real date; `setToday` pins it.
QDate TfrmUpdateProgram::today() const { return today_.isValid() ? today_ : QDate::currentDate(); }

void TfrmUpdateProgram::showEvent(QShowEvent* event) {
  Window::showEvent(event);
  guarded(
      QStringLiteral("FormShow"), [this] { FormShow(); }, ui::Standard);
}

void TfrmUpdateProgram::firstShown() {
  // The application owns the dialog, but it opens over the window it was asked from.
  const QWidget* over = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
  // The dialog is centred over its parent's window, or else over the active window, but not over
  // itself.
  if (over && over != this) move(over->frameGeometry().center() - rect().center());
}

// Esc and closing the window both end the dialog with result 3, as Avbryt does.
void TfrmUpdateProgram::reject() { btnCancelClick(); }

void TfrmUpdateProgram::LoadSettings() {
  // Without a database nothing is read; the `DbError` is reported by the `guarded` call in
  // `showEvent`.
  if (!db_) throw data::DbError("Fakturadatabasen er ikke åpen");
  settings_ = LoadUpdateSettings(*db_, today());
  // `loaded_` is set only after a successful load, so a failed load is tried again on the next
  // show.
  loaded_ = true;
}

void TfrmUpdateProgram::SaveSettings() {
  settings_.remember = ui->chkRememberMe->isChecked();
  // The interval is read back from the field's text; text that is not a number gives 0.
  settings_.interval = ui->edtCheckFreq->text().toInt();
  SaveUpdateSettings(*db_, settings_, today());
}

void TfrmUpdateProgram::showDays(int days) {
  ui->lblDaysSinceUpdate->setText(QString::number(days));
  ui->lblDays->setText(DaysWord(days));
}

void TfrmUpdateProgram::showStatus(bool visible) {
  for (QWidget* w : std::initializer_list<QWidget*>{ui->Label3, ui->lblInformasjon, ui->lblDaysSinceUpdate,
                                                    ui->lblRight, ui->lblDays})
    w->setVisible(visible);
}

void TfrmUpdateProgram::FormShow() {
  // Settings are read only once, so later shows display `settings_` as it stands in memory.
  if (!loaded_) LoadSettings();
  ui->pnlDownload->hide();
  showStatus(true);
  showDays(settings_.daysSince);
  ui->chkRememberMe->setChecked(settings_.remember);
  chkRememberMeClick();  // also when the box kept its state
  ui->UpDown2->setValue(settings_.interval);
  // `setValue` emits nothing when the bar already holds this value, for example 30, so the field
  // is filled directly.
  ui->edtCheckFreq->setText(QString::number(settings_.interval));
}

void TfrmUpdateProgram::chkRememberMeClick() { ui->edtCheckFreq->setEnabled(ui->chkRememberMe->isChecked()); }

void TfrmUpdateProgram::btnOkClick() {
  SaveSettings();
  done(1);
}

void TfrmUpdateProgram::btnCancelClick() { done(3); }

bool TfrmUpdateProgram::askService(UpdateReply& reply) {
  // The check counts as done from here on, whatever follows.
  settings_.lastCheck = today();
  StampLastCheck(*db_, settings_.systemVersion, today());
  showDays(0);

  // No service object ends the check quietly.
  const std::unique_ptr<ServiceSoap> service = GetServiceSoap(true, UpdateHost() + "/TavlundWS/Service.asmx?Wsdl");
  if (!service) return false;
  // The service is sent the stored system version as decimal text, for example "64".
  const QString answer = service->FaktChkProgUpdate(QString::number(settings_.systemVersion));
  // An empty answer means there is no newer version.
  if (answer.isEmpty()) {
    ui::dialogs().message(QStringLiteral("Du har siste versjon av programmet."), ui::Icon::Information,
                          QStringLiteral("Tavlund Devared Informasjon"));
    return false;
  }
  reply = ParseUpdateReply(answer);
  return ui::dialogs().ask(UpdateQuestion(reply.information), QStringLiteral("Ny versjon tilgjengelig!"),
                           ui::Buttons::YesNo, ui::Icon::Question) == ui::Answer::Yes;
}

void TfrmUpdateProgram::btnCheckClick() {
  // Service, network and database failures up to the question end the check without a word.
  UpdateReply reply;
  bool wanted = false;
  // `guarded` returns false when the step threw; both such a failure and a "No" answer end the
  // check here.
  if (!guarded(
          QStringLiteral("btnCheckClick"), [&] { wanted = askService(reply); }, ui::Silent) ||
      !wanted)
    return;
  guarded(
      QStringLiteral("btnCheckClick"), [&] { downloadAndStart(reply); }, ui::Standard);
}

void TfrmUpdateProgram::downloadAndStart(const UpdateReply& reply) {
  ui::FileDialogSpec request;
  request.folder = ProposedInstallerFolder();
  request.fileName = ProposedInstallerName(reply.version);
  request.filter = QStringLiteral("exe fil|*.exe");
  const auto choice = ui::dialogs().saveFile(request);
  // A cancelled save dialog ends the check before the panel is shown.
  if (!choice) return;
  const QString file = choice->fileName;

  ui->pnlDownload->show();
  showStatus(false);
  // Pending events are handled and the dialog is repainted so the panel shows before the download
  // runs.
  QCoreApplication::processEvents();
  repaint();

  try {
    // An existing file is removed first; if that fails, the error goes to the catch below and is
    // reported.
    if (QFileInfo::exists(file) && !QFile::remove(file))
      throw net::NetError(QStringLiteral("Kan ikke slette %1").arg(QDir::toNativeSeparators(file)));
    // A range of 0 to 0 makes the bar busy until the total size is known.
    IdHTTP1WorkBegin(0);
    net::RequestOptions options;
    options.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
    options.accept = "text/html, */*";
    // Streamed to disk: the installer is not held in memory, and a broken download leaves no file.
    net::download(
        QUrl(reply.address), file,
        [this](qint64 received, qint64 total) {
          // The maximum is set once the total is known, for example to 5000000 bytes for a
          // 5000000-byte file; later calls with the same total leave it as it is.
          if (total > 0 && ui->pbDownload->maximum() != total) IdHTTP1WorkBegin(total);
          IdHTTP1Work(received);
        },
        options);
    IdHTTP1WorkEnd();
  } catch (const std::exception& e) {
    // The panel stays, but a bar still busy would say the download goes on.
    if (ui->pbDownload->maximum() == ui->pbDownload->minimum()) ui->pbDownload->setRange(0, 1);
    ui::dialogs().message(QStringLiteral("Klarte ikke å laste ned filen pga.:") + QString::fromUtf8(e.what()));
    return;
  }

  // Devared closes only when the installer really started; otherwise the saved file stays for the user.
  if (!ui::shellOpen(file)) {
    ui::dialogs().message(QStringLiteral("Klarte ikke å starte %1").arg(QDir::toNativeSeparators(file)));
    return;
  }
  done(kInstallerStarted);
}

void TfrmUpdateProgram::IdHTTP1WorkBegin(qint64 size) {
  // The bar holds an `int`, so the size is clamped: 3 GB becomes `INT_MAX`, and a negative size
  // becomes 0.
  ui->pbDownload->setMaximum(static_cast<int>(std::clamp<qint64>(size, 0, INT_MAX)));
  ui->pbDownload->setValue(0);
}

void TfrmUpdateProgram::IdHTTP1Work(qint64 received) {
  // `received` is clamped to the maximum, so while the maximum is 0 the value stays 0.
  ui->pbDownload->setValue(static_cast<int>(qMin<qint64>(received, ui->pbDownload->maximum())));
  ui->pbDownload->repaint();
}

void TfrmUpdateProgram::IdHTTP1WorkEnd() { ui->pbDownload->setValue(ui->pbDownload->maximum()); }
