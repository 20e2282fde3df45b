#pragma once
// The invoice window: the current voucher shown as its printed page (company, customer and
// voucher blocks, lines, sums and the giro image), over the datasets every voucher command uses.
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "faktura/invoicing/okFakturaData.h"
#include "faktura/links/Kundemottak.h"
#include "platform/ui/window.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;

namespace data {
class DatasetTableModel;
class FieldBinder;
}  // namespace data
namespace ui {
class DateEdit;
}
namespace Ui {
class TfrmFaktura;
}

class TfrmFaktura : public ui::Window<QWidget>, public TFakturaData {
  Q_OBJECT

 public:
  // What the window uses of the main window.
  struct Hoved {
    data::Connection* connection = nullptr;
    data::Dataset* bedrift = nullptr;  // the main window's company row (`TLTKunder`, master of adotBedrift)
    int aktivBedriftID = 1;
    QAction *actEndreFaktura = nullptr, *actEndreVare = nullptr, *actSlettVare = nullptr, *actnyVare = nullptr;
    std::function<void()> settBetaltEndret;    // the payment field changed
    std::function<bool()> avslutter;           // the program is closing
    std::function<bool()> kontaktDbTilkoblet;  // the contact database answered at start-up
  };

  // Creates the controls and opens the datasets (FormCreate).
  TfrmFaktura(QWidget* owner, Hoved hoved);
  ~TfrmFaktura() override;

  bool BilagEndret = false;
  bool NyttBilag = false;

  // The contact database's customer lookup; without it the contact customers find nothing.
  KontaktKundeOppslag kontaktOppslag;

  void OppdaterBetalingsBet();
  QString FinnForfallsBet(int days);
  int ValueOf(const QString& text);
  void edtBetBetingelserChange(QObject* sender = nullptr);
  bool SjekkFakturaDato();
  bool SjekkForfallsDato();
  bool SjekkLeveringsDato();
  bool SjekkPurreDato();

  // Takes the layout of the current voucher's kind, as a move to it does.
  void VisOppsett();

  // Read-only (false) or edit state (true) of the customer and voucher controls and the grid.
  void settRedigering(bool on);
  bool Redigering() const { return redigering_; }
  // What the customer pickers write into: the current voucher while the window is in its edit state.
  Kundemottak kundemottak();

  // Controls the main window's commands read and write.
  QLineEdit* edtKundeNr() const;
  QLineEdit* edtKunde() const;
  QLineEdit* edtFakturanummer() const;
  QLineEdit* dbKretitNotaNr() const;
  QLabel* lblKreditnotaNr() const;
  QLabel* lblPurreDato() const;
  ui::DateEdit* dbePurreDato() const;
  ui::DateEdit* edtFakturaDato() const;
  ui::DateEdit* edtForfall() const;
  ui::DateEdit* edtLeveringsDato() const;
  QComboBox* dbcboBetalt() const;
  QLabel* Label33() const;
  QLabel* DBText3() const;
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
  void dbcboBetaltChange();
  void edtFakturaDatoDaySelect(const QDate& date);
  void DBAdvStringGrid1DblClick();
  bool sjekkDato(ui::DateEdit* picker);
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
  bool redigering_ = false;
};
