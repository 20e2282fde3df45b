#pragma once
// What the three giro report forms share: the current voucher of the invoice window as their
// data, the letterhead, the column titles and line fields, the giro footer, and the before-print
// steps (register line, amount rule, labels by voucher type, print offsets, line rule).
#include <QList>
#include <QString>
#include <memory>

#include "platform/report/dataset_rowsource.h"
#include "platform/report/report.h"

class TFakturaData;

// The invoice window as the giro forms see it: its datasets and the caption of its VAT label.
struct GiroKilde {
  TFakturaData* faktura = nullptr;
  QString mvaTekst = QStringLiteral("+ mva");  // the window's `Label33`
};

class TGiroSkjema {
 public:
  enum class Variant { EnSide, Sammendrag, Detalj };

  TGiroSkjema(const GiroKilde& kilde, Variant variant, const QString& klasse);
  virtual ~TGiroSkjema();
  TGiroSkjema(const TGiroSkjema&) = delete;
  TGiroSkjema& operator=(const TGiroSkjema&) = delete;

  report::Report QuickRep1;

  // The twenty giro fields the print offsets move.
  static const QStringList& giroFelter();

 protected:
  // "TfrmGiroUtskrift1side::QuickRep1BeforePrint: " and the like.
  QString prefiks(const QString& handler) const;

  report::Band& lagSidehode(double hoyde);
  report::Band& lagKolonnetitler(report::Band& sidehode);
  report::Band& lagLinjer(double hoyde);
  void lagGiro();

  // A label right-aligned to its text ending at `hoyre`.
  report::Label& hoyreLabel(report::Band& band, const QString& navn, double hoyre, double y, const QString& tekst);
  // An amount of the sum area: right-aligned, ending at x 189.71, in a box right of the labels.
  report::DataText& sumBelop(report::Band& band, const QString& navn, double y, report::RowSource* kilde,
                             const QString& felt);
  report::Shape& strek(report::Band& band, const QString& navn, double x, double y, double bredde);
  // After the sum: the VAT band, the total with its rules and double rule, the fixed invoice
  // text, as children of `sum` with these names and heights.
  void lagMvaTotaltTekst(report::Band& sum, const QString& mvaBand, double mvaHoyde, const QString& mvaLabel,
                         const QString& totaltBand, double totaltHoyde, const QString& tekstBand, double tekstHoyde);

  // Before-print steps.
  void registerlinje();
  void belopsregel();
  void typeTekster();
  void mvaTekst(const QString& label);
  // Every giro field back at its design place, then moved by "Vertikal" and "Horisontal" of
  // "Devared.INI": however often the form is laid out, the offsets count once.
  void utskriftsjustering();
  // A text line (FakturaNr -9999) prints its description across the row and nothing else.
  void linjeregel(double beskrivelseX, double beskrivelseBredde);

  TFakturaData& faktura_;
  GiroKilde kilde_;
  Variant variant_;
  QString klasse_;
  report::DatasetRowSource bilag_;
  report::DatasetRowSource bedrift_;
  report::DatasetRowSource poster_;
  report::DatasetRowSource sum_;
  report::DatasetRowSource mvaSum_;
  std::unique_ptr<report::DatasetRowSource> hovedBedrift_;

 private:
  QList<QPair<QString, report::Rect>> giroDesign_;
};

// The voucher's remark as the summary and one-page forms print it: bold in the report's font,
// wrapped in a column this wide.
constexpr double kMerknadBredde = 120.39;
report::Font MerknadFont();

// The register line shows when "chkForetaksregisteret" is exactly "true".
bool VisForetaksregisteret(const QString& verdi);
