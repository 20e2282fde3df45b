/*
 * Tests the giro and invoice printouts and the main window's print and PDF commands. The Giro
 * fixture loads the sample vouchers into an invoice dataset and installs a recording printer. A
 * form (one-page, summary or detail) is built from a GiroKilde and printed into a RecordingSink,
 * and the tests look up recorded drawing operations by item name to check their text and
 * rectangle. Print offsets come from the [Utskrift] section of the data folder's INI file, written
 * with Giro::ini before a form is built. HovedVindu starts the whole main window against a
 * template database copy with scripted dialogs, then triggers its actions and checks the recorded
 * jobs, the questions asked, the SkrevetUt column and the PDF driver's registry values.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QToolButton>
#include <functional>
#include <optional>

#include "faktura/invoicing/Bilagsutskrift.h"
#include "faktura/invoicing/Fakturautils.h"
#include "faktura/invoicing/Hoved.h"
#include "faktura/invoicing/SammendragGiroUtskrift.h"
#include "faktura/invoicing/Utskrift.h"
#include "faktura/invoicing/Utskrift1side.h"
#include "faktura/invoicing/okFaktura.h"
#include "faktura/invoicing/okFakturaData.h"
#include "platform/data/dataset.h"
#include "platform/machine/numberformat.h"
#include "platform/machine/registry.h"
#include "platform/report/cups.h"
#include "platform/report/pdfprinter.h"
#include "platform/report/printers.h"
#include "shared/Tavlundcommon.h"
#include "tests/faktura/okfaktura_fixture.h"
#include "tests/fixtures/pdf_words.h"
#include "tests/fixtures/qt_printers.h"
#include "tests/fixtures/report_boxes.h"

using namespace devared_test;
using report::mm;

namespace {

// Voucher 4 (an invoice without lines) gets n lines of one line each.
QString linjer(int n) {
  // For n = 2 this yields two INSERTs, V1 and V2. Each line is priced 10 with 25 % VAT, so SumUMva
  // 10, MvaSum 2.5 and VareSum 12.5. For n = 0 the result is empty and voucher 4 keeps no lines.
  QString sql;
  for (int i = 1; i <= n; ++i)
    sql += QStringLiteral(
               "INSERT INTO Post (FakturaID, VareNr, Beskrivelse, Pris, Antall, MvaProsent, SumUMva, MvaSum, "
               "VareSum) VALUES (4, 'V%1', 'Vare %1', 10, 1, 25, 10, 2.5, 12.5);")
               .arg(i);
  return sql;
}

// The invoice window's data on the fixture vouchers, and a recording printer.
struct Giro : DevaredMachine {
  // Declared before hoved, whose initializer takes db's connection, so db must already be built.
  FakturaDb db;
  QObject owner;
  data::Dataset hoved{db.db.get()};
  TFakturaData faktura;
  std::shared_ptr<report::RecordingSink> skriver = std::make_shared<report::RecordingSink>("Skriver");
  // Installs skriver as the only printer for the fixture's lifetime; it is declared after skriver
  // so it can take it.
  report::ScopedPrinters printers{{skriver}};

  // Order matters: the company is opened into hoved before lagDatasett binds the invoice datasets
  // to it (company 1). aapneDatasett then opens them before VisBilag(1) selects the first voucher.
  explicit Giro(const QString& sql = QString::fromUtf8(kBilag)) : db(sql) {
    openCompany(hoved);
    faktura.lagDatasett(db.db.get(), &hoved, 1, &owner);
    faktura.aapneDatasett();
    faktura.VisBilag(1);
  }
  // "+ mva" is the VAT text that later tests find in QRLabel10 on the one-page form and in
  // QRLabel4 on the summary form.
  GiroKilde kilde() { return GiroKilde{&faktura, QStringLiteral("+ mva")}; }
  // Replaces the whole INI file each time, so earlier offsets do not remain. Only forms built
  // afterwards see the new values.
  void ini(const QByteArray& text) const { machine.writeFile(kDataFolder + "/Devared.INI", text); }
};

// The texts an item drew on a page, joined; "-" when it drew nothing.
QString tekst(const report::Page& page, const QString& item) {
  const auto ops = page.byItem(item);
  // "-" keeps "drew nothing" apart from "drew an empty text". For example, the register line is
  // expected as "" when drawn empty.
  if (ops.isEmpty()) return QStringLiteral("-");
  QStringList out;
  for (const auto* op : ops) out << op->text();
  return out.join(u'|');
}

report::Rect rect(const report::Page& page, const QString& item) {
  const auto ops = page.byItem(item);
  // All -1 when the item drew nothing. The offset test asserts x is not -1 before comparing, so a
  // missing field cannot pass as "not moved".
  return ops.isEmpty() ? report::Rect{-1, -1, -1, -1} : ops.front()->rect;
}

// The pages of a form printed to a recording.
QList<report::Page> utskrift(TGiroSkjema& skjema) {
  // A local sink per call, so each call returns only the pages of this print.
  report::RecordingSink sink;
  skjema.QuickRep1.print(sink);
  return sink.lastJob().document.pages;
}

}  // namespace

// However many lines and however long the remark (up to the 16 printed lines the window takes):
// one giro, on page 1, and the pages numbered 1 to N "av" N across both jobs.
TEST(Giroutskrift, OnePageOrSummaryFollowedByNumberedDetailPages) {
  // sider gives the page count per job. {1} is a single one-page print. {1, 2} is a summary job of
  // 1 page followed by a detail job of 2 pages, numbered 1 to 3 "av" 3. In the remark cases, a
  // 16-line remark with the company's fixed text pushes the summary onto 2 pages.
  const struct {
    int linjer;
    int merknad;       // lines of the remark
    bool tekst;        // the company's fixed invoice text
    QList<int> sider;  // per job
  } cases[] = {{0, 0, false, {1}},     {10, 0, true, {1}},    {16, 0, false, {1, 1}}, {50, 0, true, {1, 2}},
               {3, 16, false, {1, 1}}, {3, 16, true, {2, 1}}, {50, 16, true, {2, 2}}, {0, 16, true, {2, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(
        QStringLiteral("%1 lines, remark of %2, text %3").arg(c.linjer).arg(c.merknad).arg(c.tekst).toStdString());
    QStringList merknad;
    for (int i = 1; i <= c.merknad; ++i) merknad << QStringLiteral("Merknad linje %1").arg(i);
    // The remark lines are joined with newlines into one Merknad value for voucher 4. The fixed
    // text is set only when the case asks for it.
    Giro g(QString::fromUtf8(kBilag) + linjer(c.linjer) +
           QStringLiteral("UPDATE Devared SET Merknad = '%1' WHERE FakturaID = 4;").arg(merknad.join('\n')) +
           (c.tekst ? QStringLiteral("UPDATE Bedrift SET FakturaTekst = 'Takk for handelen!';") : QString()));
    g.faktura.VisBilag(4);
    // Two copies and custom bin 7; every job of the voucher must carry both.
    report::printers().setCopies(2);
    // Moves off the first line so the check below can show that printing puts the window's current
    // line back.
    if (c.linjer) g.faktura.adoqPoster->setRecNo(1);
    const Bilagsutskrift b = SkrivUtBilag(g.kilde(), report::selectedPrinterSettings(7));
    if (c.linjer) {
      EXPECT_EQ(g.faktura.adoqPoster->recNo(), 1);  // the window's current line stays
    }
    // One job per printout part: one for a one-page print, or summary and then details.
    const auto& jobs = g.skriver->jobs();
    ASSERT_EQ(jobs.size(), c.sider.size());
    QList<const report::Page*> alle;
    for (int i = 0; i < jobs.size(); ++i) {
      EXPECT_EQ(jobs[i].document.pages.size(), c.sider[i]);
      EXPECT_EQ(jobs[i].options.copies, 2);
      EXPECT_TRUE(jobs[i].options.useCustomBin);
      EXPECT_EQ(jobs[i].options.customBin, 7);
      for (const report::Page& side : jobs[i].document.pages) alle << &side;
    }
    // Pages are numbered across both jobs, so n counts them all. With {2, 2} the detail pages are
    // numbered 3 and 4 "av" 4.
    const int n = int(alle.size());
    // The sums and the fixed text once each, before the detail pages.
    int totalt = 0, fastTekst = 0;
    // Only the first job's pages are searched, so the sums and the fixed text must come before any
    // detail page.
    for (const report::Page& side : jobs[0].document.pages) {
      totalt += side.findText("Totalt") ? 1 : 0;
      fastTekst += side.findText("Takk for handelen!") ? 1 : 0;
    }
    EXPECT_EQ(totalt, 1);
    EXPECT_EQ(fastTekst, c.tekst ? 1 : 0);
    EXPECT_EQ(b.sider, n);
    EXPECT_EQ(b.todelt, jobs.size() == 2);
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(i + 1);
      const report::Page& side = *alle[i];
      // A page shows its number through either of two items, so whichever one drew is used.
      const QString nr = tekst(side, "qrsysSide") != "-" ? tekst(side, "qrsysSide") : tekst(side, "qlblSide");
      EXPECT_EQ(nr, QString::number(i + 1));
      EXPECT_EQ(tekst(side, "qelblSider"), QString::number(n));
      EXPECT_EQ(tekst(side, "qrlblAv"), "av");
      // The giro: every field on page 1, none anywhere else.
      for (const QString& felt : TGiroSkjema::giroFelter())
        EXPECT_EQ(side.byItem(felt).isEmpty(), i > 0) << felt.toStdString();
    }
    // In a two-part print the summary page has no line items, and the detail job prints every line
    // exactly once across its pages.
    if (jobs.size() == 2) {
      const report::Page& forste = jobs[0].document.pages[0];
      EXPECT_EQ(tekst(forste, "qrlSammendrag"), "Sammendrag");
      EXPECT_EQ(tekst(forste, "qrdbPostVareNr"), "-");
      int skrevet = 0;
      // Lines are counted over all detail pages, so a page break that drops or repeats a line
      // changes the total.
      for (const auto& side : jobs[1].document.pages) skrevet += int(side.byItem("qrdbPostVareNr").size());
      EXPECT_EQ(skrevet, c.linjer);
    } else {
      EXPECT_EQ(jobs[0].document.pages[0].byItem("qrdbPostVareNr").size(), c.linjer);
    }
  }
}

// Prints each form once without offsets as a reference, then with Vertikal=3 and Horisontal=-2.
// The summary form is prepared twice before printing. Every giro field must move by exactly (-2
// mm, +3 mm): laying the form out again must not add the offset a second time.
TEST(Giroutskrift, OffsetsMoveEveryGiroFieldOnceHoweverOftenTheFormIsLaidOut) {
  Giro g;
  TfrmGiroUtskrift1side grunn(g.kilde());
  const report::Page utgangspunkt = utskrift(grunn)[0];
  TfrmSammendragGiroUtskrift grunnSammendrag(g.kilde());
  const report::Page utgangspunktSammendrag = utskrift(grunnSammendrag)[0];

  // Written after the reference forms were built, so only the forms built below see the offsets.
  g.ini("[Utskrift]\nVertikal=3\nHorisontal=-2\n");
  TfrmGiroUtskrift1side enSide(g.kilde());
  enSide.QuickRep1.prepare();
  const report::Page flyttet = utskrift(enSide)[0];
  TfrmSammendragGiroUtskrift sammendrag(g.kilde());
  sammendrag.QuickRep1.prepare();
  sammendrag.QuickRep1.prepare();
  const report::Page flyttetSammendrag = utskrift(sammendrag)[0];
  // Pins the field count so that a field added to or dropped from the list is noticed here.
  ASSERT_EQ(TGiroSkjema::giroFelter().size(), 20);
  for (const QString& felt : TGiroSkjema::giroFelter()) {
    SCOPED_TRACE(felt.toStdString());
    for (const auto& [for_, etter] :
         {std::pair{&utgangspunkt, &flyttet}, {&utgangspunktSammendrag, &flyttetSammendrag}}) {
      // Each pair is (without offsets, with offsets) of one form; both forms are checked for each
      // field.
      const report::Rect a = rect(*for_, felt), b = rect(*etter, felt);
      ASSERT_NE(a.x, -1);
      EXPECT_EQ(b.x - a.x, mm(-2));
      EXPECT_EQ(b.y - a.y, mm(3));
    }
  }
  // The header is not moved.
  EXPECT_EQ(rect(flyttet, "qrdbKunde"), rect(utgangspunkt, "qrdbKunde"));

  // A value that is not a whole number is reported; the giro stays where the form puts it, with its amounts.
  g.ini("[Utskrift]\nVertikal=tre\nHorisontal=1\n");
  // A non-integer vertical value, after the valid ones above.
  TfrmGiroUtskrift1side feil(g.kilde());
  const report::Page side = utskrift(feil)[0];
  // The form reports the bad value in a dialog prefixed with its print handler's name instead of
  // stopping the print.
  EXPECT_EQ(g.dialogs.lastText(), "TfrmGiroUtskrift1side::QuickRep1BeforePrint: «tre» er ikke et gyldig heltall. ");
  // The horizontal value 1 is valid, but neither offset is applied once a value fails, so every
  // field stays at its reference place.
  for (const QString& felt : TGiroSkjema::giroFelter()) EXPECT_EQ(rect(side, felt), rect(utgangspunkt, felt));
  // The amount is still printed, so the failure did not stop the form from filling the giro.
  EXPECT_EQ(tekst(side, "lblBelop"), "2237,16");
}

// Every one of the twenty giro fields of the one-page and the summary form, with its text, at its
// place on the paper to the hundredth of a millimetre, without and with the print offsets.
TEST(Giroutskrift, EveryGiroFieldStandsAtItsPlaceWithItsText) {
  // Each field's edge is given in millimetres from the giro band's top-left corner. The test adds
  // the page position and the offsets, then compares with the recorded rectangle for both forms
  // and three offset pairs.
  Giro g;                              // voucher 1
  enum Kant { Venstre, Hoyre, Midt };  // the edge the form fixes: left, right or centre
  const struct {
    const char* navn;
    const char* tekst;
    double x, y;  // of that edge, from the giro band's top-left corner
    Kant kant;
    // -1 means the summary form places the field where the one-page form does. Only QRDBText51/52
    // (y 67.47) and QRDBText42 (x 58.74 + 7.14) sit elsewhere.
    double xSammendrag = -1, ySammendrag = -1;
  } felter[] = {
      {"qrdbKontonr", "1234.56.78903", 6.35, 14.02, Venstre},
      {"lblBelop", "2237,16", 86.78 + 8.47 / 2, 13.49, Midt},
      {"QRDBText41", "15.03.2024", 156.63 + 27.78 / 2, 24.61, Midt},
      {"QRLabel18", "Fakturanummer:", 6.35, 28.84, Venstre},
      {"QRDBText28", "1001", 32.81, 28.84, Venstre},
      {"QRLabel19", "Kundenummer:", 6.35, 34.13, Venstre},
      {"QRDBText29", "100", 32.81, 34.13, Venstre},
      {"QRDBText44", "Ola Nordmann", 6.35, 59.53, Venstre},
      {"QRDBText45", "Storgata 1", 6.35, 63.24, Venstre},
      {"QRDBText46", "Bakgården", 6.35, 66.94, Venstre},
      {"QRDBText47", "0150", 6.35, 70.64, Venstre},
      {"QRDBText48", "OSLO", 16.93, 70.64, Venstre},
      {"QRDBText49", "Grenvik Rør AS", 103.72, 59.53, Venstre},
      {"QRDBText50", "Postboks 12", 103.72, 63.76, Venstre},
      {"QRDBText51", "0150", 103.72, 68.00, Venstre, -1, 67.47},
      {"QRDBText52", "Oslo", 114.30, 68.00, Venstre, -1, 67.47},
      {"QRDBText42", "0010010", 54.50 + 7.14, 97.90, Hoyre, 58.74 + 7.14},
      {"lblKroner", "2237", 90.75 + 2.65, 97.90, Hoyre},
      {"lblOre", "16", 97.37, 97.90, Venstre},
      {"QRDBText43", "1234.56.78903", 122.77, 97.90, Venstre},
  };
  QStringList navn;
  for (const auto& f : felter) navn << f.navn;
  // The table must list exactly the forms' giro fields, in the same order, so none goes untested.
  EXPECT_EQ(navn, TGiroSkjema::giroFelter());

  // The band's top lies 297 - 10 - 112.98 = 174.02 mm below the top of the A4 page. The page's
  // left margin is 10 mm.
  const double bandTopp = 297 - 10 - 112.98, venstre = 10;
  // Includes negative offsets in both directions: the third pair moves up 1 mm and right 4 mm.
  for (const auto& [vertikal, horisontal] : {std::pair{0, 0}, {3, -2}, {-1, 4}}) {
    g.ini(QStringLiteral("[Utskrift]\nVertikal=%1\nHorisontal=%2\n").arg(vertikal).arg(horisontal).toUtf8());
    for (const bool sammendrag : {false, true}) {
      SCOPED_TRACE(QStringLiteral("%1 with offsets %2, %3")
                       .arg(sammendrag ? "summary" : "one page")
                       .arg(vertikal)
                       .arg(horisontal)
                       .toStdString());
      std::unique_ptr<TGiroSkjema> skjema;
      if (sammendrag)
        skjema = std::make_unique<TfrmSammendragGiroUtskrift>(g.kilde());
      else
        skjema = std::make_unique<TfrmGiroUtskrift1side>(g.kilde());
      // Prepared once here and once more by print, so a layout that adds the offsets again would
      // fail.
      skjema->QuickRep1.prepare();  // laid out twice, as the print command does
      const report::Page side = utskrift(*skjema)[0];
      for (const auto& f : felter) {
        SCOPED_TRACE(f.navn);
        const auto ops = side.byItem(f.navn);
        ASSERT_EQ(ops.size(), 1);
        EXPECT_EQ(ops.front()->text(), QString::fromUtf8(f.tekst));
        const report::Rect r = ops.front()->rect;
        // Example: qrdbKontonr with offsets (3, -2) expects its left edge at 10 - 2 + 6.35 = 14.35
        // mm and its top at 174.02 + 3 + 14.02 = 191.04 mm.
        const double x = venstre + horisontal + (sammendrag && f.xSammendrag >= 0 ? f.xSammendrag : f.x);
        const double y = bandTopp + vertikal + (sammendrag && f.ySammendrag >= 0 ? f.ySammendrag : f.y);
        // Centred fields are checked at their middle. For lblBelop that is 86.78 + 8.47 / 2 =
        // 91.015 mm from the band's left.
        const double kant = f.kant == Venstre ? r.x : f.kant == Hoyre ? r.right() : r.x + r.w / 2.0;
        // Rectangles are in hundredths of a millimetre, hence the division by 100. x is allowed
        // 0.01 mm and y 0.005 mm.
        EXPECT_NEAR(kant / 100.0, x, 0.01);
        EXPECT_NEAR(r.y / 100.0, y, 0.005);
      }
    }
  }
}

// Shows each sample voucher in turn and prints it on both giro forms. The number label, the
// due-date label, the reminder date and the amount split into kroner and øre must follow the
// voucher's type. For example, "-249,88" splits into "-249" and "88".
TEST(Giroutskrift, TypeLabelsAmountsAndRegisterLine) {
  const struct {
    int bilag;
    const char *nrTekst, *nr, *forfall, *purredato;
    const char *belop, *kroner, *ore;
  } cases[] = {
      {1, "", "-", "Forfall:", "", "2237,16", "2237", "16"},
      {2, "Kreditnotanummer:", "7", "Kreditdato:", "", "-249,88", "-249", "88"},
      {3, "Purrenummer:", "3", "Forfall:", "Purredato:", "0,00", "0", "00"},
      {4, "", "-", "Forfall:", "", "0,00", "0", "00"},
  };
  // One fixture for all cases; VisBilag switches the shown voucher before each form is built.
  Giro g;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bilag);
    g.faktura.VisBilag(c.bilag);
    for (bool todelt : {false, true}) {
      std::unique_ptr<TGiroSkjema> skjema;
      if (todelt)
        skjema = std::make_unique<TfrmSammendragGiroUtskrift>(g.kilde());
      else
        skjema = std::make_unique<TfrmGiroUtskrift1side>(g.kilde());
      const report::Page side = utskrift(*skjema)[0];
      EXPECT_EQ(tekst(side, "qrlblKreditnotaNr"), c.nrTekst);
      EXPECT_EQ(tekst(side, "qrdblblKreditnotaNr"), c.nr);
      EXPECT_EQ(tekst(side, "qlblForfall"), c.forfall);
      EXPECT_EQ(tekst(side, "qrlblPurredato"), c.purredato);
      EXPECT_EQ(tekst(side, "lblBelop"), c.belop);
      EXPECT_EQ(tekst(side, "lblKroner"), c.kroner);
      EXPECT_EQ(tekst(side, "lblOre"), c.ore);
      // The VAT text stands in a different item on each form.
      EXPECT_EQ(tekst(side, todelt ? "QRLabel4" : "QRLabel10"), "+ mva");
    }
    // The detail form shows the same due-date label as the giro forms.
    TfrmGiroUtskrift detalj(g.kilde());
    EXPECT_EQ(tekst(utskrift(detalj)[0], "qlblForfall"), c.forfall);
  }

  const struct {
    const char* verdi;  // nullptr: never written
    const char* linje;
  } register_[] = {{nullptr, ""}, {"false", ""}, {"True", ""}, {"true", "Foretaksregisteret"}};
  // The register line prints only for the exact value "true"; "True", "false" and a key never
  // written all give an empty line. The values persist, so each iteration overwrites the previous
  // one.
  for (const auto& r : register_) {
    if (r.verdi) SetSystemValue(*g.db.db, "chkForetaksregisteret", r.verdi);
    TfrmGiroUtskrift1side enSide(g.kilde());
    TfrmGiroUtskrift detalj(g.kilde());
    EXPECT_EQ(tekst(utskrift(enSide)[0], "lblForetaksregisteret"), r.linje);
    EXPECT_EQ(tekst(utskrift(detalj)[0], "lblForetaksregisteret"), r.linje);
  }
}

// Voucher 1 holds two item lines and one text line. On both line forms the text line's description
// starts at the left margin and runs the full row width of 189.44 mm. The product columns are
// drawn only for the two item lines.
TEST(Giroutskrift, TextLinePrintsAcrossTheRowOnBothLineForms) {
  Giro g;  // voucher 1: two lines and the text line "Arbeidet er utført etter avtale."
  TfrmGiroUtskrift1side enSide(g.kilde());
  TfrmGiroUtskrift detalj(g.kilde());
  for (TGiroSkjema* skjema : {static_cast<TGiroSkjema*>(&enSide), static_cast<TGiroSkjema*>(&detalj)}) {
    const report::Page side = utskrift(*skjema)[0];
    const auto beskrivelser = side.byItem("qrdbPostBeskrivelse");
    ASSERT_EQ(beskrivelser.size(), 3);
    // An item line's description starts after the item-number column, 20.11 mm in.
    EXPECT_EQ(beskrivelser[0]->rect.x, mm(10 + 20.11));
    EXPECT_EQ(beskrivelser[2]->text(), "Arbeidet er utført etter avtale.");
    EXPECT_EQ(beskrivelser[2]->rect.x, mm(10));
    // 10 + 189.44 = 199.44 mm, the same right edge as the sum column checked below.
    EXPECT_EQ(beskrivelser[2]->rect.w, mm(189.44));
    for (const char* felt :
         {"qrdbPostVareNr", "qrdbPostPris", "qrdbPostAntall", "qrdbPostSumUMva", "qrdbPostEnhet", "qrdbPostMvaProsent"})
      EXPECT_EQ(side.byItem(felt).size(), 2) << felt;
    // No column of the text line may print a filler value such as "-1".
    EXPECT_FALSE(side.texts().contains("-1"));
    const auto* sum = side.byItem("qrdbPostSumUMva")[0];
    EXPECT_EQ(sum->align, report::Align::Right);
    // Right-aligned, so its right edge is fixed: 10 + 165.10 + 24.34 = 199.44 mm.
    EXPECT_EQ(sum->rect.right(), mm(10 + 165.10 + 24.34));
    for (const char* strek : {"QRShape2", "QRShape3", "QRShape4", "QRShape5"})  // the rules of the sum area
      EXPECT_EQ(side.byItem(strek).size(), 1) << strek;
  }
}

// Prints the one-page form to a real PDF file and reads back word positions, so the giro fields
// are checked on the written file and not only in the recording.
TEST(Giroutskrift, PdfPutsTheGiroFieldsWhereTheFormSaysMovedByTheOffsets) {
  Giro g;
  // 297 - 10 - 112.98 = 174.02 mm, the same band top as in the layout test.
  const double bunn = 297 - 10 - 112.98;  // the giro band's top on the paper
  const struct {
    const char* ord;
    double x;  // from the band's left; right edge for right-aligned fields
    double y;
    bool hoyre;
  } felter[] = {
      {"Fakturanummer:", 6.35, 28.84, false},  {"Ola", 6.35, 59.53, false},         {"Grenvik", 103.72, 59.53, false},
      {"0010010", 54.50 + 7.14, 97.90, true},  {"2237", 90.75 + 2.65, 97.90, true}, {"16", 97.37, 97.90, false},
      {"1234.56.78903", 122.77, 97.90, false},
  };
  for (const auto& [vertikal, horisontal] : {std::pair{0, 0}, {3, -2}}) {
    SCOPED_TRACE(vertikal);
    g.ini(QStringLiteral("[Utskrift]\nVertikal=%1\nHorisontal=%2\n").arg(vertikal).arg(horisontal).toUtf8());
    // Each offset case writes its own file, named after its vertical offset.
    const QString pdf = g.machine.path(QStringLiteral("giro%1.pdf").arg(vertikal));
    TfrmGiroUtskrift1side enSide(g.kilde());
    report::PdfFileSink fil(pdf);
    enSide.QuickRep1.print(fil);
    const QList<fixtures::PdfWord> ord = fixtures::pdfWords(pdf);
    for (const auto& f : felter) {
      SCOPED_TRACE(f.ord);
      const double x = 10 + f.x + horisontal, y = bunn + f.y + vertikal;
      const fixtures::PdfWord* funnet = nullptr;
      // A word is matched by its text and by lying within 2 mm of the expected height. The account
      // number, for example, prints both near the top of the band (14.02 mm) and on the bottom
      // line (97.90 mm).
      for (const auto& o : ord)
        if (o.text == f.ord && std::abs(o.yMin - y) < 2) funnet = &o;
      ASSERT_NE(funnet, nullptr);
      // Right-aligned words are compared at their right edge, the others at their left; 0.5 mm
      // tolerance.
      EXPECT_NEAR(f.hoyre ? funnet->xMax : funnet->xMin, x, 0.5);
      EXPECT_NEAR(funnet->yMin, y, 0.5);
    }
  }
}

// A voucher whose line, VAT and totals are the longest amount a voucher holds (a credit note's
// -999 999 999 999,99), printed as an invoice, a credit note, a reminder and a collection notice
// on each of the three forms: every amount, and the giro's KID of its full 25 digits and account,
// prints whole inside its box, and no other text's box shares paper with theirs. (The rows of the
// letterhead and of the giro's addresses stand closer than their boxes are high; those boxes
// overlap without their texts doing so.)
TEST(Giroutskrift, TheLongestAmountsPrintWholeInTheirBoxes) {
  const double lengst = -999999999999.99;
  // Every ":s" becomes "-999999999999.99", so price, discount, line sum, VAT and total all hold
  // the extreme amount.
  Giro g(QString::fromUtf8(kBilag) +
         QStringLiteral("UPDATE Devared SET KID = '1234567890123456789012345', KreditnotaNr = 7, PurreNummer = 3,"
                        " Purredato = '2024-03-31' WHERE FakturaID = 4;"
                        "INSERT INTO Post (FakturaID, VareNr, Beskrivelse, Pris, Antall, Enhet, Rabatt, RabattType,"
                        " MvaProsent, SumUMva, MvaSum, VareSum) VALUES (4, 'V1', 'Vare', :s, 1, 'stk', :s, 'kr', 25,"
                        " :s, :s, :s);")
             .replace(":s", QString::number(lengst, 'f', 2)));
  // Grouped with spaces and a decimal comma. The assertion pins that format so the expectations
  // below mean what they say.
  const QString linje = machine::formatFloat("#,##0.00", lengst);
  const QString sum = machine::formatFloat(machine::kCurrencyFormat, lengst);
  ASSERT_EQ(linje, "-999 999 999 999,99");
  const struct {
    const char* skjema;
    std::function<std::unique_ptr<TGiroSkjema>(const GiroKilde&)> lag;
    // Each listed item must draw exactly this text. The same items are the boxes that no other
    // text may overlap.
    QMap<QString, QString> felter;  // item: text
  } skjemaer[] = {
      {"one page",
       [](const GiroKilde& k) { return std::make_unique<TfrmGiroUtskrift1side>(k); },
       {{"qrdbPostPris", linje},
        {"qrdbPostVisRabatt", "-999999999999,99"},
        {"qrdbPostSumUMva", linje},
        {"qrdbSumUMva", sum},
        {"qrdbSumMva", sum},
        {"qrdbTotal", sum},
        {"lblBelop", "-999999999999,99"},
        {"lblKroner", "-999999999999"},
        {"lblOre", "99"},
        {"QRDBText42", "1234567890123456789012345"},
        {"QRDBText43", "1234.56.78903"}}},
      {"summary",
       [](const GiroKilde& k) { return std::make_unique<TfrmSammendragGiroUtskrift>(k); },
       {{"qrdbSumUMva", sum},
        {"qrdbSumMva", sum},
        {"qrdbTotal", sum},
        {"lblBelop", "-999999999999,99"},
        {"lblKroner", "-999999999999"},
        {"lblOre", "99"},
        {"QRDBText42", "1234567890123456789012345"},
        {"QRDBText43", "1234.56.78903"}}},
      {"detail",
       [](const GiroKilde& k) { return std::make_unique<TfrmGiroUtskrift>(k); },
       {{"qrdbPostPris", linje},
        {"qrdbPostVisRabatt", "-999999999999,99"},
        {"qrdbPostSumUMva", linje},
        {"qrdbSumUMva", sum},
        {"qrdbSumMva", sum},
        {"qrdbTotal", sum}}},
  };
  // Prints voucher 4 as each document type in turn.
  for (const char* type : {"Devared", "Kreditnota", "1. purring", "Inkassovarsel"}) {
    // The type is changed in the database, and voucher 4 is shown again so the forms read it.
    g.db.db->exec("UPDATE Devared SET Type = :t WHERE FakturaID = 4", {{"t", type}});
    g.faktura.VisBilag(4);
    for (const auto& s : skjemaer) {
      SCOPED_TRACE(QStringLiteral("%1 on the %2 form").arg(type, s.skjema).toStdString());
      const std::unique_ptr<TGiroSkjema> skjema = s.lag(g.kilde());
      const QList<report::Page> sider = utskrift(*skjema);
      ASSERT_EQ(sider.size(), 1);
      const report::Page& side = sider[0];
      for (const auto& [felt, t] : s.felter.asKeyValueRange()) EXPECT_EQ(tekst(side, felt), t) << felt.toStdString();
      // Every text on the page must fit its box, not only the listed ones.
      EXPECT_EQ(fixtures::textsWiderThanTheirBox(side), QStringList());
      // Overlap is checked only between the listed amount boxes and the other texts. Letterhead
      // and address rows may overlap one another.
      EXPECT_EQ(fixtures::overlappingTextBoxes(side, s.felter.keys()), QStringList());
    }
  }
}

// ---------------------------------------------------------------- the main window's commands

namespace {

// The main window, started on a copy of the template with the sample vouchers. It has a recording
// printer and, optionally, the PDF printer.
struct HovedVindu : DevaredWindow {
  std::shared_ptr<report::RecordingSink> skriver = std::make_shared<report::RecordingSink>("Skriver");
  std::shared_ptr<report::PdfPrinter> pdf = std::make_shared<report::PdfPrinter>();
  // Optional so a test can reset it and install another printer list. Reset comes first, so only
  // one ScopedPrinters is alive at a time.
  std::optional<report::ScopedPrinters> printers;

  // Voucher 1 shown, or (visForste false) whatever the start-up shows.
  explicit HovedVindu(bool medPdf = true, const QString& sql = {}, bool visForste = true) {
    // The database is written before start(), so the window opens the sample vouchers plus any
    // extra SQL.
    templateCopy(dataFile(), QString::fromUtf8(kBilag) + sql);
    // The printer list is installed before start() so the window's printer list includes it.
    if (medPdf)
      printers.emplace(std::vector<std::shared_ptr<report::OutputSink>>{skriver, pdf});
    else
      printers.emplace(std::vector<std::shared_ptr<report::OutputSink>>{skriver});
    EXPECT_TRUE(start());
    // With visForste false, the window keeps what start-up selected; the test expects voucher 4
    // there.
    if (visForste) frmHoved->fakturaVindu()->VisBilag(1);
    // Start-up dialogs are cleared so each test sees only the dialogs its own actions cause.
    dialogs.clear();
  }
  // Presses the window's "save as PDF" toolbar button, found by its object name.
  void pdfKnapp() { frmHoved->findChild<QToolButton*>("btnLagreSomPdf")->click(); }
  // Read from the window's own connection, so the value reflects what the command committed.
  int skrevetUt(int id) {
    return scalar(*frmHoved->connection(), "SELECT SkrevetUt FROM Devared WHERE FakturaID = :id", {{"id", id}}).toInt();
  }
  // The driver's values: "CombinePDFs", "OutputFile" (or "none"), "BypassSaveAs".
  QStringList verdier() const {
    machine::RegistryKey reg(machine::RootKey::CurrentUser);
    // Reports "no key" instead of values when the driver's registry key does not exist.
    if (!reg.openKeyReadOnly(report::kPdfPrinterKey)) return {"no key"};
    return {QString::number(reg.readInteger("CombinePDFs")),
            reg.valueExists("OutputFile") ? reg.readString("OutputFile") : QStringLiteral("none"),
            reg.readString("BypassSaveAs")};
  }
};

// Runs the external pdfinfo tool and parses its "Pages:" line. It returns 0 when there is no such
// line, for example when the file does not exist.
int sider(const QString& pdf) {
  QProcess p;
  p.start("pdfinfo", {pdf});
  p.waitForFinished(30000);
  const auto m = QRegularExpression(R"(Pages:\s+(\d+))").match(QString::fromUtf8(p.readAllStandardOutput()));
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

}  // namespace

TEST(Giroutskrift, PrintAsksAndMarksPrintedOnlyOnYes) {
  HovedVindu h;
  // Cancelled: nothing printed, nothing asked.
  h.frmHoved->actSkrivUt->trigger();
  // With no print choice queued the print dialog counts as cancelled: no job, and no follow-up
  // question.
  EXPECT_TRUE(h.skriver->jobs().isEmpty());
  ASSERT_EQ(h.dialogs.shown().size(), 1);
  EXPECT_EQ(h.dialogs.shown()[0].kind, ui::ShownDialog::Kind::Print);

  data::Dataset* bilag = h.frmHoved->fakturaVindu()->adotFaktura;
  // No first, then Yes: both print, and only Yes marks the voucher as printed.
  for (const auto answer : {ui::Answer::No, ui::Answer::Yes}) {
    // What the user entered and did not post is posted, whatever the answer.
    bilag->edit();
    // An unposted edit. Both answers must post it, so the stored remark matches the answer's text.
    bilag->fieldByName("Merknad").setAsString(answer == ui::Answer::No ? "Nei" : "Ja");
    h.dialogs.clear();
    h.dialogs.queuePrint(ui::PrintChoice{0, 1, 0});
    h.dialogs.queueAnswer(answer);
    h.frmHoved->actSkrivUt->trigger();
    // Exactly two dialogs: the print dialog, then the question whether the print came out right.
    ASSERT_EQ(h.dialogs.shown().size(), 2) << h.dialogs.lastText().toStdString();
    const ui::ShownDialog& q = h.dialogs.shown()[1];
    EXPECT_EQ(q.text, "Ble utskriften riktig?");
    EXPECT_EQ(q.title, "Utskrift");
    EXPECT_EQ(q.icon, ui::Icon::Question);
    EXPECT_EQ(q.buttons, ui::Buttons::YesNo);
    EXPECT_EQ(h.skrevetUt(1), answer == ui::Answer::Yes ? 1 : 0);
    EXPECT_EQ(scalar(*h.frmHoved->connection(), "SELECT Merknad FROM Devared WHERE FakturaID = 1").toString(),
              answer == ui::Answer::No ? "Nei" : "Ja");
  }
  // One job per answered print; the cancelled first attempt added none.
  EXPECT_EQ(h.skriver->jobs().size(), 2);
  // Printing and posting keep voucher 1 as the current record.
  EXPECT_EQ(h.frmHoved->fakturaVindu()->adotFaktura->fieldByName("FakturaID").asInteger(), 1);
}

// The voucher shown is not the table's first row. Yes must mark that voucher by its id, and only
// it, after which editing it is refused.
TEST(Giroutskrift, YesMarksThePrintedVoucherWhereverItStandsInTheTable) {
  const struct {
    const char* name;
    std::function<qint64(HovedVindu&)> vis;  // shows a voucher that is not the table's first; its id
  } cases[] = {
      {"right after start-up: the company's newest", [](HovedVindu&) { return qint64(4); }},
      {"after Ny faktura and Lagre faktura",
       [](HovedVindu& h) {
         h.dialogs.queueAnswer(ui::Answer::No);  // not the invoice without customer and lines
         h.frmHoved->actNyFaktura->trigger();
         QLineEdit* kunde = h.frmHoved->fakturaVindu()->findChild<QLineEdit*>("edtKunde");
         kunde->setText("Kari Nordmann");
         // setText does not emit textEdited, so the signal is emitted by hand to make the window
         // treat the change as a user edit.
         emit kunde->textEdited(kunde->text());
         h.frmHoved->actLagreFaktura->trigger();
         // The saved invoice is the newest row, so its id is the table's maximum.
         return scalar(*h.frmHoved->connection(), "SELECT max(FakturaID) FROM Devared").toLongLong();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HovedVindu h(true, {}, false);
    const qint64 id = c.vis(h);
    TfrmFaktura* f = h.frmHoved->fakturaVindu();
    ASSERT_EQ(f->adotFaktura->fieldByName("FakturaID").asLargeInt(), id) << h.dialogs.texts().join('/').toStdString();
    // Guards the point of the test: with one row, "first row" and "shown voucher" would be the
    // same.
    ASSERT_GT(f->adotFaktura->recordCount(), 1);  // the table holds more than the voucher printed
    h.dialogs.clear();
    h.dialogs.queuePrint(ui::PrintChoice{0, 1, 0});
    h.dialogs.queueAnswer(ui::Answer::Yes);
    h.frmHoved->actSkrivUt->trigger();
    EXPECT_EQ(h.dialogs.lastText(), "Ble utskriften riktig?");
    // group_concat lists every marked id, so exactly one marked row with this id passes.
    EXPECT_EQ(scalar(*h.frmHoved->connection(), "SELECT group_concat(FakturaID) FROM Devared WHERE SkrevetUt = 1"),
              QString::number(id));
    EXPECT_EQ(f->adotFaktura->fieldByName("FakturaID").asLargeInt(), id);
    // Printed, it is locked against editing.
    h.frmHoved->actEndreFaktura->trigger();
    // Once marked as printed, the voucher can't be edited: the edit command reports it, and saving
    // stays disabled.
    EXPECT_TRUE(h.dialogs.lastText().startsWith("Fakturaen er skrevet ut, og kan derfor ikke endres."));
    EXPECT_FALSE(h.frmHoved->actLagreFaktura->isEnabled());
  }
}

// A printer whose print call always throws. The error is shown under the print command's name, the
// question is never asked, and nothing is marked.
TEST(Giroutskrift, PrintFailureIsReportedAndMarksNothing) {
  struct Feil : report::RecordingSink {
    void print(const report::Document&, const report::JobOptions&) override {
      throw report::ReportError("Skriveren svarer ikke");
    }
  };
  HovedVindu h;
  // The old list is dropped first, so the failing sink is the only printer.
  h.printers.reset();
  h.printers.emplace(std::vector<std::shared_ptr<report::OutputSink>>{std::make_shared<Feil>()});
  h.dialogs.queuePrint(ui::PrintChoice{0, 1, 0});
  h.dialogs.queueAnswer(ui::Answer::Yes);
  h.frmHoved->actSkrivUt->trigger();
  EXPECT_EQ(h.dialogs.lastText(), "TfrmHoved::actSkrivUtExecute: Skriveren svarer ikke ");
  // The queued Yes stays unused, which shows the question was never asked.
  EXPECT_EQ(h.dialogs.pendingAnswers(), 1);  // never asked
  EXPECT_EQ(h.skrevetUt(1), 0);
}

// Through a CUPS queue: the summary job and the detail job each carry the chosen tray, one-sided,
// A4 and the copies. A job the service did not take, or a queue gone since the dialog listed it,
// is the command's error report: no question, nothing marked.
TEST(Giroutskrift, PrintReachesTheQueueWithTrayAndOneSidedAndAJobNotTakenIsAFailure) {
  // A voucher with 50 lines prints as a summary job and a detail job; both are expected at the
  // print service's queue.
  HovedVindu h(true, linjer(50));
  // A recording print service that can be switched to act as stopped: it then reports no queue and
  // a fixed error text.
  struct Stoppet : report::RecordingPrintService {
    bool stoppet = false;
    bool hasDestination(const QString& queue) override {
      return !stoppet && report::RecordingPrintService::hasDestination(queue);
    }
    QString lastError() override { return stoppet ? "Service Unavailable" : RecordingPrintService::lastError(); }
  } cups;
  cups.addQueue("Kontor", {{"Tray1", "Skuff 1"}, {"Tray2", "Giroskuff"}});
  report::ScopedPrintService tjeneste(cups);
  h.printers.reset();
  // A default ScopedPrinters replaces the recording printers, so the jobs go through the print
  // service.
  h.printers.emplace();
  h.frmHoved->fakturaVindu()->VisBilag(4);
  h.dialogs.queuePrint(ui::PrintChoice{0, 2, 257});
  h.dialogs.queueAnswer(ui::Answer::No);
  h.frmHoved->actSkrivUt->trigger();
  // Both parts reached the queue: the summary job and the detail job.
  ASSERT_EQ(cups.jobs().size(), 2) << h.dialogs.lastText().toStdString();
  for (const auto& jobb : cups.jobs()) {
    EXPECT_EQ(jobb.queue, "Kontor");
    EXPECT_EQ(jobb.title, "Tavlund Devared");
    // Every job carries the same options: two copies, A4, one-sided and the second tray.
    EXPECT_EQ(jobb.options, (QMap<QString, QString>{
                                {"copies", "2"}, {"media", "A4"}, {"sides", "one-sided"}, {"InputSlot", "Tray2"}}));
  }
  EXPECT_EQ(h.dialogs.lastText(), "Ble utskriften riktig?");

  const struct {
    const char* hva;
    std::function<void()> feil;
    const char* melding;
  } feil[] = {
      {"no job id", [&] { cups.refuseJobs("Forbidden"); },
       "TfrmHoved::actSkrivUtExecute: Utskriftstjenesten tok ikke imot utskriften til «Kontor»: Forbidden "},
      {"service stopped", [&] { cups.stoppet = true; },
       "TfrmHoved::actSkrivUtExecute: Skriveren «Kontor» finnes ikke hos utskriftstjenesten: Service Unavailable "},
  };
  // Each failure is switched on after the first print listed the queue. The command must report
  // it, ask nothing and mark nothing.
  for (const auto& f : feil) {
    SCOPED_TRACE(f.hva);
    h.frmHoved->fakturaVindu()->VisBilag(1);
    h.dialogs.clear();
    // Counted after clear, because an answer left over from an earlier case may still be queued.
    const qsizetype ubrukt = h.dialogs.pendingAnswers();
    h.dialogs.queuePrint(ui::PrintChoice{0, 1, 0});
    h.dialogs.queueAnswer(ui::Answer::Yes);
    // The failure starts only now, after the successful print above listed the queue.
    f.feil();  // after the printers were listed
    h.frmHoved->actSkrivUt->trigger();
    EXPECT_EQ(h.dialogs.lastText(), f.melding);
    // One more answer than before is left: the Yes was never used.
    EXPECT_EQ(h.dialogs.pendingAnswers(), ubrukt + 1);  // never asked
    EXPECT_EQ(h.skrevetUt(1), 0);
  }
  // The failed attempts added no jobs; only the two from the first print remain.
  EXPECT_EQ(cups.jobs().size(), 2);
}

// Printing to the PDF printer through the print dialog asks for one file, even for a two-part
// voucher. A cancelled save dialog asks nothing and marks nothing.
TEST(Giroutskrift, PrintToThePdfPrinterAsksForOneFileAndNothingWhenItIsCancelled) {
  HovedVindu h(true, linjer(50));
  QDir().mkpath(h.machine.path("ut"));
  const struct {
    int bilag;
    std::optional<QString> fil;  // the PDF printer's save dialog; none: cancelled
    int sider;                   // in the file
  } cases[] = {{1, std::nullopt, 0}, {4, std::nullopt, 0}, {1, "ut/En.pdf", 1}, {4, "ut/Lang.pdf", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bilag);
    SCOPED_TRACE(c.fil.value_or("avbrutt").toStdString());
    h.frmHoved->fakturaVindu()->VisBilag(c.bilag);
    h.dialogs.clear();
    h.dialogs.queuePrint(ui::PrintChoice{1, 1, 0});
    // An empty optional makes the save dialog return as cancelled.
    h.dialogs.queueFile(c.fil ? std::optional(h.machine.path(*c.fil)) : std::nullopt);
    h.dialogs.queueAnswer(ui::Answer::Yes);
    // The three items just queued are subtracted, leaving only the answers left over from earlier
    // cancelled cases.
    const qsizetype ubrukt = h.dialogs.pendingAnswers() - 3;  // left by a cancelled case
    h.frmHoved->actSkrivUt->trigger();
    // The print dialog and one save dialog, also for summary and detail pages.
    ASSERT_GE(h.dialogs.shown().size(), 2);
    EXPECT_EQ(h.dialogs.shown()[1].kind, ui::ShownDialog::Kind::SaveFile);
    // A saved file leads to the question, and Yes marks the voucher as printed.
    if (c.fil) {
      ASSERT_EQ(h.dialogs.shown().size(), 3) << h.dialogs.lastText().toStdString();
      EXPECT_EQ(h.dialogs.lastText(), "Ble utskriften riktig?");
      EXPECT_EQ(sider(h.machine.path(*c.fil)), c.sider);
      EXPECT_EQ(h.skrevetUt(c.bilag), 1);
    } else {
      EXPECT_EQ(h.dialogs.shown().size(), 2) << h.dialogs.lastText().toStdString();
      EXPECT_EQ(h.dialogs.pendingAnswers(), ubrukt + 1);  // never asked
      EXPECT_EQ(h.skrevetUt(c.bilag), 0);
    }
  }
  // The recording printer was never used; every print went to the PDF printer.
  EXPECT_TRUE(h.skriver->jobs().isEmpty());
}

// The PDF button's save dialog proposes a name from the voucher's type and strips "?" and "|" from
// the chosen path. It writes summary and detail pages into one file without marking anything.
// Afterwards the driver's registry values are reset, even when writing fails.
TEST(Giroutskrift, PdfCommandWritesOneFileAndResetsTheDriversValues) {
  HovedVindu h(true, linjer(50));
  QDir().mkpath(h.machine.path("ut"));

  // Credit note: the proposed name is its type; "?" and "|" leave the chosen path.
  h.frmHoved->fakturaVindu()->VisBilag(2);
  // The characters are removed from the chosen path, so the file is written as ut/Kreditnota.pdf.
  h.dialogs.queueFile(h.machine.path("ut/Kr?edit|nota.pdf"));
  h.pdfKnapp();
  ASSERT_EQ(h.dialogs.shown().size(), 1) << h.dialogs.lastText().toStdString();
  const ui::FileDialogSpec& request = h.dialogs.shown()[0].file;
  EXPECT_EQ(request.title, "Lagre som PDF");
  EXPECT_EQ(request.filter, "PDF (*.PDF)|*.pdf");
  EXPECT_EQ(request.defaultExt, "pdf");
  // A credit note's proposed file name is its type.
  EXPECT_EQ(request.fileName, "Kreditnota.pdf");
  EXPECT_EQ(sider(h.machine.path("ut/Kreditnota.pdf")), 1);
  // Back to CombinePDFs 0, no OutputFile value and BypassSaveAs 0 after the command.
  EXPECT_EQ(h.verdier(), (QStringList{"0", "none", "0"}));
  // The PDF printer stays selected after the command.
  EXPECT_EQ(report::printers().selected().name(), report::kPdfPrinterName);

  // A two-part voucher: summary and detail pages in one file; nothing marked printed.
  h.dialogs.clear();
  h.frmHoved->fakturaVindu()->VisBilag(4);
  h.dialogs.queueFile(h.machine.path("ut/Lang.pdf"));
  h.pdfKnapp();
  // Voucher 4's summary and detail pages land in one file: 1 + 2 = 3 pages.
  EXPECT_EQ(sider(h.machine.path("ut/Lang.pdf")), 3);
  EXPECT_EQ(h.dialogs.shown().size(), 1);
  // Saving as PDF is not printing; the voucher stays unmarked.
  EXPECT_EQ(h.skrevetUt(4), 0);
  EXPECT_TRUE(h.skriver->jobs().isEmpty());

  // A failing print is reported and still resets the values.
  h.dialogs.clear();
  // The folder "mangler" was never created, so writing the file fails.
  h.dialogs.queueFile(h.machine.path("mangler/Devared.pdf"));
  h.pdfKnapp();
  EXPECT_TRUE(h.dialogs.lastText().startsWith("TfrmHoved::btnLagreSomPdfClick: "))
      << h.dialogs.lastText().toStdString();
  // The values are reset on the failure path too.
  EXPECT_EQ(h.verdier(), (QStringList{"0", "none", "0"}));

  // Cancelled: nothing written.
  h.dialogs.clear();
  h.dialogs.queueFile(std::nullopt);
  h.pdfKnapp();
  // Only the save dialog; no error and no message follow a cancel.
  EXPECT_EQ(h.dialogs.shown().size(), 1);
}

// Without the PDF printer installed, the save dialog still appears, then a message. The driver's
// key is never created and nothing is printed.
TEST(Giroutskrift, PdfCommandWithoutThePdfPrinterSaysSoAndTouchesNothing) {
  HovedVindu h(false);
  h.dialogs.queueFile(h.machine.path("Devared.pdf"));
  h.pdfKnapp();
  // The proposed name for voucher 1 is "Devared.pdf".
  EXPECT_EQ(h.dialogs.shown()[0].file.fileName, "Devared.pdf");
  EXPECT_EQ(h.dialogs.lastText(),
            "Finner ikke Grenvik Tavlund PDF Printer.\nInstaller Grenvik Tavlund PDF printer, og prøv på nytt.");
  // The driver's registry key does not exist, so nothing was written there.
  EXPECT_EQ(h.verdier(), QStringList{"no key"});
  EXPECT_TRUE(h.skriver->jobs().isEmpty());
  // The path is cleaned of the driver's forbidden characters, folders kept.
  h.printers.reset();
  h.printers.emplace(std::vector<std::shared_ptr<report::OutputSink>>{h.skriver, h.pdf});
  // Removes *, >, <, | and ? from the file name and keeps the folder part.
  EXPECT_EQ(h.frmHoved->VelgPdfSkriver("/tmp/a*b>c<d|e?f.pdf"), "/tmp/abcdef.pdf");
  // The values VelgPdfSkriver sets: CombinePDFs 9000, the cleaned output path, and BypassSaveAs 1.
  EXPECT_EQ(h.verdier(), (QStringList{"9000", "/tmp/abcdef.pdf", "1"}));
  // Returns the driver's values to their reset state so nothing set here carries into later tests.
  ResetPdfPrinterOutput();
}
