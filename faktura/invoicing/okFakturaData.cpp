/*
 * Creates the invoice window's datasets and the operations the window uses on them. lagDatasett
 * builds each dataset with its data source, SQL, master link and calculated fields: the lines,
 * sums and VAT sum follow adotFaktura by FakturaID, and the company row follows the main window's
 * company row when one is given. aapneDatasett then opens them, filtering vouchers by the active
 * company. The other methods move between vouchers, refresh the sums after line changes, read the
 * payment terms, set the due date and look up and write customers and postal places. qryTemp and
 * adoqKunde are reconfigured on each call: closed, given new SQL and reopened.
 */
#include "faktura/invoicing/okFakturaData.h"

#include <QObject>

#include "faktura/invoicing/HovedPostnummer.h"
#include "faktura/invoicing/okFakturaRegler.h"
#include "platform/data/dataset.h"
#include "platform/dataui/binding.h"
#include "platform/machine/numberformat.h"

using data::Dataset;
using data::FieldType;

// The dataset and its data source are owned by owner. A data source is made only when source is
// given, so qryTemp has none.
data::Dataset* TFakturaData::lag(data::Connection* connection, QObject* owner, const char* name,
                                 data::DataSource** source, const char* sourceName) {
  auto* ds = new Dataset(connection, owner);
  ds->setObjectName(QString::fromLatin1(name));
  if (source) {
    *source = new data::DataSource(ds, owner);
    (*source)->setObjectName(QString::fromLatin1(sourceName));
  }
  return ds;
}

