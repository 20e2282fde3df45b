#pragma once
// What the project browser reads from Tavlund Total's database, without its window: the companies,
// the projects of one company and a project's number, name and status.
#include <QString>
#include <QVector>

#include "platform/data/connection.h"

namespace prosjektleser {

struct TotalBedrift {
  int bedriftId = 0;
  QString navn;
};
struct TotalProsjekt {
  int entitetId = 0;
  QString nummer, navn, status;
};

// The companies with their contact's name, in the server's order.
QVector<TotalBedrift> LesBedrifter(data::Connection& db);
// The entities that are projects of the company, in the server's order.
QVector<int> ProsjekterForBedrift(data::Connection& db, int bedriftId);
// A project's number, name and status from its fields ("" for a field it lacks).
TotalProsjekt LesProsjekt(data::Connection& db, int entitetId);

}  // namespace prosjektleser
