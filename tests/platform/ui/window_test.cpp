#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <stdexcept>

#include "platform/ui/qt_dialogs.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/stacking.h"

namespace tavlund_test {

class TfrmProve : public ui::Window<QDialog> {
  Q_OBJECT
 public:
  explicit TfrmProve(QWidget* owner, std::function<void()> body = {}, ui::CatchRule rule = ui::Report) : Window(owner) {
    btnOK = new QPushButton(this);
    handle(
        btnOK, &QPushButton::clicked, "btnOKClick",
        [this, body] {
          cursorWhileRunning = QGuiApplication::overrideCursor() != nullptr;
          if (body) body();
        },
        rule);
  }
  QPushButton* btnOK;
  bool cursorWhileRunning = false;
  int firstShows = 0;

 protected:
  void firstShown() override { ++firstShows; }
};

class TfrmEnkel : public ui::Window<QWidget> {
  Q_OBJECT
 public:
  explicit TfrmEnkel(QWidget* owner) : Window(owner) { setObjectName("frmEnkel"); }
};

class TfrmRamme : public ui::Window<QMainWindow> {
  Q_OBJECT
 public:
  using Window::Window;
};

// A list that stays on top of the program's other windows.
class TfrmListe : public ui::Window<QDialog> {
  Q_OBJECT
 public:
  explicit TfrmListe(QWidget* owner) : Window(owner) {
    setWindowTitle("Liste");
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
  }
};

}  // namespace tavlund_test

using tavlund_test::TfrmProve;

struct NonStd {};

TEST(WindowBase, HandlersReportUnderTheClassNameByTheirCatchRule) {
  ui::ScriptedDialogService s;
  ui::ScopedDialogs scope(s);
  TfrmProve w(nullptr);
  struct Case {
    ui::CatchRule rule;
    std::function<void()> body;
    bool done;
    ui::ShownDialog::Kind kind;
    QString text;
  };
  auto fail = [] { throw std::runtime_error("Feil i data"); };
  auto odd = [] { throw NonStd{}; };
  const Case cases[] = {
      {ui::Report, fail, false, ui::ShownDialog::Kind::Message, "TfrmProve::btnOKClick: Feil i data "},
      {ui::Report, odd, false, ui::ShownDialog::Kind::Error, "Ukjent feil"},  // passed on
      {ui::Report.orSay("Feil ved lagring."), odd, false, ui::ShownDialog::Kind::Message,
       "TfrmProve::btnOKClick: Feil ved lagring."},
      {ui::Report.withPrefix("TfrmHoved::mnuPurring1Click: "), fail, false, ui::ShownDialog::Kind::Message,
       "TfrmHoved::mnuPurring1Click: Feil i data "},
      {ui::Standard, fail, false, ui::ShownDialog::Kind::Error, "Feil i data"},
  };
  for (const Case& c : cases) {
    s.clear();
    EXPECT_EQ(w.guarded("btnOKClick", c.body, c.rule), c.done) << c.text.toStdString();
    ASSERT_EQ(s.shown().size(), 1) << c.text.toStdString();
    EXPECT_EQ(s.shown()[0].kind, c.kind) << c.text.toStdString();
    EXPECT_EQ(s.shown()[0].text, c.text);
  }
  s.clear();
  EXPECT_FALSE(w.guarded("x", fail, ui::Silent));
  EXPECT_TRUE(w.guarded("x", [] {}));
  EXPECT_TRUE(s.shown().isEmpty());

  // The settings window reports under its own text before the handler's name.
  w.setHandlerPrefix("Innstillinger - ");
  w.guarded("btnOKClick", odd, ui::Report.orSay("Feil ved lagring."));
  EXPECT_EQ(s.lastText(), "Innstillinger - btnOKClick: Feil ved lagring.");
}

