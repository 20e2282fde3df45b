#pragma once
// The customer and product registers printed as lists in a chosen order: the choice as an
// ORDER BY text, and the report form both lists are made from.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <span>

#include "platform/data/dataset.h"
#include "platform/report/dataset_rowsource.h"
#include "platform/report/report.h"

class QButtonGroup;

namespace registerliste {

// The order text of a choice: the chosen column followed by a blank, with "DESC" appended
// directly when descending ("KundeNr ", "Kunde DESC").
QString Sortering(const QStringList& kolonner, int valgt, bool synkende);
// The same for the dialog's choice: the checked button of `valg` picks the column.
QString Sortering(const QStringList& kolonner, const QButtonGroup& valg, bool synkende);

// The choices of the two dialogs, in the order of their radio items.
inline const QStringList kKundeKolonner = {QStringLiteral("KundeNr"), QStringLiteral("Kunde")};
inline const QStringList kVareKolonner = {QStringLiteral("VareNr"), QStringLiteral("Beskrivelse"),
                                          QStringLiteral("Enhet"), QStringLiteral("Pris")};

// One printed column: its title and field, left edge and width in mm, alignment, number pattern.
struct Kolonne {
  const char* tittel;
  const char* felt;
  double x, w;
  report::Align align;
  const char* format;
};

// Every row of the table in the order of `Sortering`, read when printing starts and closed after.
class Rapport : public report::Report {
 public:
  Rapport(data::Connection* db, const QString& navn, const QString& tabell, const QString& overskrift,
          std::span<const Kolonne> kolonner);
  ~Rapport() override;

  // The order text; set between making the form and printing it.
  QString Sortering;

 protected:
  data::Dataset qry_;

 private:
  void QuickRep1BeforePrint();
  void QuickRep1AfterPrint();

  QString tabell_;
  report::DatasetRowSource rader_;
};

// The list `lagRapport` makes, in the order `sortering`, through the print dialog without the
// hourglass. False when the dialog is cancelled.
bool SkrivUt(const std::function<std::unique_ptr<Rapport>()>& lagRapport, const QString& sortering);

}  // namespace registerliste
