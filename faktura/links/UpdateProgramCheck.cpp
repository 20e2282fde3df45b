/*
 * Keeps the update-check settings as rows of tl_system, one row per description, and reads and
 * writes them. It also interprets the update service's tagged reply and builds the question shown
 * to the user and the installer's proposed name and folder. LoadUpdateSettings creates any missing
 * row with its default inside one transaction and reports the days since the last check.
 * SaveUpdateSettings and StampLastCheck only UPDATE existing rows, so on a fresh database
 * LoadUpdateSettings must run first or their writes change nothing.
 */
#include "faktura/links/UpdateProgramCheck.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "platform/data/transaction.h"
#include "platform/machine/numberformat.h"
#include "platform/machine/roots.h"

namespace {

const QString kRemember = QStringLiteral("MinnMegPaaOppdatering");
const QString kInterval = QStringLiteral("DagerMellomOppdatering");
const QString kLastCheck = QStringLiteral("SisteOppdatering");

// The rows of one description; an empty result when there is none.
data::ResultSet rowsOf(data::Connection& db, const QString& columns, const QString& description) {
  return db.query(QStringLiteral("SELECT %1 FROM tl_system WHERE beskrivelse = :beskrivelse").arg(columns),
                  {{QStringLiteral("beskrivelse"), description}});
}

// Shared by the insert and the update: both store the system version and today's date with the
// value.
data::Params rowValues(const QString& description, const QString& info, int version, const QDate& today) {
  return {{QStringLiteral("info"), info},
          {QStringLiteral("beskrivelse"), description},
          {QStringLiteral("oppdatert"), today},
          {QStringLiteral("versjon"), version}};
}

void insertRow(data::Connection& db, const QString& description, const QString& info, int version, const QDate& today) {
  db.exec(QStringLiteral("INSERT INTO tl_system (info, beskrivelse, oppdatert, versjon) "
                         "VALUES (:info, :beskrivelse, :oppdatert, :versjon)"),
          rowValues(description, info, version, today));
}

void updateRow(data::Connection& db, const QString& description, const QString& info, int version, const QDate& today) {
  db.exec(QStringLiteral("UPDATE tl_system SET info = :info, versjon = :versjon, oppdatert = :oppdatert "
                         "WHERE beskrivelse = :beskrivelse"),
          rowValues(description, info, version, today));
}

// For example, " 14 " gives 14, while "120" or "x" gives 30.
int intervalFromText(const QString& text) {
  bool ok = false;
  const int days = text.trimmed().toInt(&ok);
  // The field holds 0 to 99; a row that says otherwise shows the default.
  return ok && days >= 0 && days <= 99 ? days : 30;
}

}  // namespace

UpdateSettings LoadUpdateSettings(data::Connection& db, const QDate& today) {
  UpdateSettings s;
  data::Transaction transaction(db);
  const data::ResultSet version =
      db.query(QStringLiteral("SELECT MAX(versjon) AS ver FROM tl_system WHERE beskrivelse = 'versjon'"));
  // With no version rows, MAX still returns one row whose null value toInt reads as 0.
  if (!version.rows.isEmpty()) s.systemVersion = version.rows[0][0].toInt();

  const data::ResultSet remember = rowsOf(db, QStringLiteral("info"), kRemember);
  if (remember.rows.isEmpty()) {
    s.remember = true;
    // A missing row is written at once with its default, so later updates find it.
    insertRow(db, kRemember, QStringLiteral("True"), s.systemVersion, today);
  } else {
    s.remember = RememberFromText(remember.rows[0][0].toString());
  }

  const data::ResultSet interval = rowsOf(db, QStringLiteral("info"), kInterval);
  if (interval.rows.isEmpty()) {
    s.interval = 30;
    insertRow(db, kInterval, QStringLiteral("30"), s.systemVersion, today);
  } else {
    s.interval = intervalFromText(interval.rows[0][0].toString());
  }

  const data::ResultSet last = rowsOf(db, QStringLiteral("info, oppdatert"), kLastCheck);
  if (last.rows.isEmpty()) {
    s.lastCheck = today;
    insertRow(db, kLastCheck, machine::formatShortDate(today), s.systemVersion, today);
  } else {
    // The date comes from the oppdatert column, not from the info text, and its value as text is
    // parsed as an ISO date.
    s.lastCheck = QDate::fromString(last.rows[0][1].toString(), Qt::ISODate);
    if (!s.lastCheck.isValid()) s.lastCheck = today;  // a row without its date counts from today
  }
  transaction.commit();
  // qAbs keeps the count positive when the stored date lies after today; a check stamped 10 days
  // ahead gives 10.
  s.daysSince = static_cast<int>(qAbs(s.lastCheck.daysTo(today)));
  return s;
}

