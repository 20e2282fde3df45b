#pragma once
// The invoice window: the current voucher shown as its printed page (company, customer and
// voucher blocks, lines, sums and the giro image), over the datasets every voucher command uses.
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "faktura/invoicing/Bilagskommandoer.h"
#include "faktura/invoicing/okFakturaData.h"
#include "faktura/links/Kundemottak.h"
#include "platform/ui/window.h"

class QAction;
class QLineEdit;
class QMenu;

namespace data {
class DatasetTableModel;
class FieldBinder;
}  // namespace data
namespace Ui {
class TfrmFaktura;
}

class TfrmFaktura : public ui::Window<QWidget>, public bilagskommandoer::Fakturavindu {
  Q_OBJECT

 public:
  // What the window uses of the main window.
  struct Hoved {
    data::Connection* connection = nullptr;
    data::Dataset* bedrift = nullptr;  // the main window's company row (`TLTKunder`, master of adotBedrift)
    int aktivBedriftID = 1;
    QAction *actEndreFaktura = nullptr, *actEndreVare = nullptr, *actSlettVare = nullptr, *actnyVare = nullptr;
    std::function<bool()> avslutter;           // the program is closing
    std::function<bool()> kontaktDbTilkoblet;  // the contact database answered at start-up
  };

  // Creates the controls and opens the datasets (FormCreate).
  TfrmFaktura(QWidget* owner, Hoved hoved);
  ~TfrmFaktura() override;

  // The contact database's customer lookup; without it the contact customers find nothing.
  KontaktKundeOppslag kontaktOppslag;

  void OppdaterBetalingsBet();
  QString FinnForfallsBet(int days) override;
  int ValueOf(const QString& text);
  void edtBetBetingelserChange(QObject* sender = nullptr);

  // What the voucher commands use of the window (a field named by its voucher column).
  void fokuser(const QString& felt) override;
  QString feltTekst(const QString& felt) const override;
  bool sjekkFelt(const QString& felt) override;
  void betingelserEndret() override { edtBetBetingelserChange(); }
  // Takes the layout of the current voucher's kind, as a move to it does.
  void VisOppsett() override;
  // The VAT text beside the sum, as the giro repeats it, and the company name the page shows.
  QString mvaTekst() const;
  QString firmanavn() const;

  // Read-only (false) or edit state (true) of the customer and voucher controls and the grid.
  void settRedigering(bool on);
  bool Redigering() const { return redigering_; }
  // What the customer pickers write into: the current voucher while the window is in its edit state.
  Kundemottak kundemottak();

  // The lines as the grid shows them.
  data::DatasetTableModel* linjer() const { return model_; }

 protected:
  void firstShown() override { FormShow(); }
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void bind();
  void FormShow();
  void adotFakturaAfterScroll();
  void adoqSumAfterScroll();
  void edtKundeNrEnter();
  void edtKundeNrExit();
  void edtPostNrExit();
  void btnHentKundeClick();
  void edtMerknadChange();
  // Once each time a voucher comes into view: a remark stored beyond the printed limit is said to
  // be cut (the window shows and prints its first lines; the stored text stays whole).
  void merknadVises();
  void dbcboBetaltChange();
  void edtFakturaDatoDaySelect(const QDate& date);
  void DBAdvStringGrid1DblClick();
  // The control showing the voucher column `felt`; nullptr for none.
  QWidget* kontroll(const QString& felt) const;
  bool tltKunder() const;
  void visStandardMeny(QLineEdit* edit, const QPoint& pos);

  std::unique_ptr<Ui::TfrmFaktura> ui;
  Hoved hoved_;
  data::DatasetTableModel* model_ = nullptr;
  QPointer<data::FieldBinder> kreditnotaBinder_;
  QString kreditnotaFelt_ = QStringLiteral("KreditnotaNr");
  QMenu* PopUpGrid = nullptr;
  QMenu* PopUpStandard = nullptr;
  bool iMerknad_ = false;
  qint64 merknadVist_ = 0;  // the voucher whose remark the window showed last, 0 none
  bool redigering_ = false;
};