// Notes whether the hourglass was still up when a message came.
class CursorAtMessage : public ui::ScriptedDialogService {
 public:
  void message(const QString& text, ui::Icon icon, const QString& title) override {
    hourglass = QGuiApplication::overrideCursor() != nullptr;
    ScriptedDialogService::message(text, icon, title);
  }
  bool hourglass = true;
};

TEST(WindowBase, ConnectedHandlerIsGuardedAndHoldsTheHourglassUntilTheMessage) {
  CursorAtMessage s;
  ui::ScopedDialogs scope(s);
  TfrmProve w(
      nullptr, [] { throw std::runtime_error("Skriver mangler"); }, ui::Report.withHourglass());
  w.btnOK->click();  // an exception must not reach Qt
  EXPECT_TRUE(w.cursorWhileRunning);
  EXPECT_FALSE(s.hourglass);
  EXPECT_EQ(s.lastText(), "TfrmProve::btnOKClick: Skriver mangler ");
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(WindowBase, FirstShowRunsOnce) {
  TfrmProve w(nullptr);
  w.show();
  w.hide();
  w.show();
  EXPECT_EQ(w.firstShows, 1);
}

TEST(WindowBase, ThreeLifetimes) {
  QWidget owner;
  // Modal and freed: the modal result comes back and the window is gone.
  QTimer::singleShot(0, [&] { owner.findChild<TfrmProve*>()->done(2000); });
  EXPECT_EQ(ui::execFreed<TfrmProve>(&owner), 2000);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(owner.findChild<TfrmProve*>(), nullptr);

  // Modal and kept: each opening makes another window that stays with the owner.
  QTimer::singleShot(0, [&] { owner.findChildren<TfrmProve*>().last()->reject(); });
  TfrmProve* kept = ui::execKept<TfrmProve>(&owner);
  QTimer::singleShot(0, [&] { owner.findChildren<TfrmProve*>().last()->close(); });
  ui::execKept<TfrmProve>(&owner);
  EXPECT_EQ(owner.findChildren<TfrmProve*>().size(), 2);
  EXPECT_FALSE(kept->isVisible());

  // Modeless: shown at once; closing only hides it. A main window works the same way.
  auto* list = ui::showModeless<tavlund_test::TfrmRamme>(&owner);
  EXPECT_TRUE(list->isVisible());
  EXPECT_TRUE(list->isWindow());
  list->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(owner.findChildren<tavlund_test::TfrmRamme*>().size(), 1);
  EXPECT_FALSE(list->isVisible());

  // A plain widget shown modal ends when it is hidden.
  QTimer::singleShot(0, [&] { owner.findChild<QWidget*>("frmEnkel")->close(); });
  EXPECT_EQ(ui::execFreed<tavlund_test::TfrmEnkel>(&owner), 0);
  EXPECT_EQ(owner.findChild<QWidget*>("frmEnkel"), nullptr);
}

TEST(WindowBase, AnMdiChildIsAWindowOfItsOwn) {
  ui::ScriptedDialogService s;
  ui::ScopedDialogs scope(s);
  QMdiArea area;
  auto* child = new tavlund_test::TfrmEnkel(nullptr);
  QSpinBox* box = new QSpinBox(child);
  int seen = 0;
  // The signal's argument reaches a handler that takes it.
  child->handle(box, &QSpinBox::valueChanged, "SpinEdit1Change", [&](int v) {
    seen = v;
    throw std::runtime_error("for stor");
  });
  area.addSubWindow(child)->show();
  area.show();
  box->setValue(7);
  EXPECT_EQ(seen, 7);
  EXPECT_EQ(s.lastText(), "TfrmEnkel::SpinEdit1Change: for stor ");
  EXPECT_FALSE(child->isWindow());
}

namespace {

struct Stacking {
  QWidget* window = nullptr;  // the modal window or dialog while it ran
  QWidget* parent = nullptr;
  QWindow* transientParent = nullptr;
  bool onTop = false;
};

// Runs `open`, which shows a modal window or dialog, notes where that window stands and closes it.
Stacking whileModal(const std::function<void()>& open) {
  Stacking seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    poll.stop();
    seen = {modal, modal->parentWidget(), modal->windowHandle()->transientParent(),
            bool(modal->windowFlags() & Qt::WindowStaysOnTopHint)};
    if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
  });
  poll.start(5);
  open();
  return seen;
}

