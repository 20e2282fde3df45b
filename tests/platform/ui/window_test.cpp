#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <stdexcept>

#include "platform/ui/scripted_dialogs.h"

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

#include "window_test.moc"
