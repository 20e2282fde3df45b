#pragma once
// Devared's test fixture: a computer of its own with Devared installed, its main window, and
// invoice databases (copies of the delivered template, made older by SQL).
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "faktura/invoicing/Hoved.h"
#include "platform/data/dataset.h"
#include "platform/data/sqlite_connection.h"
#include "platform/data/transaction.h"
#include "platform/machine/roots.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/shell.h"
#include "tests/fixtures/temp_machine.h"

namespace devared_test {

// The user's data folder and the old installation's virtualised copies, relative to the machine.
inline const QString kDataFolder = "home/.local/share/Grenvik_Tavlund_AS/Tavlund Devared";
inline const QString kVirtualStore = "home/.local/state/VirtualStore/Program Files/Tavlund/Tavlund Devared";
inline const QString kVirtualStore86 = "home/.local/state/VirtualStore/Program Files (x86)/Tavlund/Tavlund Devared";

inline QString templateFile() { return QStringLiteral(TAVLUND_BIN_DIR "/Data2000.mdb"); }

// Copies the template to `target` (folders created) and runs `sql` on it.
inline QString templateCopy(const QString& target, const QString& sql = {}) {
  QDir().mkpath(QFileInfo(target).absolutePath());
  QFile::remove(target);
  QFile::copy(templateFile(), target);
  QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
  if (!sql.isEmpty()) data::SqliteConnection::open(target)->execScript(sql);
  return target;
}

// A file of version 3.0: no `system`, `betalingsbet` or `tl_system`, none of the columns added since.
inline const char* kEra30 =
    "DROP TABLE system; DROP TABLE betalingsbet; DROP TABLE tl_system;"
    "ALTER TABLE Kunde DROP COLUMN Betalingsbet; ALTER TABLE Kunde DROP COLUMN Referanse;"
    "ALTER TABLE Bedrift DROP COLUMN Epost; ALTER TABLE Bedrift DROP COLUMN Internett;"
    "ALTER TABLE Devared DROP COLUMN LevAdr; ALTER TABLE Devared DROP COLUMN LevDato;"
    "ALTER TABLE Post DROP COLUMN MvaProsent; ALTER TABLE Vare DROP COLUMN MvaProsent;";

// Schema and every row, as text: equal dumps mean an unchanged file.
inline QStringList dump(data::Connection& db) {
  QStringList out;
  const auto tables = db.query("SELECT name, sql FROM sqlite_master ORDER BY name");
  for (const auto& t : tables.rows) {
    out << t[1].toString();
    if (t[1].toString().startsWith("CREATE TABLE")) {
      for (const auto& row : db.query("SELECT * FROM [" + t[0].toString() + "] ORDER BY 1").rows) {
        QStringList cells;
        for (const QVariant& v : row) cells << (v.isNull() ? "NULL" : v.toString());
        out << t[0].toString() + ": " + cells.join('|');
      }
    }
  }
  return out;
}

// A second program on the same file, caught in the middle of a command: on a connection of its
// own it begins a write transaction, runs `steg` and holds the transaction `ms` before it commits,
// in a thread of its own. Constructed once the transaction holds the file's write lock.
class AnnetProgram {
 public:
  AnnetProgram(const QString& file, std::function<void(data::Connection&)> steg, int ms = 400)
      : db_(data::SqliteConnection::open(file)) {
    std::promise<void> laast;
    std::future<void> klar = laast.get_future();
    traad_ = std::thread([this, steg = std::move(steg), ms, laast = std::move(laast)]() mutable {
      try {
        data::Transaction t(*db_);
        steg(*db_);
        laast.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        t.commit();
      } catch (...) {
        laast.set_exception(std::current_exception());
      }
    });
    try {
      klar.get();
    } catch (...) {
      traad_.join();
      throw;
    }
  }
  ~AnnetProgram() { traad_.join(); }
  AnnetProgram(const AnnetProgram&) = delete;
  AnnetProgram& operator=(const AnnetProgram&) = delete;

 private:
  std::unique_ptr<data::SqliteConnection> db_;
  std::thread traad_;
};

// The declared type of a column, "" when the column is missing.
inline QString declType(data::Connection& db, const QString& table, const QString& column) {
  for (const auto& row : db.query("SELECT name, type FROM pragma_table_info(:t)", {{"t", table}}).rows)
    if (row[0].toString().compare(column, Qt::CaseInsensitive) == 0) return row[1].toString();
  return {};
}

inline QVariant scalar(data::Connection& db, const QString& sql, const data::Params& p = {}) {
  const auto rs = db.query(sql, p);
  return rs.rows.isEmpty() ? QVariant() : rs.rows[0][0];
}

// Runs `act` on the modal window as soon as it is up; answers its class name.
inline QString onModal(const std::function<void()>& open, const std::function<void(QDialog*)>& act) {
  QString seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    poll.stop();
    seen = QString::fromLatin1(dialog->metaObject()->className());
    act(dialog);
  });
  poll.start(10);
  open();
  return seen;
}

