#pragma once
// The SQL Server stand-in's test fixture: the instance TAVLUND with a database tl2002 on a
// throw-away machine (empty, or seeded with a few contact tables), and a second process that holds
// a session on it.
#include <gtest/gtest.h>

#include <QProcess>
#include <ostream>

#include "platform/sqlserver/client.h"
#include "platform/ui/scripted_dialogs.h"
#include "tests/fixtures/temp_machine.h"

// Messages of failed expectations show QStrings.
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }

namespace sqlfix {

inline const QString kTotal =
    "Provider=SQLOLEDB.1;Persist Security Info=True;Data Source=127.0.0.1\\tavlund;Initial Catalog=tl2002;"
    "User ID=sa;Password=Lur4pis!;Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;"
    "Use Encryption for Data=False;Tag with column collation when possible=False";
inline const QString kMaster = QString(kTotal).replace("Initial Catalog=tl2002", "Initial Catalog=master");

// The instance TAVLUND with sa's password and an empty database tl2002; dialogs are scripted.
struct Instance {
  fixtures::TempMachine machine;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope{dialogs};
  explicit Instance(const QString& saPassword) {
    mssql::createInstance("TAVLUND", saPassword);
    mssql::createDatabase("TAVLUND", "tl2002");
  }
};

// The instance with sa/"Lur4pis!" (kTotal) and tl2002 seeded with contact tables.
struct Server : Instance {
  Server() : Instance("Lur4pis!") {
    mssql::execScript("TAVLUND", "tl2002", R"(
      CREATE TABLE kontakt (kontakt_id int IDENTITY(1,1) NOT NULL PRIMARY KEY CLUSTERED,
                            navn nvarchar(50) NULL, postnr varchar(4) NULL, poststed varchar(30) NULL)
      GO
      CREATE TABLE tl_system (system_id int IDENTITY(1,1) PRIMARY KEY, beskrivelse varchar(50), info varchar(255))
      GO
      CREATE TABLE pairs (id int IDENTITY(1,1) PRIMARY KEY, grp int NOT NULL)
      GO
      INSERT INTO tl_system (beskrivelse, info) VALUES ('DokumentKatalog', '/data/dokumenter');
      INSERT INTO kontakt (navn, postnr) VALUES (N'Åse Ødegård', '0150')
    )");
  }
};

#ifdef SESSION_HELPER
// The helper process with one session; commands answer one line.
class Holder {
 public:
  explicit Holder(const QString& connectionString) {
    p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p_.start(SESSION_HELPER, {connectionString});
    started_ = p_.waitForStarted(5000);
    first_ = readLine();
  }
  ~Holder() {
    p_.closeWriteChannel();
    if (!p_.waitForFinished(5000)) p_.kill(), p_.waitForFinished();
  }
  QString first() const { return first_; }
  qint64 pid() const { return p_.processId(); }
  QString command(const QString& line, int timeoutMs = 10000) {
    send(line);
    return readLine(timeoutMs);
  }
  void send(const QString& line) {
    p_.write((line + "\n").toUtf8());
    p_.waitForBytesWritten();
  }
  // Ends the process without a goodbye: its session row stays behind.
  void crash() {
    p_.kill();
    p_.waitForFinished();
  }
  QString readLine(int timeoutMs = 10000) {
    while (!p_.canReadLine())
      if (!p_.waitForReadyRead(timeoutMs)) return "(no answer)";
    return QString::fromUtf8(p_.readLine()).trimmed();
  }

 private:
  QProcess p_;
  bool started_ = false;
  QString first_;
};
#endif

inline QVariant scalar(data::Connection& c, const QString& sql) {
  const data::ResultSet rs = c.query(sql);
  return rs.rows.isEmpty() ? QVariant() : rs.rows[0][0];
}

}  // namespace sqlfix
