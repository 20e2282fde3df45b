#pragma once
// The update dialog's logic without its widgets: the reminder rows of tl_system, the service's
// reply taken apart, the question and the proposed installer name.
#include <QDate>
#include <QString>

#include "platform/data/connection.h"

struct UpdateSettings {
  int systemVersion = 0;  // the highest version row, 0 without one
  bool remember = true;
  int interval = 30;  // days between checks, 0 to 99
  QDate lastCheck;
  int daysSince = 0;
};

// Reads the rows and inserts the missing ones ("True", "30", today), in one transaction.
UpdateSettings LoadUpdateSettings(data::Connection& db, const QDate& today);
// The two reminder rows (OK).
void SaveUpdateSettings(data::Connection& db, const UpdateSettings& settings, const QDate& today);
// "SisteOppdatering" becomes today: written by each check before the service is asked.
void StampLastCheck(data::Connection& db, int systemVersion, const QDate& today);

// "dag" for exactly one day, else "dager".
QString DaysWord(int days);
// A remember flag's text: true when it begins with T, t, Y or y.
bool RememberFromText(const QString& text);

// The reply of FaktChkProgUpdate: 13 characters not examined, the version, "#FILEURL#", one
// character, the installer's address, "#INFORMATION#", one character, the information.
// A part whose tag is missing is empty.
struct UpdateReply {
  QString version;
  QString address;
  QString information;
};
UpdateReply ParseUpdateReply(const QString& reply);

// The information with its "\n" sequences and <br> as line breaks, cut after this many characters
// or lines (marked by "…"), and the closing question.
inline constexpr qsizetype kMaxInformationChars = 2000;
inline constexpr qsizetype kMaxInformationLines = 25;
QString UpdateQuestion(const QString& information);
// "fakt_oppdatering_v3_7_0_64.exe" for "3.7.0.64".
QString ProposedInstallerName(const QString& version);
// The program's folder when it may be written, else the user's download folder.
QString ProposedInstallerFolder();

inline constexpr int kInstallerStarted = 2000;  // the dialog's modal result
