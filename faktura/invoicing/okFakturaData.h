#pragma once
// The invoice window's data: the current voucher, its lines and sums, the company row and the
// scratch queries, under the names every voucher command, giro form and list uses; the hand-over
// that selects a voucher by id; the due-date and lookup steps that work on the current voucher.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

#include "faktura/invoicing/Bilagsendring.h"

class QObject;

namespace data {
class Connection;
class Dataset;
class DataSource;
}  // namespace data

// The customer fields a customer-number lookup fills in.
struct KundeFelter {
  QString Kunde, Adresse1, Adresse2, PostNr, Sted;
};

// The customer-number lookup in Tavlund Total's contacts (the contact module gives it); used while
// the company's `TLTKunder` is set.
using KontaktKundeOppslag = std::function<std::optional<KundeFelter>(const QString& kundeNr)>;

class TFakturaData {
 public:
  TFakturaData() = default;
  TFakturaData(const TFakturaData&) = delete;
  TFakturaData& operator=(const TFakturaData&) = delete;
  virtual ~TFakturaData() = default;

  // Makes the datasets on `connection`, owned by `owner`. The company table follows the main
  // window's company table `hovedBedrift` by `BedriftID`; without one it is filtered to the company.
  void lagDatasett(data::Connection* connection, data::Dataset* hovedBedrift, int aktivBedriftID, QObject* owner);
  // Opens the lines and the company row, the company's vouchers, then the sums.
  void aapneDatasett();
  void lukkDatasett();

  // The hand-over: shows the voucher with this id (filter "FakturaID = " and the id) with its
  // lines and sums; a voucher already shown is read again.
  void VisBilag(int fakturaId);
  bool harBilag() const;
  // After lines were stored through adoqPoster, which read them again itself: the voucher's edit
  // is stored and the sums read again, the lines not a second time.
  void linjerLagret();

  // The payment-terms rows in the order they come: text and days.
  QList<QPair<QString, int>> lesBetalingsBet();

  // Forfall := dato + days on the current voucher, posted, and the voucher left in edit mode.
  // Without a voucher or a date nothing changes.
  void settForfall(const QDate& dato, int days);

  // The customer with this number in the company's own register.
  std::optional<KundeFelter> finnKunde(const QString& kundeNr);
  // Puts the customer fields into the current voucher (edit mode).
  void settKunde(const KundeFelter& kunde);
  // The place of a postal code; none when the code is not digits or not in the table.
  std::optional<QString> finnPoststed(const QString& postNr);

  void adoqKundeBeforeOpen();

  // The pending change of the current voucher: every post of adotFaktura goes through it.
  bilag::Bilagsendring endring;

  int AktivBedriftID = 1;
  data::Dataset* hovedBedrift = nullptr;

  data::Dataset* adotFaktura = nullptr;
  data::DataSource* dsFaktura = nullptr;
  data::Dataset* adoqPoster = nullptr;
  data::DataSource* dsPoster = nullptr;
  data::Dataset* adoqSum = nullptr;
  data::DataSource* dsSum = nullptr;
  data::Dataset* qryMvaSum = nullptr;
  data::DataSource* dsMvaSum = nullptr;
  data::Dataset* adotBedrift = nullptr;
  data::DataSource* dsBedrift = nullptr;
  data::Dataset* adoqPoststed = nullptr;
  data::DataSource* dsPostSted = nullptr;
  data::Dataset* adoqKunde = nullptr;
  data::DataSource* dsKunde = nullptr;
  data::Dataset* adoqFinnFaktNr = nullptr;
  data::DataSource* dsSisteFaktNr = nullptr;
  data::Dataset* adoqFaktura = nullptr;
  data::DataSource* dsFakturaQuery = nullptr;
  data::Dataset* qryTemp = nullptr;

 private:
  data::Dataset* lag(data::Connection* connection, QObject* owner, const char* name, data::DataSource** source,
                     const char* sourceName);
};