void TFakturaData::lagDatasett(data::Connection* connection, Dataset* hoved, int aktivBedriftID, QObject* owner) {
  AktivBedriftID = aktivBedriftID;
  hovedBedrift = hoved;

  adotFaktura = lag(connection, owner, "adotFaktura", &dsFaktura, "dsFaktura");
  adotFaktura->setTableName(QStringLiteral("Devared"), QStringLiteral("FakturaID"));
  endring.folg(*connection, *adotFaktura);

  adoqPoster = lag(connection, owner, "adoqPoster", &dsPoster, "dsPoster");
  // The lines of the current voucher in PostID order, with :FakturaID filled from the master
  // voucher.
  adoqPoster->setSql(QStringLiteral("select * from Post where (FakturaID = :FakturaID) ORDER BY PostID"));
  adoqPoster->setMaster(adotFaktura, QStringLiteral("FakturaID"));
  adoqPoster->addCalculatedField(QStringLiteral("VisRabatt"), FieldType::Text, 20);
  for (const char* f : {"Pris", "Rabatt", "SumUMva"})
    adoqPoster->setDisplayFormat(QString::fromLatin1(f), QStringLiteral("#,##0.00"));
  // Runs for every line read: its fields are found again only when they are laid out anew.
  struct Felter {
    quint64 oppsett = 0;
    data::Field *visRabatt = nullptr, *rabattType = nullptr, *rabatt = nullptr;
  };
  // The lambda keeps its own copy of Felter and caches the field pointers, fetching them again
  // only the first time or when the dataset's field layout number changes.
  adoqPoster->onCalcFields = [f = Felter()](Dataset& ds) mutable {
    if (f.oppsett != ds.fieldsLayout() || !f.visRabatt) {
      f.visRabatt = &ds.fieldByName(QStringLiteral("VisRabatt"));
      f.rabattType = &ds.fieldByName(QStringLiteral("RabattType"));
      f.rabatt = &ds.fieldByName(QStringLiteral("Rabatt"));
      f.oppsett = ds.fieldsLayout();
    }
    // The shown discount is derived from the discount type and amount of each line.
    f.visRabatt->setValue(faktura::visRabatt(f.rabattType->asString(), f.rabatt->asFloat()));
  };

  adoqSum = lag(connection, owner, "adoqSum", &dsSum, "dsSum");
  adoqSum->setSql(
      QStringLiteral("SELECT Sum(SumUMva) AS SumUMva, Sum(MvaSum) AS SumMva, Sum(VareSum) AS Total "
                     "from [Post] where FakturaID = :FakturaID"));
  adoqSum->setMaster(adotFaktura, QStringLiteral("FakturaID"));
  qryMvaSum = lag(connection, owner, "qryMvaSum", &dsMvaSum, "dsMvaSum");
  // The VAT sum also has a query of its own, which the VAT label on the page is bound to.
  qryMvaSum->setSql(QStringLiteral("SELECT Sum(MvaSum) AS SumMva from [Post] where FakturaID = :FakturaID"));
  qryMvaSum->setMaster(adotFaktura, QStringLiteral("FakturaID"));
  for (const char* f : {"SumUMva", "SumMva", "Total"}) adoqSum->setDisplayFormat(f, machine::kCurrencyFormat);
  qryMvaSum->setDisplayFormat(QStringLiteral("SumMva"), machine::kCurrencyFormat);

  adotBedrift = lag(connection, owner, "adotBedrift", &dsBedrift, "dsBedrift");
  adotBedrift->setTableName(QStringLiteral("Bedrift"), QStringLiteral("BedriftID"));
  // Without a main company row, aapneDatasett filters adotBedrift by AktivBedriftID instead.
  if (hovedBedrift) adotBedrift->setMaster(hovedBedrift, QStringLiteral("BedriftID"));
  adotBedrift->addCalculatedField(QStringLiteral("PostNrSted"), FieldType::Text, 40);
  adotBedrift->addCalculatedField(QStringLiteral("TelefonFaks"), FieldType::Text, 60);
  adotBedrift->addCalculatedField(QStringLiteral("OrgNr"), FieldType::Text, 40);
  // The combined company fields are recomputed for every row read.
  adotBedrift->onCalcFields = [](Dataset& ds) {
    auto text = [&ds](const char* name) { return ds.fieldByName(QString::fromLatin1(name)).asString(); };
    ds.fieldByName(QStringLiteral("PostNrSted")).setValue(faktura::postNrSted(text("PostNr"), text("Sted")));
    ds.fieldByName(QStringLiteral("TelefonFaks"))
        .setValue(faktura::telefonFaks(text("Telefon"), text("Faks"), text("Mobil")));
    ds.fieldByName(QStringLiteral("OrgNr")).setValue(faktura::orgNr(text("Foretaksnummer")));
  };

  adoqPoststed = lag(connection, owner, "adoqPoststed", &dsPostSted, "dsPostSted");
  adoqPoststed->setSql(QStringLiteral("SELECT Postnr, Poststed FROM Poststed"));
  adoqKunde = lag(connection, owner, "adoqKunde", &dsKunde, "dsKunde");
  // The company filter is applied before each open, so every customer lookup stays within the
  // active company.
  adoqKunde->beforeOpen = [this](Dataset&) { adoqKundeBeforeOpen(); };
  adoqFinnFaktNr = lag(connection, owner, "adoqFinnFaktNr", &dsSisteFaktNr, "dsSisteFaktNr");
  adoqFaktura = lag(connection, owner, "adoqFaktura", &dsFakturaQuery, "dsFakturaQuery");
  qryTemp = lag(connection, owner, "qryTemp", nullptr, nullptr);
}

void TFakturaData::aapneDatasett() {
  adoqPoster->open();
  if (!hovedBedrift) {
    adotBedrift->setFilter(QStringLiteral("BedriftID = %1").arg(AktivBedriftID));
    adotBedrift->setFiltered(true);
  }
  adotBedrift->open();
  // Only the active company's vouchers are shown; for example, AktivBedriftID 3 gives the filter
  // "BedriftID = 3".
  adotFaktura->setFilter(QStringLiteral("BedriftID = %1").arg(AktivBedriftID));
  adotFaktura->setFiltered(true);
  adotFaktura->open();
  adoqSum->open();
  qryMvaSum->open();
}

void TFakturaData::lukkDatasett() {
  // Datasets that were never created are skipped.
  for (Dataset* ds : {adoqSum, qryMvaSum, adoqPoster, adotFaktura, adotBedrift, adoqPoststed, adoqKunde, adoqFinnFaktNr,
                      adoqFaktura, qryTemp})
    if (ds) ds->close();
}

