/*
 * Tests that the main window's report and search commands open their dialogs as children of the
 * main window. apne triggers a command, lets a callback work in the modal dialog it opens, closes
 * that dialog if it is still shown, and reports the dialog's class and parent. The single test
 * runs three kinds of dialog. The search hands a voucher to the invoice window and stays alive.
 * The journal prints to a recording printer. Four further dialogs must be freed once closed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "faktura/invoicing/Sok.h"
#include "faktura/invoicing/okFaktura.h"
#include "platform/data/dataset.h"
#include "platform/report/printers.h"
#include "tests/faktura/devared_fixture.h"
#include "tests/fixtures/qt_printers.h"

namespace {

// Runs `inside` on the modal dialog the command opens, then ends it; the dialog's class and owner.
struct Modal {
  QString klasse;
  QWidget* eier = nullptr;
};
// The dialog is closed with done(0) only when `inside` left it open, so onModal returns in either
// case. The class name comes from onModal's return value.
Modal apne(QAction* kommando, const std::function<void(QDialog&)>& inside) {
  Modal m;
  m.klasse = devared_test::onModal([kommando] { kommando->trigger(); },
                                   [&](QDialog* dialog) {
                                     m.eier = dialog->parentWidget();
                                     inside(*dialog);
                                     if (dialog->isVisible()) dialog->done(0);
                                   });
  return m;
}

}  // namespace

// The main window's commands open their windows as its own: the search stays with it and hands a
// voucher to the invoice window; the journal prints the company name the invoice window shows;
// the other dialogs are freed when they close.
TEST(RapporterFraHoved, MenyenAapnerVinduene) {
  devared_test::DevaredWindow d;
  // Every print job goes to this recording printer while `printers` lives, which lets the
  // journal's pages be read back.
  auto skriver = std::make_shared<report::RecordingSink>(QStringLiteral("Skriver"));
  report::ScopedPrinters printers{{skriver}};
  ASSERT_TRUE(d.start());
  auto& db = *d.frmHoved->connection();
  db.exec("UPDATE Bedrift SET Navn = 'Byggmester Ås' WHERE BedriftID = 1");
  // The main window's company dataset is refreshed so the new name reaches the windows that show
  // it.
  d.frmHoved->adotBedrift->refresh();
  db.exec("INSERT INTO Devared (BedriftID, Devared, FakturaNr, Kunde, Dato) VALUES (1, 1, 77, 'Søkekunde AS', :d)",
          {{"d", QDate::currentDate()}});
  // The voucher's key, used both for its line and to check which voucher the search handed over.
  const qint64 id = db.lastInsertId();
  db.exec("INSERT INTO Post (FakturaID, SumUMva, MvaSum, VareSum) VALUES (:id, 80, 20, 100)", {{"id", id}});

  const Modal sok = apne(d.action("Sk1"), [](QDialog& w) {
    w.findChild<QLineEdit*>("edtSokeord")->setText(QStringLiteral("søkekunde"));
    w.findChild<QPushButton*>("btnSok")->click();
    // BitBtn1 hands the found voucher to the invoice window.
    w.findChild<QPushButton*>("BitBtn1")->click();
  });
  EXPECT_EQ(sok.klasse, "TfrmSok");
  EXPECT_EQ(sok.eier, d.frmHoved.get());
  EXPECT_EQ(d.frmHoved->fakturaVindu()->adotFaktura->fieldByName("FakturaID").asLargeInt(), id);
  EXPECT_EQ(d.frmHoved->findChildren<TfrmSok*>().size(), 1) << "kept by the main window";

  const Modal journal = apne(d.action("Fakturajournal1"), [&d](QDialog& w) {
    // Answers in advance the print dialog that the journal button opens.
    d.dialogs.queuePrint(ui::PrintChoice{0, 1});
    w.findChild<QPushButton*>("btnJournal")->click();
  });
  EXPECT_EQ(journal.klasse, "TfrmJournal");
  ASSERT_EQ(skriver->jobs().size(), 1);
  const QStringList s = skriver->lastJob().document.pages.value(0).texts();
  EXPECT_TRUE(s.contains(QStringLiteral("Byggmester Ås"))) << s.join('|').toStdString();
  EXPECT_TRUE(s.contains(QStringLiteral("Søkekunde AS")));

  const struct {
    const char* kommando;
    const char* klasse;
  } vinduer[] = {{"Fakturertkreditert1", "TfrmFakturertKreditert"},
                 {"mnuOmsetning", "TfrmOmsetning"},
                 {"mnuKundeliste", "TfrmUtskriftAvKundeliste"},
                 {"mnuVareregister", "TfrmUtskriftAvVareliste"}};
  for (const auto& v : vinduer) {
    const Modal m = apne(d.action(v.kommando), [](QDialog&) {});
    EXPECT_EQ(m.klasse, v.klasse);
    EXPECT_EQ(m.eier, d.frmHoved.get()) << v.kommando;
  }
  // Of all the dialogs opened, only the search is still a child of the main window.
  EXPECT_EQ(d.frmHoved->findChildren<QDialog*>().size(), 1) << "only the search is kept";
  // Every dialog shown during the test was a print dialog, so no error message appeared.
  for (const ui::ShownDialog& shown : d.dialogs.shown())
    EXPECT_EQ(shown.kind, ui::ShownDialog::Kind::Print) << shown.text.toStdString();
}
