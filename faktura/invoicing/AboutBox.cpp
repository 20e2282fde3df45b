/*
 * Shows the about dialog. The constructor fills the fixed texts and styles three labels as links.
 * An event filter turns a left release on one of them into opening its web or mail address through
 * the shell. A window-wide Ctrl+Alt+A action opens the voucher administration with the main
 * window's connection and end function. The version texts are set by FormActivate, which runs on
 * the first non-spontaneous show and on every activation.
 */
#include "faktura/invoicing/AboutBox.h"

#include <QAction>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>
#include <stdexcept>

#include "faktura/invoicing/AdminFakturaliste.h"
#include "faktura/invoicing/ui_AboutBox.h"
#include "platform/ui/shell.h"

const QString TfrmAboutBox::kInternett = QStringLiteral("www.grenvik-tavlund.example.no");
const QString TfrmAboutBox::kEpost = QStringLiteral("post@grenvik-tavlund.example.no");
const QString TfrmAboutBox::kSupportEpost = QStringLiteral("support@grenvik-tavlund.example.no");
const QString TfrmAboutBox::kSupportTelefon = QStringLiteral("75 00 12 34");

namespace {

void apne(const QString& adresse) {
  // A failed shell open becomes a runtime_error naming the address, so the click handler's guard
  // receives it instead of the failure passing silently.
  if (!ui::shellOpen(adresse)) throw std::runtime_error(QStringLiteral("Kan ikke åpne %1.").arg(adresse).toStdString());
}

}  // namespace

TfrmAboutBox::TfrmAboutBox(QWidget* owner, Hoved hoved)
    : Window(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TfrmAboutBox>()),
      hoved_(std::move(hoved)) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("frmAboutBox"));
  setProperty("helpContext", 1);

  Q_INIT_RESOURCE(AboutBox);
  ui->ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/devared/AboutBox.jpg")));
  QFont navn = ui->ProductName->font();
  navn.setBold(true);
  // Scaled rather than offset: a 10 pt name becomes 13 pt.
  navn.setPointSizeF(navn.pointSizeF() * 1.3);
  ui->ProductName->setFont(navn);
  ui->Memo1->setPlainText(QStringLiteral("Grenvik Tavlund AS\nStorgata 12\n8006 Bodø"));
  // Exactly three text lines high plus 8 pixels, so the three-line address fits in the memo.
  ui->Memo1->setFixedHeight(ui->Memo1->fontMetrics().lineSpacing() * 3 + 8);
  // With the viewport's background fill off, the memo shows the dialog's background rather than an
  // edit field's.
  ui->Memo1->viewport()->setAutoFillBackground(false);
  ui->lblMail->setText(kEpost);
  ui->lblInternett->setText(kInternett);
  ui->lblSupportMail->setText(kSupportEpost);
  ui->Label10->setText(kSupportTelefon);
  for (QLabel* lenke : {ui->lblMail, ui->lblInternett, ui->lblSupportMail}) {
    lenke->setCursor(Qt::PointingHandCursor);
    lenke->setStyleSheet(QStringLiteral("color: palette(link); text-decoration: underline;"));
    // Labels have no click signal; eventFilter below catches the mouse release on each of these
    // three.
    lenke->installEventFilter(this);
  }

  // Fixed at the layout's size hint, taken only after the texts and fonts above are set, since
  // both change the hint.
  setFixedSize(sizeHint());

  auto* list = new QObject(this);
  list->setObjectName(QStringLiteral("ActionList1"));
  VisListe_ = new QAction(QStringLiteral("VisListe"), list);
  VisListe_->setObjectName(QStringLiteral("VisListe"));
  VisListe_->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A));
  VisListe_->setShortcutContext(Qt::WindowShortcut);
  addAction(VisListe_);  // a shortcut only: no item or button shows it

  handle(
      ui->OKButton, &QPushButton::clicked, "OKButtonClick", [this] { done(QDialog::Accepted); }, ui::Standard);
  handle(
      VisListe_, &QAction::triggered, "VisListeExecute", [this] { VisListeExecute(); }, ui::Standard);
}

TfrmAboutBox::~TfrmAboutBox() = default;

void TfrmAboutBox::showEvent(QShowEvent* event) {
  // Only shows the program asks for are centred on the primary screen's available area. A
  // spontaneous show, which comes from the window system, keeps the box where it is.
  if (!event->spontaneous()) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
  }
  Window::showEvent(event);
  // Without a window manager nothing activates the box: its first show stands in.
  if (!event->spontaneous())
    guarded(
        QStringLiteral("FormActivate"), [this] { FormActivate(); }, ui::Standard);
}

bool TfrmAboutBox::event(QEvent* event) {
  // The base handles every event first and its result is returned unchanged. Because of the
  // activation check below, FormActivate runs again each time the box is activated.
  const bool handled = Window::event(event);
  if (event->type() == QEvent::WindowActivate)
    guarded(
        QStringLiteral("FormActivate"), [this] { FormActivate(); }, ui::Standard);
  return handled;
}

void TfrmAboutBox::FormActivate() {
  // Without a version (the main window found none) the design text stays.
  if (!hoved_.ProgramVersjon.isEmpty()) ui->lblBuild->setText(hoved_.ProgramVersjon);
  // With an empty short version, only the fixed name and its trailing space remain.
  ui->ProductName->setText(QStringLiteral("Tavlund Devared ") + hoved_.ProgramVersjonKort);
}

void TfrmAboutBox::lblInternettClick() { apne(QStringLiteral("https://") + kInternett); }

void TfrmAboutBox::lblMailClick() { apne(QStringLiteral("mailto:") + kEpost); }

void TfrmAboutBox::lblSupportMailClick() { apne(QStringLiteral("mailto:") + kSupportEpost); }

void TfrmAboutBox::VisListeExecute() {
  // The administration gets only the connection and the end function from the main window's
  // values.
  ui::execFreed<TfrmAdminFakturaliste>(this, TfrmAdminFakturaliste::Hoved{hoved_.ADOConnection1, hoved_.avslutt});
}

bool TfrmAboutBox::eventFilter(QObject* watched, QEvent* event) {
  // Only a left-button release counts. The event is always passed on to the base, so the label
  // still receives it.
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == ui->lblInternett) guarded(QStringLiteral("lblInternettClick"), [this] { lblInternettClick(); });
    if (watched == ui->lblMail) guarded(QStringLiteral("lblMailClick"), [this] { lblMailClick(); });
    if (watched == ui->lblSupportMail)
      guarded(QStringLiteral("lblSupportMailClick"), [this] { lblSupportMailClick(); });
  }
  return Window::eventFilter(watched, event);
}