void activate(QWidget* w) {
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

}  // namespace

// A window or dialog opened while a stay-on-top list is shown must not open behind that list,
// which would then take no clicks: it stands over the window that is active when it opens, and
// stays on top itself; its owner stays the one that frees it.
TEST(WindowStacking, NewWindowsAndDialogsOpenOverTheActiveWindowAndTheStayOnTopOnes) {
  tavlund_test::TfrmRamme hoved;
  hoved.setWindowTitle("Hoved");
  hoved.show();
  activate(&hoved);
  auto* list = ui::showModeless<tavlund_test::TfrmListe>(&hoved);
  ui::QtDialogService qt;
  ui::ScopedDialogs scope(qt);

  // From the main window's menu, with the list shown.
  activate(&hoved);
  Stacking s = whileModal([&] { ui::execFreed<TfrmProve>(&hoved); });
  EXPECT_EQ(s.parent, &hoved);
  EXPECT_TRUE(s.onTop);

  // From the list: over the list.
  activate(list);
  s = whileModal([&] { ui::execFreed<TfrmProve>(&hoved); });
  EXPECT_EQ(s.parent, &hoved);
  EXPECT_EQ(s.transientParent, list->windowHandle());
  EXPECT_TRUE(s.onTop);
  s = whileModal([&] { ui::dialogs().message("Melding"); });
  EXPECT_EQ(s.parent, list);
  EXPECT_TRUE(s.onTop);
  ui::FileDialogSpec lagre;
  lagre.title = "Lagre";
  s = whileModal([&] { ui::dialogs().saveFile(lagre); });
  EXPECT_EQ(s.parent, list);

  // A dialog has just closed and the activation has not come back: the list was active last.
  QApplication::setActiveWindow(nullptr);
  EXPECT_EQ(ui::activeTopWindow(), list);
  s = whileModal([&] { ui::dialogs().ask("Sikker?", "Spørsmål", ui::Buttons::YesNo, ui::Icon::Question); });
  EXPECT_EQ(s.parent, list);

  // Without a stay-on-top window nothing else is put on top, and a window that was put there
  // returns to its own choice.
  list->hide();
  activate(&hoved);
  s = whileModal([&] { ui::dialogs().message("Melding"); });
  EXPECT_EQ(s.parent, &hoved);
  EXPECT_FALSE(s.onTop);
  TfrmProve kept(&hoved);
  kept.setWindowFlag(Qt::Window);
  list->show();
  activate(&hoved);
  whileModal([&] { ui::runModal(&kept); });
  EXPECT_TRUE(kept.windowFlags() & Qt::WindowStaysOnTopHint);
  list->hide();
  activate(&hoved);
  whileModal([&] { ui::runModal(&kept); });
  EXPECT_FALSE(kept.windowFlags() & Qt::WindowStaysOnTopHint);
}

// At its default size a window shows its whole caption beside the title bar's buttons.
TEST(WindowBase, AWindowIsWideEnoughForItsCaption) {
  TfrmProve narrow(nullptr);
  narrow.setWindowTitle("Valg for fakturajournal");
  narrow.setFixedSize(90, 70);
  narrow.show();
  EXPECT_GE(narrow.width(), ui::captionWidth(&narrow));
  EXPECT_GT(ui::captionWidth(&narrow), 90);
  EXPECT_EQ(narrow.height(), 70);

  TfrmProve wide(nullptr);
  wide.setWindowTitle("Om");
  wide.resize(700, 70);
  wide.show();
  EXPECT_EQ(wide.width(), 700);
}

#include "window_test.moc"
