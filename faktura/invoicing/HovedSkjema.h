#pragma once
// The schema steps that bring an older invoice database up to date at every start.
#include <QDate>
#include <QString>

#include "platform/data/connection.h"

namespace hoved {

// Runs every step in one transaction: a failing statement throws data::DbError and leaves the
// file as it was. The 2007 VAT question goes through ui::dialogs(). `today` stamps the version
// rows and decides whether the 2007 step applies.
void OppdaterDatabase(data::Connection& db, int dbVersjon, const QDate& today = QDate::currentDate());

// The steps on their own (each expects the caller's transaction).
void UtvidMerknad(data::Connection& db);
void UtvidPostBeskrivelse(data::Connection& db);
void UtvidVareBeskrivelse(data::Connection& db);
void OppdaterMvaProsent(data::Connection& db, int dbVersjon, const QDate& today);

// Catalogue lookups: a table or view by name without regard to case; a table's column count.
bool TabellFinnes(data::Connection& db, const QString& table);
int AntallKolonner(data::Connection& db, const QString& table);

}  // namespace hoved
