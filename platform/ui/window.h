#pragma once
// The one base of every window: guarded handlers, the hourglass, the first show, and the three
// lifetimes a window can have. A window derives from ui::Window<QDialog>, ui::Window<QMainWindow>
// or ui::Window<QWidget> (an MDI child) and keeps its Q_OBJECT:
//
//   class TfrmKunderegister : public ui::Window<QDialog> {
//     Q_OBJECT
//    public:
//     explicit TfrmKunderegister(QWidget* owner) : Window(owner) {
//       ui->setupUi(this);
//       handle(ui->btnNy, &QPushButton::clicked, "btnNyClick", [this] { btnNyClick(); });
//       handle(ui->btnLukk, &QPushButton::clicked, "btnLukkClick", [this] { close(); }, ui::Standard);
//     }
//   };
//
// Opening a window is one call on the owner's side:
//
//   ui::execFreed<TfrmUtestaende>(this);        // modal, freed when it closes; gives the modal result
//   ui::execKept<TfrmKunderegister>(this);      // modal, stays with its owner until the owner goes
//   ui::showModeless<TfrmFakturaliste>(this);   // modeless, closing only hides it
//
// Catch rules of a handler (the window's text, "Class::Handler: ", is the prefix):
//   ui::Report                 an exception of the class library (std::exception) shows the error
//                              report: prefix + message + " "; any other reaches the standard error dialog
//   ui::Report.orSay("Feil ...") the same, but any other exception shows prefix + that sentence
//   ui::Standard               no catch of its own: the application's standard error dialog
//   ui::Silent                 failures are swallowed
// Add .withHourglass() to show the wait cursor for the handler's length (restored before a message),
// and .withPrefix("...") where one handler reports under another prefix than its own name.
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QString>
#include <QWidget>
#include <functional>
#include <type_traits>
#include <utility>

class QLabel;

namespace ui {

struct CatchRule {
  enum class Kind { Report, Standard, Silent };
  Kind kind = Kind::Report;
  const char* other = nullptr;   // Report: fixed sentence for exceptions outside the class library
  const char* prefix = nullptr;  // whole prefix instead of the window's "Class::Handler: "
  bool hourglass = false;

  constexpr CatchRule orSay(const char* sentence) const {
    CatchRule r = *this;
    r.other = sentence;
    return r;
  }
  constexpr CatchRule withPrefix(const char* text) const {
    CatchRule r = *this;
    r.prefix = text;
    return r;
  }
  constexpr CatchRule withHourglass() const {
    CatchRule r = *this;
    r.hourglass = true;
    return r;
  }
};

inline constexpr CatchRule Report{CatchRule::Kind::Report};
inline constexpr CatchRule Standard{CatchRule::Kind::Standard};
inline constexpr CatchRule Silent{CatchRule::Kind::Silent};

// Runs body under the rule; prefix is the one the rule reports under unless it names its own.
// False when the body did not finish.
bool runGuarded(const QString& prefix, const CatchRule& rule, const std::function<void()>& body);

// Shows the window modal until it is closed or hidden; a QDialog's modal result, else 0.
int runModal(QWidget* window);

// Shows a modeless window over the one the user works in (see stacking.h).
void showAbove(QWidget* window);

// Widens a window whose caption and title-bar buttons would not fit in its title bar.
void fitCaption(QWidget* window);
// The width a title bar needs for the caption and its buttons.
int captionWidth(const QWidget* window);

// Keeps room in a label for the longest text it shows, whatever it shows first.
void reserveWidth(QLabel* label, const QString& longest);

// Centres the window on the program's visible main window (wherever the window's owner stands).
void centreOnMainWindow(QWidget* window);

// While `edit` has the focus, `button` is a default button too (Enter there runs it); leaving the
// edit makes it a plain button again and `otherwise` the default.
void defaultWhileFocused(QWidget* edit, QPushButton* button, QPushButton* otherwise);

// The class name without namespaces, as the error reports give it.
QString shortClassName(const char* qualified);

template <class Base>
class Window : public Base {
  static_assert(std::is_base_of_v<QWidget, Base>);

 public:
  explicit Window(QWidget* owner = nullptr, Qt::WindowFlags flags = {}) : Base(owner, flags) {}
  Q_DISABLE_COPY_MOVE(Window)

  // Connects a signal to a handler that runs under its catch rule; the signal's arguments are
  // handed to body when it takes them.
  template <class Sender, class Signal, class Body>
  QMetaObject::Connection handle(Sender* sender, Signal signal, const char* handler, Body body,
                                 CatchRule rule = Report) {
    return QObject::connect(sender, signal, this, [this, handler, body, rule](auto&&... args) {
      guarded(
          QString::fromLatin1(handler),
          [&] {
            if constexpr (std::is_invocable_v<Body, decltype(args)...>)
              body(std::forward<decltype(args)>(args)...);
            else
              body();
          },
          rule);
    });
  }

  // Runs body as the named handler under its catch rule. False when the body did not finish.
  bool guarded(const QString& handler, const std::function<void()>& body, CatchRule rule = Report) const {
    return runGuarded(handlerPrefix(handler), rule, body);
  }

  // "TfrmHoved::FormShow: ", or the replaced text before the handler's name.
  QString handlerPrefix(const QString& handler) const {
    const QString before =
        classPart_.isEmpty() ? shortClassName(this->metaObject()->className()) + QStringLiteral("::") : classPart_;
    return before + handler + QStringLiteral(": ");
  }
  // Replaces "Class::" before the handler's name (the settings window reports as "Innstillinger - ").
  void setHandlerPrefix(const QString& textBeforeHandler) { classPart_ = textBeforeHandler; }

 protected:
  // Runs once, on the first show (there is no window manager to send a first activation).
  virtual void firstShown() {}

  // Before the first show the window takes at least the width its caption needs.
  void setVisible(bool visible) override {
    if (visible && !shownOnce_ && this->isWindow()) fitCaption(this);
    Base::setVisible(visible);
  }

  void showEvent(QShowEvent* event) override {
    Base::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    firstShown();
  }

 private:
  QString classPart_;
  bool shownOnce_ = false;
};

namespace detail {
// A new window of the owner's: a window of its own (a plain widget with an owner would be drawn
// inside it) that its owner frees, not its closing.
template <class W, class... Args>
W* create(QWidget* owner, Args&&... args) {
  auto* window = new W(owner, std::forward<Args>(args)...);
  if (!window->isWindow()) window->setWindowFlag(Qt::Window, true);
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  return window;
}
}  // namespace detail

// Modal; freed when it closes. Gives the modal result (QDialog::done's code).
template <class W, class... Args>
int execFreed(QWidget* owner, Args&&... args) {
  QPointer<W> window = detail::create<W>(owner, std::forward<Args>(args)...);
  const int result = runModal(window);
  delete window.data();
  return result;
}

// Modal; stays with its owner, which frees it when it goes.
template <class W, class... Args>
W* execKept(QWidget* owner, Args&&... args) {
  W* window = detail::create<W>(owner, std::forward<Args>(args)...);
  runModal(window);
  return window;
}

// Modeless; closing only hides it, and its owner frees it when it goes.
template <class W, class... Args>
W* showModeless(QWidget* owner, Args&&... args) {
  W* window = detail::create<W>(owner, std::forward<Args>(args)...);
  showAbove(window);
  return window;
}

}  // namespace ui