void TFakturaData::VisBilag(int fakturaId) {
  const QString filter = QStringLiteral("FakturaID = %1").arg(fakturaId);
  // The same voucher again only refreshes it. Otherwise the filter by FakturaID takes the place of
  // the company filter, and the dataset opens if it is closed.
  if (adotFaktura->isActive() && adotFaktura->filtered() && adotFaktura->filter() == filter) {
    adotFaktura->refresh();
    return;
  }
  adotFaktura->setFilter(filter);
  adotFaktura->setFiltered(true);
  if (!adotFaktura->isActive()) adotFaktura->open();
}

void TFakturaData::linjerLagret() {
  if (!adotFaktura->isActive()) return;
  // The sums are then requeried so the page and the giro show the stored lines.
  adotFaktura->checkBrowseMode();
  for (Dataset* sum : {adoqSum, qryMvaSum})
    if (sum->isActive()) sum->refresh();
}

// False before creation, while closed or with no row.
bool TFakturaData::harBilag() const { return adotFaktura && adotFaktura->isActive() && !adotFaktura->isEmpty(); }

QList<QPair<QString, int>> TFakturaData::lesBetalingsBet() {
  // The terms are reread from the table on every call, and qryTemp is closed afterwards so it is
  // free for the next use.
  qryTemp->close();
  qryTemp->setSql(QStringLiteral("SELECT * FROM betalingsbet "));
  qryTemp->open();
  QList<QPair<QString, int>> rows;
  for (qryTemp->first(); !qryTemp->eof(); qryTemp->next())
    rows.append({qryTemp->fieldByName(QStringLiteral("tekst")).asString(),
                 qryTemp->fieldByName(QStringLiteral("dager")).asInteger()});
  qryTemp->close();
  return rows;
}

void TFakturaData::settForfall(const QDate& dato, int days) {
  // An empty voucher date would give a due date at the start of the calendar: leave it be.
  if (!harBilag() || !dato.isValid()) return;
  adotFaktura->edit();
  // forfallsdato turns the voucher date and the day count into the due date.
  adotFaktura->fieldByName(QStringLiteral("Forfall")).setAsDate(faktura::forfallsdato(dato, days));
  // The due date is posted at once, and the voucher is put back in edit state for the user's
  // further changes.
  adotFaktura->post();
  adotFaktura->edit();
}

void TFakturaData::adoqKundeBeforeOpen() {
  adoqKunde->setFilter(QStringLiteral("BedriftID = %1").arg(AktivBedriftID));
  adoqKunde->setFiltered(true);
}

std::optional<KundeFelter> TFakturaData::finnKunde(const QString& kundeNr) {
  adoqKunde->close();
  // The query is closed and prepared again on each call; beforeOpen adds the company filter.
  adoqKunde->setSql(QStringLiteral("SELECT * FROM Kunde WHERE KundeNr = :KundeNr"));
  adoqKunde->setParam(QStringLiteral("KundeNr"), kundeNr);
  adoqKunde->open();
  // No match gives nullopt; otherwise the first row's fields are returned.
  if (adoqKunde->isEmpty()) return std::nullopt;
  auto text = [this](const char* name) { return adoqKunde->fieldByName(QString::fromLatin1(name)).asString(); };
  return KundeFelter{text("Kunde"), text("Adresse1"), text("Adresse2"), text("PostNr"), text("Sted")};
}

void TFakturaData::settKunde(const KundeFelter& kunde) {
  // The fields are written in edit state and left unposted.
  adotFaktura->edit();
  adotFaktura->fieldByName(QStringLiteral("Kunde")).setAsString(kunde.Kunde);
  adotFaktura->fieldByName(QStringLiteral("Adresse1")).setAsString(kunde.Adresse1);
  adotFaktura->fieldByName(QStringLiteral("Adresse2")).setAsString(kunde.Adresse2);
  adotFaktura->fieldByName(QStringLiteral("PostNr")).setAsString(kunde.PostNr);
  adotFaktura->fieldByName(QStringLiteral("Sted")).setAsString(kunde.Sted);
}

std::optional<QString> TFakturaData::finnPoststed(const QString& postNr) {
  // The lookup runs on adoqPoststed.
  return hoved::FinnPoststed(*adoqPoststed, postNr);
}