void SaveUpdateSettings(data::Connection& db, const UpdateSettings& s, const QDate& today) {
  data::Transaction transaction(db);
  // One transaction, so the remember flag and the interval change together or not at all.
  updateRow(db, kRemember, s.remember ? QStringLiteral("True") : QStringLiteral("False"), s.systemVersion, today);
  updateRow(db, kInterval, QString::number(s.interval), s.systemVersion, today);
  transaction.commit();
}

void StampLastCheck(data::Connection& db, int systemVersion, const QDate& today) {
  // The info text and the oppdatert column both take today's date, in a single statement without
  // its own transaction.
  updateRow(db, kLastCheck, machine::formatShortDate(today), systemVersion, today);
}

QString DaysWord(int days) { return days == 1 ? QStringLiteral("dag") : QStringLiteral("dager"); }

bool RememberFromText(const QString& text) {
  // "True", "true" and "yes" count as true; "False", "1" and an empty text count as false.
  const QChar first = text.isEmpty() ? QChar() : text.front().toLower();
  return first == u't' || first == u'y';
}

UpdateReply ParseUpdateReply(const QString& reply) {
  static const QString fileTag = QStringLiteral("#FILEURL#");
  static const QString infoTag = QStringLiteral("#INFORMATION#");
  constexpr qsizetype kVersionStart = 13;
  const qsizetype file = reply.indexOf(fileTag);
  const qsizetype info = reply.indexOf(infoTag);
  UpdateReply r;
  // The version is the trimmed text from index 13 up to #FILEURL#; a missing tag, or one found
  // before index 13, leaves it empty.
  if (file >= kVersionStart) r.version = reply.mid(kVersionStart, file - kVersionStart).trimmed();
  // Each tag is followed by one character (a line break) that belongs to neither part.
  const qsizetype addressStart = file + fileTag.size() + 1;
  // The address is the text between the character after #FILEURL# and #INFORMATION#, trimmed. It
  // stays empty if either tag is missing or they are out of order.
  if (file >= 0 && info >= addressStart) r.address = reply.mid(addressStart, info - addressStart).trimmed();
  // Everything after the tag and its following character, untrimmed; with no tag the information
  // stays empty.
  if (info >= 0) r.information = reply.mid(info + infoTag.size() + 1);
  return r;
}

QString UpdateQuestion(const QString& information) {
  QString text = information;
  // Escaped "\n" sequences and <br> or <BR> become real line breaks; other spellings such as <Br>
  // stay as they are.
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  text.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
  text.replace(QStringLiteral("<BR>"), QStringLiteral("\n"));
  // The box lays out whatever it gets, and the service could send megabytes: it took a minute.
  qsizetype end = qMin(text.size(), kMaxInformationChars);
  // Cuts at the newline that would begin the line after the limit, or at the character limit if
  // that comes first. With a limit of 3 lines, "a\nb\nc\nd" becomes "a\nb\nc" followed by an
  // ellipsis.
  for (qsizetype line = 1, at = text.indexOf(u'\n'); at >= 0 && at < end; at = text.indexOf(u'\n', at + 1))
    if (++line > kMaxInformationLines) end = at;
  // The ellipsis (U+2026) is added only when something was cut.
  if (end < text.size()) text = text.left(end) + QChar(0x2026);
  return text + QStringLiteral(
                    "\nN.B. Tavlund Devared vil avsluttes når oppdateringen er lastet ned.\n\n"
                    "Vil du laste ned og installere denne versjonen?");
}

QString ProposedInstallerName(const QString& version) {
  QString name = version;
  // For example, "2.1.3" becomes "fakt_oppdatering_v2_1_3.exe".
  name.replace(u'.', u'_');
  return QStringLiteral("fakt_oppdatering_v") + name + QStringLiteral(".exe");
}

QString ProposedInstallerFolder() {
  const QString program = machine::programFolder();
  const QFileInfo info(program);
  // Uses the program folder when it is a writable directory, and otherwise the user's download
  // folder.
  if (info.isDir() && info.isWritable()) return program;
  return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}