// The company row BedriftID = 1 as the main window keeps it: table Bedrift filtered to it, opened.
inline void openCompany(data::Dataset& bedrift) {
  bedrift.setTableName("Bedrift", "BedriftID");
  bedrift.setFilter("BedriftID = 1");
  bedrift.setFiltered(true);
  bedrift.open();
}

// The rows of `sql`, each its cells joined by '|', a NULL cell written as `null`.
inline QStringList rader(data::Connection& db, const QString& sql, const data::Params& p = {},
                         const QString& null = QStringLiteral("NULL")) {
  QStringList out;
  for (const auto& r : db.query(sql, p).rows) {
    QStringList cells;
    for (const QVariant& v : r) cells << (v.isNull() ? null : v.toString());
    out << cells.join('|');
  }
  return out;
}

// A fresh computer with Devared installed: by default the build's program with its template,
// "Devared.INI" and "Postnummer.txt" beside it; as a copy, those three files copied to an
// installation folder in the machine (kInstallFolder) where a test may change them; with
// stand-ins, that folder holds the texts "template db" and "template ini". Dialogs are scripted.
inline const QString kInstallFolder = "opt/devared";

struct DevaredMachine {
  enum class Installation { Build, Copy, StandIns };
  fixtures::TempMachine machine;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope{dialogs};
  // What the program handed the desktop to open (help pages, links); nothing reaches a real one.
  QStringList opened;

  explicit DevaredMachine(Installation installation = Installation::Build) {
    ui::setShellOpenHandlerForTesting([this](const QString& file) {
      opened << file;
      return true;
    });
    if (installation == Installation::Build) {
      machine::setProgramFileForTesting(QStringLiteral(TAVLUND_BIN_DIR "/devared"));
      return;
    }
    if (installation == Installation::Copy) {
      QDir().mkpath(machine.path(kInstallFolder));
      for (const char* file : {"Data2000.mdb", "Devared.INI", "Postnummer.txt"})
        QFile::copy(QStringLiteral(TAVLUND_BIN_DIR "/") + file, machine.path(kInstallFolder + "/" + file));
    } else {
      machine.writeFile(kInstallFolder + "/Data2000.mdb", "template db");
      machine.writeFile(kInstallFolder + "/Devared.INI", "template ini");
    }
    machine::setProgramFileForTesting(machine.path(kInstallFolder + "/devared"));
  }
  ~DevaredMachine() {
    machine::setProgramFileForTesting({});
    ui::setShellOpenHandlerForTesting(nullptr);
  }
  DevaredMachine(const DevaredMachine&) = delete;
  DevaredMachine& operator=(const DevaredMachine&) = delete;

  QString dataFile() const { return machine.path(kDataFolder + "/Data2000.mdb"); }
};

// Answers the settings dialog as soon as it shows (the first show opens it, modal, for a company
// without a name): with `svar` when a test sets it, otherwise with Avbryt. The answered dialog is
// then freed, so that tests of other windows find only their own.
struct InnstillingerSvar : QObject {
  int vist = 0;
  std::function<void(QDialog*)> svar;
  InnstillingerSvar() { qApp->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dlg = qobject_cast<QDialog*>(watched);
    if (event->type() == QEvent::Show && dlg && dlg->objectName() == QLatin1String("frmInnstillinger")) {
      ++vist;
      QTimer::singleShot(0, dlg, [this, dlg] {
        if (svar) svar(dlg);
        // An answer that left it open must not hold the test for ever.
        if (dlg->isVisible()) dlg->reject();
        dlg->deleteLater();
      });
    }
    return false;
  }
};

// The machine with Devared's main window: start() runs the start-up and, unless told not to, the
// first show (postal codes, invoice window).
struct DevaredWindow : DevaredMachine {
  InnstillingerSvar innstillinger;
  std::unique_ptr<TfrmHoved> frmHoved;
  using DevaredMachine::DevaredMachine;
  ~DevaredWindow() { frmHoved.reset(); }

  bool start(bool show = true) {
    frmHoved = std::make_unique<TfrmHoved>();
    if (!frmHoved->FormCreate()) return false;
    if (show) frmHoved->show();
    return true;
  }
  QAction* action(const char* name) const { return frmHoved->findChild<QAction*>(name); }
};

}  // namespace devared_test
