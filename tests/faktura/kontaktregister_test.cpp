/*
 * Tests the contact register and the project reader against a Tavlund Total database installed on
 * a temporary machine. The free functions come first: listing a tree node's link rows, sorting and
 * search, deleting contacts and persons, moving links, the category stored on save, postal lookup
 * and link addresses. Then come the windows: the contact editor TfrmKontaktperson, the register
 * TfrmKontaktregister with its printing, and the project import window. The fixtures build on each
 * other: Total installs the database and makes the module on start(), Editor also records the URLs
 * the shell would open, and Register adds recording printers and an open register window. Tests
 * check the stored results straight in the database through total.db().
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "faktura/links/DataBaseModul.h"
#include "faktura/links/ImportFraTavlundTotal.h"
#include "faktura/links/ImportFraTavlundTotalData.h"
#include "faktura/links/KontaktregisterData.h"
#include "faktura/links/kontaktreg.h"
#include "faktura/links/rediger.h"
#include "platform/data/dataset.h"
#include "platform/machine/roots.h"
#include "platform/report/printers.h"
#include "platform/report/sinks.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/shell.h"
#include "tests/fixtures/qt_printers.h"
#include "tests/fixtures/tavlund_total.h"
#include "tests/fixtures/temp_machine.h"

namespace {

using namespace kontaktregister;

// Tavlund Total installed with two categories, and the module connected to it.
struct Total {
  fixtures::TempMachine machine;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope{dialogs};
  fixtures::TavlundTotalDb total;
  // Ids of the two categories made in the constructor, in that order.
  int kunder = 0, leverandorer = 0;
  // Passed to TDBModule by start(); left false here.
  bool flag = false;
  std::unique_ptr<TDBModule> module;
  // The program file is pointed into the temporary machine before the database is installed there.
  // The destructor clears it again.
  Total() {
    ::machine::setProgramFileForTesting(machine.path("devared/devared"));
    total.install(machine);
    kunder = total.addKategori("Kunder");
    leverandorer = total.addKategori("Leverandører");
  }
  ~Total() {
    // The module is destroyed first, while the program file still points into the temporary
    // machine.
    module.reset();
    ::machine::setProgramFileForTesting({});
  }
  // The module is made on demand, so a test can add its contacts before the module connects. The
  // connection returned is the module's own.
  data::Connection& start() {
    module = std::make_unique<TDBModule>(flag);
    return module->Tilkobling;
  }
  // The first column of the first row, as a number; an empty result reads 0.
  int count(const QString& sql) { return total.db().query(sql).rows.value(0).value(0).toInt(); }
  // A contact's category ids in ascending order. Duplicate link rows are kept, so tests can see
  // doubled links.
  QList<int> links(int kontaktId) {
    QList<int> ids;
    for (const auto& r :
         total.db()
             .query("SELECT kategori_id FROM kontakt_kategori WHERE kontakt_id = :k ORDER BY kategori_id",
                    {{"k", kontaktId}})
             .rows)
      ids << r.value(0).toInt();
    return ids;
  }
};

// A connection that fails the statement that contains a text, to see what stays done.
class FailingConnection : public data::Connection {
 public:
  // Holds the inner connection by reference, so it must not outlive it.
  FailingConnection(data::Connection& inner, QString failOn) : inner_(inner), failOn_(std::move(failOn)) {}
  bool isOpen() const override { return inner_.isOpen(); }
  void close() override { inner_.close(); }
  data::ResultSet query(const QString& sql, const data::Params& p) override { return inner_.query(sql, p); }
  // Any statement that contains the text throws before it reaches the inner connection. Queries
  // and all other statements pass through unchanged.
  qint64 exec(const QString& sql, const data::Params& p) override {
    if (sql.contains(failOn_)) throw data::DbError("The DELETE statement conflicted with a constraint.");
    return inner_.exec(sql, p);
  }
  qint64 lastInsertId() override { return inner_.lastInsertId(); }
  // Transaction calls go through, so the code under test can roll back on the inner connection
  // after the thrown error.
  void beginTransaction() override { inner_.beginTransaction(); }
  void commit() override { inner_.commit(); }
  void rollback() override { inner_.rollback(); }

 private:
  data::Connection& inner_;
  QString failOn_;
};

QStringList names(const QVector<KontaktRad>& rader) {
  QStringList n;
  for (const auto& r : rader) n << r.navn;
  return n;
}

TEST(Kontaktregister, NodeListsItsLinkRows) {
  Total t;
  auto berg = fixtures::kontakt("Berg AS", "10", "Postboks 1", "0150", "OSLO");
  berg.besoksadresse = "Storgata 1";
  berg.url = "www.berg.no";
  berg.kundenr = "10";
  t.total.addKontakt(berg, {t.leverandorer, t.kunder});
  t.total.addKontakt(fixtures::kontakt("Dobbel", "11"), {t.kunder, t.kunder});
  t.total.addKontakt(fixtures::kontakt("Uten kategori", "12"));
  t.total.addKontakt(fixtures::kontakt("Null", "13"), {0});
  t.start();
  // The module's contact query is opened with the register's SQL before KontakterForNode reads
  // from it.
  data::Dataset& q = *t.module->qryKontakter;
  q.setSql(KontakterSql());
  q.open();

  // One row per link row, so Dobbel, linked twice to Kunder, is listed twice there. A contact
  // linked to category 0 shows under the root, and one with no link shows under no node. Alle
  // lists each linked contact once.
  const struct {
    const char* node;
    int verdi;
    bool alle;
    QStringList navn;
  } cases[] = {
      {"category", t.kunder, false, {"Berg AS", "Dobbel", "Dobbel"}},
      {"other category", t.leverandorer, false, {"Berg AS"}},
      {"root", 0, false, {"Null"}},
      {"Alle", 0, true, {"Berg AS", "Dobbel", "Null"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    EXPECT_EQ(names(KontakterForNode(q, c.verdi, c.alle)), c.navn);
  }
  // Berg's row carries twelve sub-items, read through kolonne: the visiting address, postal code,
  // web address and customer number are among them.
  const KontaktRad rad = KontakterForNode(q, t.kunder, false).front();
  EXPECT_EQ(rad.underpunkter.size(), 12);
  EXPECT_EQ(rad.kolonne(1), "Storgata 1");
  EXPECT_EQ(rad.kolonne(3), "0150");
  EXPECT_EQ(rad.kolonne(10), "www.berg.no");
  EXPECT_EQ(rad.kolonne(12), "10");
}

TEST(Kontaktregister, SortToggleSequence) {
  Sortering s;
  const struct {
    int kolonne;
    int synkende;
  } klikk[] = {{0, 1}, {0, 0}, {0, 1}, {3, 1}, {3, 0}, {0, 1}, {5, 1}};
  // Clicking the sorted column again flips the direction. Clicking another column starts it
  // descending, as the moves from 0 to 3 and back to 0 show. The last column clicked is kept as
  // well.
  for (const auto& k : klikk) {
    s.klikk(k.kolonne);
    EXPECT_EQ(s.SortKolonne, k.kolonne);
    EXPECT_EQ(s.SortSynkende, k.synkende) << "column " << k.kolonne;
    EXPECT_EQ(s.SistSortertKolonne, k.kolonne);
  }

  // A row with the given address as its first sub-item and eleven empty ones, making the twelve of
  // a real row.
  auto rad = [](const QString& navn, const QString& adresse) {
    KontaktRad r;
    r.navn = navn;
    r.underpunkter = QStringList{adresse} + QStringList(11);
    return r;
  };
  // Names fold only A to Z: "berg" beside "Berg", "Ås" after "Zeta"; the other columns by codes.
  QVector<KontaktRad> rader = {rad("Zeta", "b"), rad("berg", "A"), rad("Ås", "a"), rad("Berg", "B")};
  // Names that are equal under the fold keep their input order in both directions: berg stays
  // before Berg.
  Sorter(rader, Sortering{0, 0, 0});
  EXPECT_EQ(names(rader), (QStringList{"berg", "Berg", "Zeta", "Ås"}));
  Sorter(rader, Sortering{0, 1, 0});
  EXPECT_EQ(names(rader), (QStringList{"Ås", "Zeta", "berg", "Berg"}));
  // On the address column the sort goes by character code, upper case first: A, B, a, b.
  Sorter(rader, Sortering{1, 0, 1});
  EXPECT_EQ(names(rader), (QStringList{"berg", "Berg", "Ås", "Zeta"}));

  // FinnForste gives the index of the first name that begins with the text, case ignored. It gives
  // -1 when there is none, and an empty text matches the first name.
  EXPECT_EQ(FinnForste({"Berg AS", "Bergen Rør", "Dobbel"}, "BERGE"), 1);
  EXPECT_EQ(FinnForste({"Berg AS", "Bergen Rør"}, "x"), -1);
  EXPECT_EQ(FinnForste({"Berg AS"}, ""), 0);
}

TEST(Kontaktregister, DeleteIsWholeOrNothing) {
  Total t;
  const int berg = t.total.addKontakt(fixtures::kontakt("Berg AS", "10"), {t.kunder, t.leverandorer});
  t.total.addPerson(berg, "Per");
  const int annen = t.total.addKontakt(fixtures::kontakt("Annen", "11"), {t.kunder});
  t.total.addPerson(annen, "Kari");
  data::Connection& db = t.start();

  // The contact itself refused: its links and persons stay too.
  FailingConnection feil(db, "DELETE FROM kontakt WHERE");
  // The DbError from the refused statement passes out of SlettKontakt to the caller.
  EXPECT_THROW(SlettKontakt(feil, berg), data::DbError);
  EXPECT_EQ(t.links(berg), (QList<int>{t.kunder, t.leverandorer}));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM kontakt_person"), 2);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM kontakt"), 2);

  // On the plain connection, Berg, both its links and its person go; Annen and Kari stay.
  SlettKontakt(db, berg);
  EXPECT_TRUE(t.links(berg).isEmpty());
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM kontakt_person"), 1);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM kontakt"), 1);
  EXPECT_EQ(t.links(annen), QList<int>{t.kunder});
}

TEST(Kontaktredigering, DeleteOnePersonOfItsContact) {
  Total t;
  const int berg = t.total.addKontakt(fixtures::kontakt("Berg AS", "10"), {t.kunder});
  const int per = t.total.addPerson(berg, "Per");
  t.total.addPerson(berg, "Pål");
  const int annen = t.total.addKontakt(fixtures::kontakt("Annen", "11"), {t.kunder});
  const int kari = t.total.addPerson(annen, "Kari");
  data::Connection& db = t.start();
  const QString personer = "SELECT COUNT(*) FROM kontakt_person WHERE kontakt_id = %1";

  SlettKontaktperson(db, berg, kari);  // Kari belongs to another contact
  EXPECT_EQ(t.count(personer.arg(annen)), 1);
  EXPECT_EQ(t.count(personer.arg(berg)), 2);

  // Only Per goes; Pål stays with Berg.
  SlettKontaktperson(db, berg, per);
  EXPECT_EQ(t.count(personer.arg(berg)), 1);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM kontakt_person WHERE kontakt_person_id = " + QString::number(per)), 0);
  EXPECT_EQ(t.count(personer.arg(annen)), 1);
  EXPECT_EQ(t.links(berg), QList<int>{t.kunder}) << "the contact and its link stay";
}

TEST(Kontaktregister, DropMovesEveryLinkOrIsRefused) {
  Total t;
  const int tredje = t.total.addKategori("Andre");
  const int berg = t.total.addKontakt(fixtures::kontakt("Berg AS", "10"), {t.kunder, t.leverandorer});
  const int annen = t.total.addKontakt(fixtures::kontakt("Annen", "11"), {t.kunder});
  data::Connection& db = t.start();

  // Both of Berg's link rows are moved, so Berg ends up linked twice to the target. Annen's link
  // is untouched.
  EXPECT_TRUE(FlyttKontakt(db, berg, tredje));
  EXPECT_EQ(t.links(berg), (QList<int>{tredje, tredje}));
  EXPECT_EQ(t.links(annen), QList<int>{t.kunder});
  // The root, "Alle" and empty space carry no category.
  EXPECT_FALSE(FlyttKontakt(db, berg, 0));
  EXPECT_EQ(t.links(berg), (QList<int>{tredje, tredje}));
}

TEST(Kontaktredigering, CategoryLinkOnSave) {
  Total t;
  const int ny = t.total.addKontakt(fixtures::kontakt("Ny", "1"));
  const int dobbel = t.total.addKontakt(fixtures::kontakt("Dobbel", "2"), {t.kunder, t.kunder, t.leverandorer});
  data::Connection& db = t.start();
  // Categories come back in the order they were made, so the last one is Leverandører.
  const QVector<Kategori> kategorier = LesKategorier(db);
  ASSERT_EQ(kategorier.size(), 2);
  EXPECT_EQ(kategorier.back().navn, "Leverandører");

  // No category chosen: the last one of the list.
  EXPECT_EQ(KategoriVedLagring(0, kategorier), t.leverandorer);
  EXPECT_EQ(KategoriVedLagring(t.kunder, kategorier), t.kunder);
  EXPECT_EQ(KategoriVedLagring(0, {}), 0);

  // A contact with no link has 0 as its first category, and LagreKategori then adds one link row
  // for it.
  EXPECT_EQ(ForsteKategori(db, ny), 0);
  LagreKategori(db, ny, t.leverandorer);
  EXPECT_EQ(t.links(ny), QList<int>{t.leverandorer});
  // Exactly one of two equal link rows changes; the others stay.
  LagreKategori(db, dobbel, t.leverandorer);
  EXPECT_EQ(t.links(dobbel), (QList<int>{t.kunder, t.leverandorer, t.leverandorer}));
}

TEST(Kontaktredigering, PostalPlaceByCodeAsText) {
  Total t;
  t.total.addPostnr("0150", "OSLO");
  t.total.addPostnr("150", "FEIL");
  data::Connection& db = t.start();
  // Codes compare as text: 0150 finds OSLO, and the row stored as 150 is not matched.
  EXPECT_EQ(FinnPoststed(db, "0150"), std::optional<QString>("OSLO"));
  EXPECT_EQ(FinnPoststed(db, "9999"), std::nullopt);
  EXPECT_EQ(FinnPoststed(db, ""), std::nullopt);
  // A code holding quotes and SQL text is taken as a plain code and matches nothing.
  EXPECT_EQ(FinnPoststed(db, "0150') OR ('1'='1"), std::nullopt);
}

TEST(Kontaktredigering, LinkAddresses) {
  const struct {
    const char* tekst;
    const char* url;
  } cases[] = {
      {"www.berg.no", "http://www.berg.no"},
      {"http://www.berg.no", "http://www.berg.no"},
      {"HTTP://Berg.no", "HTTP://Berg.no"},
      {"https://berg.no/a", "https://berg.no/a"},
      {"berg.no/http://x", "http://berg.no/http://x"},
      {"ftp://filer.berg.no", "ftp://filer.berg.no"},
  };
  for (const auto& c : cases) EXPECT_EQ(WebAdresse(c.tekst), c.url) << c.tekst;
  EXPECT_EQ(EpostAdresse("post@berg.no"), "mailto:post@berg.no");
}

}  // namespace

namespace {

struct Editor : Total {
  QStringList opened;
  Editor() {
    // Shell opens are recorded instead of run, and reported as done. The destructor restores the
    // default handler.
    ui::setShellOpenHandlerForTesting([this](const QString& url) {
      opened << url;
      return true;
    });
  }
  ~Editor() { ui::setShellOpenHandlerForTesting({}); }
  // The stored name of a contact, or empty if the contact is gone.
  QString navn(int id) {
    return total.db()
        .query("SELECT navn FROM kontakt WHERE kontakt_id = :k", {{"k", id}})
        .rows.value(0)
        .value(0)
        .toString();
  }
};

TEST(Kontaktredigering, NewContactSavedWithoutCategoryGoesToTheLast) {
  Editor e;
  e.start();
  TfrmKontaktperson editor(nullptr);
  // ApneNy stores the contact at once, so it has an id before anything is typed.
  editor.ApneNy();
  const int id = editor.kontaktId();
  ASSERT_NE(id, 0);
  // Stored before anything is typed, with a blank name.
  EXPECT_EQ(e.navn(id), " ");
  editor.show();
  auto* navn = editor.findChild<QLineEdit*>("edtMarkedsnavn");
  // The stored blank name shows as an empty field.
  EXPECT_EQ(navn->text(), "");
  QTest::keyClicks(navn, "Nye Rør AS");
  // OK with no category chosen links the contact to the last category, Leverandører.
  editor.btnOkClick();
  EXPECT_FALSE(editor.isVisible());
  EXPECT_EQ(e.navn(id), "Nye Rør AS");
  EXPECT_EQ(e.links(id), QList<int>{e.leverandorer});
  EXPECT_TRUE(e.dialogs.texts().isEmpty()) << e.dialogs.texts().join('|').toStdString();
}

TEST(Kontaktredigering, ClosingANewContactWithoutOkRemovesItWhole) {
  for (const bool avbryt : {true, false}) {
    SCOPED_TRACE(avbryt ? "Avbryt" : "close box");
    Editor e;
    const int annen = e.total.addKontakt(fixtures::kontakt("Annen", "1"), {e.kunder});
    e.total.addPerson(annen, "Kari");
    e.start();
    TfrmKontaktperson editor(nullptr);
    editor.ApneNy();
    const int id = editor.kontaktId();
    editor.show();
    editor.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
    // While the editor is open, a person is posted and a link is added straight in the database.
    // Cancelling or closing must remove these too, and Annen with Kari must stay.
    editor.BitBtnNewClick();
    editor.qryKontaktSF->fieldByName("navn").setAsString("Per");
    editor.qryKontaktSF->post();
    e.total.link(id, e.kunder);
    if (avbryt)
      editor.btnAvbrytClick();
    else
      editor.close();
    EXPECT_EQ(e.count("SELECT COUNT(*) FROM kontakt"), 1);
    EXPECT_EQ(e.count("SELECT COUNT(*) FROM kontakt_person"), 1);
    EXPECT_TRUE(e.links(id).isEmpty());
    EXPECT_EQ(e.links(annen), QList<int>{e.kunder});
  }
}

// The persons' tab is hidden while the window is laid out: its columns must still share the
// grid's width once the tab is shown, the name the widest, every heading readable.
TEST(Kontaktredigering, PersonColumnsFillTheGridWhenTheirTabIsShown) {
  Editor e;
  const int berg = e.total.addKontakt(fixtures::kontakt("Berg AS", "10"), {e.kunder});
  e.total.addPerson(berg, "Ola Bjørnstad", "Daglig leder", "22334456");
  e.start();
  TfrmKontaktperson editor(nullptr);
  editor.ApneKontakt(berg);
  editor.resize(640, 480);
  editor.show();
  editor.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
  // Lets the tab's show and layout events run before the widths are read.
  QCoreApplication::processEvents();
  auto* grid = editor.findChild<QTableView*>("grdKontaktpersoner");
  ASSERT_NE(grid, nullptr);
  int sum = 0;
  // Each of the five columns must be at least as wide as the heading Funksjon, and together they
  // must fill at least 80 percent of the viewport.
  for (int c = 0; c < 5; ++c) {
    const int w = grid->columnWidth(c);
    EXPECT_GE(w, grid->fontMetrics().horizontalAdvance(QStringLiteral("Funksjon"))) << "column " << c;
    sum += w;
  }
  EXPECT_GE(sum, grid->viewport()->width() * 8 / 10);
  EXPECT_GT(grid->columnWidth(0), grid->columnWidth(1));
}

TEST(Kontaktredigering, ExistingContactPersonsAndCancel) {
  Editor e;
  const int berg = e.total.addKontakt(fixtures::kontakt("Berg AS", "10"), {e.kunder});
  const int per = e.total.addPerson(berg, "Per");
  e.start();
  TfrmKontaktperson editor(nullptr);
  editor.ApneKontakt(berg);
  editor.show();
  auto* tabs = editor.findChild<QTabWidget*>("PageControl1");
  tabs->setCurrentIndex(1);
  // On the persons' tab the add button shows and Avbryt does not.
  EXPECT_TRUE(editor.findChild<QPushButton*>("BitBtnNew")->isVisible());
  EXPECT_FALSE(editor.findChild<QPushButton*>("btnAvbryt")->isVisible());

  // A new person typed into the grid belongs to the contact without anyone setting its id.
  editor.BitBtnNewClick();
  auto* grid = editor.findChild<QTableView*>("grdKontaktpersoner");
  // Row 1 is the new row, after Per.
  grid->model()->setData(grid->model()->index(1, 0), "Ola");
  // "Slett Rad" on a row not stored yet drops it.
  e.dialogs.queueAnswer(ui::Answer::Yes);
  // Answered Yes, the row that was never stored is dropped, leaving Per alone.
  editor.BitBtnDeleteClick();
  EXPECT_EQ(editor.qryKontaktSF->recordCount(), 1);
  editor.BitBtnNewClick();
  grid->model()->setData(grid->model()->index(1, 0), "Ola");
  // Once posted, the new person is stored under Berg, giving two persons.
  editor.qryKontaktSF->post();
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM kontakt_person WHERE kontakt_id = " + QString::number(berg)), 2);

  // "Nei" keeps the person; "Ja" removes the current one.
  editor.qryKontaktSF->first();
  e.dialogs.queueAnswer(ui::Answer::No);
  editor.BitBtnDeleteClick();
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM kontakt_person"), 2);
  e.dialogs.queueAnswer(ui::Answer::Yes);
  editor.BitBtnDeleteClick();
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM kontakt_person WHERE kontakt_person_id = " + QString::number(per)), 0);
  EXPECT_EQ(editor.qryKontaktSF->recordCount(), 1);
  EXPECT_EQ(e.dialogs.shown().back().title, "Advarsel!");
  EXPECT_EQ(e.dialogs.shown().back().text, "Er du sikker på at du vil slette raden fra listen?");

  // Cancelling an existing contact drops its edits and keeps the contact.
  tabs->setCurrentIndex(0);
  QTest::keyClicks(editor.findChild<QLineEdit*>("edtMarkedsnavn"), " endret");
  // Avbryt after a typed name change leaves the stored name and the link as they were.
  editor.btnAvbrytClick();
  EXPECT_EQ(e.navn(berg), "Berg AS");
  EXPECT_EQ(e.links(berg), QList<int>{e.kunder});
}

TEST(Kontaktredigering, PostalPlaceAndLinksInTheWindow) {
  Editor e;
  e.total.addPostnr("0150", "OSLO");
  auto k = fixtures::kontakt("Berg AS", "10");
  k.url = "www.berg.no";
  k.epost = "post@berg.no";
  const int berg = e.total.addKontakt(k, {e.kunder});
  e.start();
  TfrmKontaktperson editor(nullptr);
  editor.ApneKontakt(berg);
  editor.show();
  auto* postnr = editor.findChild<QLineEdit*>("edtPostnr");
  QTest::keyClicks(postnr, "0150");
  // Called directly, as when the field is left, it looks up the place for the code.
  editor.edtPostnrExit();
  EXPECT_EQ(editor.findChild<QLineEdit*>("edtPoststed")->text(), "OSLO");

  // Right of the text the cursor is no hand and a click opens nothing; over the text it opens.
  auto* web = editor.findChild<QLineEdit*>("edtWeb");
  // The point two pixels from the right edge lies beyond the short text.
  QTest::mouseMove(web, QPoint(web->width() - 2, web->height() / 2));
  QTest::mouseClick(web, Qt::LeftButton, {}, QPoint(web->width() - 2, web->height() / 2));
  EXPECT_TRUE(e.opened.isEmpty());
  QTest::mouseMove(web, QPoint(3, web->height() / 2));
  QTest::mouseClick(web, Qt::LeftButton, {}, QPoint(3, web->height() / 2));
  auto* epost = editor.findChild<QLineEdit*>("edtEpost");
  QTest::mouseMove(epost, QPoint(3, epost->height() / 2));
  QTest::mouseClick(epost, Qt::LeftButton, {}, QPoint(3, epost->height() / 2));
  EXPECT_EQ(e.opened, (QStringList{"http://www.berg.no", "mailto:post@berg.no"}));

  editor.btnOkClick();
  // OK stores the place that was looked up.
  EXPECT_EQ(e.total.db().query("SELECT poststed FROM kontakt").rows.value(0).value(0).toString(), "OSLO");
  // An existing link is left as it was.
  EXPECT_EQ(e.links(berg), QList<int>{e.kunder});
}

}  // namespace

namespace {

// Every text on every page of the last job, in page order.
QStringList sideTekster(const report::RecordingSink& s) {
  QStringList out;
  for (const auto& page : s.lastJob().document.pages) out << page.texts();
  return out;
}

// The register shown on a small register: Berg in two categories, Dobbel twice in "Kunder".
struct Register : Editor {
  // Two recording printers are installed for the fixture's lifetime; only the second one is read
  // back.
  std::shared_ptr<report::RecordingSink> skriver = std::make_shared<report::RecordingSink>("Skriver 1");
  report::ScopedPrinters printers{{std::make_shared<report::RecordingSink>("Skriver 0"), skriver}};
  // Ids of the extra category and of two of the contacts.
  int berg = 0, dobbel = 0, andre = 0;
  std::unique_ptr<TfrmKontaktregister> w;
  Register() {
    andre = total.addKategori("Andre");
    // Berg has a note and a person and is linked to two categories. Dobbel is linked twice to
    // Kunder, and Uten has no link.
    auto k = fixtures::kontakt("Berg AS", "10", "Postboks 1", "0150", "OSLO");
    k.notat = "Ring før levering";
    berg = total.addKontakt(k, {kunder, leverandorer});
    total.addPerson(berg, "Per Berg", "Daglig leder", "22 00 00 00");
    dobbel = total.addKontakt(fixtures::kontakt("Dobbel", "11"), {kunder, kunder});
    total.addKontakt(fixtures::kontakt("Uten", "12"));
    start();
    // The shared sort is reset before the window is made, so a sort left by an earlier test does
    // not carry over.
    DelteSortering() = {};
    w = std::make_unique<TfrmKontaktregister>(nullptr);
    w->show();
  }
  QStringList liste() const { return names(w->rader()); }
  // Selects a tree node by its text, which makes the window read that node's list.
  void velg(const QString& node) { w->findChild<QTreeWidget*>("TreeView1")->setCurrentItem(w->node(node)); }
  // Selects a whole row without moving the current index.
  void velgRad(int rad) {
    auto* v = w->findChild<QTreeView*>("ListView1");
    v->selectionModel()->select(v->model()->index(rad, 0),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // As the user chooses a contact: a click on its row, which also makes it the current one.
  void klikkRad(int rad) {
    auto* v = w->findChild<QTreeView*>("ListView1");
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(rad, 0)).center());
  }
};

TEST(KontaktregisterVindu, TreeListAndViewStyles) {
  Register r;
  EXPECT_EQ(r.w->windowTitle(), "Kontaktregister");
  auto* tre = r.w->findChild<QTreeWidget*>("TreeView1");
  ASSERT_EQ(tre->topLevelItemCount(), 1);
  QTreeWidgetItem* rot = tre->topLevelItem(0);
  EXPECT_EQ(rot->text(0), "Kontakter");
  // The categories appear in the order they were made, followed by Alle. The list stays empty
  // until a node is chosen.
  QStringList noder;
  for (int i = 0; i < rot->childCount(); ++i) noder << rot->child(i)->text(0);
  EXPECT_EQ(noder, (QStringList{"Kunder", "Leverandører", "Andre", "Alle"}));
  EXPECT_TRUE(r.liste().isEmpty());

  r.velg("Kunder");
  EXPECT_EQ(r.liste(), (QStringList{"Berg AS", "Dobbel", "Dobbel"}));
  EXPECT_EQ(r.w->AktivKategoriID, r.kunder);
  auto* model = r.w->listeModell();
  // The name plus the twelve sub-items, the last one headed Kundenr.
  EXPECT_EQ(model->columnCount(), 13);
  EXPECT_EQ(model->headerData(12, Qt::Horizontal).toString(), "Kundenr");
  // Each column as wide as its width in the list, or its heading when that needs more.
  auto* kolonner = r.w->findChild<QTreeView*>("ListView1");
  EXPECT_EQ(kolonner->columnWidth(0), 140);
  for (int c = 0; c < model->columnCount(); ++c)
    EXPECT_GE(kolonner->columnWidth(c), kolonner->header()->sectionSizeHint(c))
        << model->headerData(c, Qt::Horizontal).toString().toStdString();
  // The postal place is in column 4 of the first row.
  EXPECT_EQ(model->index(0, 4).data().toString(), "OSLO");
  r.velg("Alle");
  // Alle shows each linked contact once and leaves out Uten.
  EXPECT_EQ(r.liste(), (QStringList{"Berg AS", "Dobbel"}));
  EXPECT_EQ(r.w->AktivKategoriID, 0);

  // The four view styles: columns in the details, the names alone in the others.
  auto* detaljer = r.w->findChild<QTreeView*>("ListView1");
  auto* ikoner = r.w->findChild<QListView*>("ListView1Ikoner");
  const struct {
    const char* meny;
    TfrmKontaktregister::Visning visning;
    bool kolonner;
    QListView::ViewMode modus;
  } stiler[] = {{"Liste1", TfrmKontaktregister::Visning::Liste, false, QListView::ListMode},
                {"StoreIkoner1", TfrmKontaktregister::Visning::StoreIkoner, false, QListView::IconMode},
                {"Smikoner1", TfrmKontaktregister::Visning::SmaaIkoner, false, QListView::ListMode},
                {"Detaljer1", TfrmKontaktregister::Visning::Detaljer, true, QListView::ListMode}};
  // Each menu action switches the style. The tree view shows only for Detaljer and the list view
  // for the rest, in icon mode only for large icons.
  for (const auto& s : stiler) {
    SCOPED_TRACE(s.meny);
    r.w->findChild<QAction*>(s.meny)->trigger();
    EXPECT_EQ(r.w->visning(), s.visning);
    EXPECT_EQ(detaljer->isVisible(), s.kolonner);
    EXPECT_EQ(ikoner->isVisible(), !s.kolonner);
    if (!s.kolonner) {
      EXPECT_EQ(ikoner->viewMode(), s.modus);
    }
  }
  // Both views share one selection.
  r.velgRad(1);
  // A row selected in the tree view shows as selected in the list view.
  EXPECT_TRUE(ikoner->selectionModel()->isRowSelected(1, {}));
}

// Clicking a contact in the inactive register activates it, and activation reads the list again:
// the contact clicked must still be the one "Slett" and "Rediger" act on.
TEST(KontaktregisterVindu, ActivationKeepsTheChosenContact) {
  Register r;
  r.velg("Kunder");
  const QStringList liste = r.liste();
  r.velgRad(1);
  // Called as when the window is activated. It reads the list again but must keep row 1 selected.
  r.w->FormActivate();
  EXPECT_EQ(r.liste(), liste);
  auto* v = r.w->findChild<QTreeView*>("ListView1");
  const QModelIndexList valgt = v->selectionModel()->selectedRows();
  ASSERT_EQ(valgt.size(), 1);
  EXPECT_EQ(valgt.front().row(), 1);
}

TEST(KontaktregisterVindu, SortAndSearch) {
  Register r;
  // aas is added after the window opened. Choosing the node reads the list again and picks it up,
  // and it comes first because names fold a to z.
  r.total.addKontakt(fixtures::kontakt("aas", "13"), {r.kunder});
  r.velg("Kunder");
  EXPECT_EQ(r.liste(), (QStringList{"aas", "Berg AS", "Dobbel", "Dobbel"}));
  r.velgRad(1);
  // The first click on the name column sorts descending, and Berg AS, selected at row 1, follows
  // to row 2.
  r.w->ListView1ColumnClick(0);
  EXPECT_EQ(r.liste(), (QStringList{"Dobbel", "Dobbel", "Berg AS", "aas"}));
  auto* v = r.w->findChild<QTreeView*>("ListView1");
  EXPECT_TRUE(v->selectionModel()->isRowSelected(2, {})) << "the selected contact stays selected";
  EXPECT_EQ(v->header()->sortIndicatorOrder(), Qt::DescendingOrder);
  // With the sort mark shown, every heading still fits ("Postnr" among them).
  for (int c = 0; c < v->model()->columnCount(); ++c)
    EXPECT_GE(v->columnWidth(c), v->header()->sectionSizeHint(c)) << c;
  // Read again (the window activated): still in the order of the column.
  r.w->FormActivate();
  EXPECT_EQ(r.liste(), (QStringList{"Dobbel", "Dobbel", "Berg AS", "aas"}));
  // A second click sorts ascending again.
  r.w->ListView1ColumnClick(0);
  EXPECT_EQ(r.liste(), (QStringList{"aas", "Berg AS", "Dobbel", "Dobbel"}));

  // The search marks the first name that begins with the text as typed, and selects nothing.
  auto* sok = r.w->findChild<QLineEdit*>("Edit1");
  v->selectionModel()->clearSelection();
  // do finds Dobbel, the first name in the list that begins with it, case ignored. The extra x
  // matches nothing, and the current row stays where it was.
  QTest::keyClicks(sok, "do");
  EXPECT_EQ(v->currentIndex().row(), 2);
  EXPECT_FALSE(v->selectionModel()->hasSelection());
  QTest::keyClicks(sok, "x");
  EXPECT_EQ(v->currentIndex().row(), 2);
}

TEST(KontaktregisterVindu, DeleteAndDrop) {
  Register r;
  r.velg("Kunder");
  // No selection: nothing asked.
  r.w->actSlettExecute();
  EXPECT_TRUE(r.dialogs.shown().isEmpty());
  // Row 1 is the first Dobbel; the click makes it current and selected.
  r.klikkRad(1);
  r.dialogs.queueAnswer(ui::Answer::No);
  // Answered No, nothing is deleted.
  r.w->actSlettExecute();
  EXPECT_EQ(r.dialogs.shown().back().title, "Slette?");
  EXPECT_EQ(r.dialogs.shown().back().text, "Er du sikker på at du vil slette den valgte kontakten?");
  EXPECT_EQ(r.count("SELECT COUNT(*) FROM kontakt"), 3);
  r.dialogs.queueAnswer(ui::Answer::Yes);
  // Answered Yes, Dobbel goes with both its link rows, so neither of its rows stays in the Kunder
  // list.
  r.w->actSlettExecute();
  EXPECT_EQ(r.liste(), QStringList{"Berg AS"});
  EXPECT_EQ(r.w->listeModell()->rowCount(), 1);
  EXPECT_TRUE(r.links(r.dobbel).isEmpty());
  EXPECT_EQ(r.count("SELECT COUNT(*) FROM kontakt"), 2);
  // Nothing is selected afterwards, so a second "Slett" asks about no contact.
  EXPECT_FALSE(r.w->findChild<QTreeView*>("ListView1")->selectionModel()->hasSelection());
  const qsizetype spurt = r.dialogs.shown().size();
  r.w->actSlettExecute();
  EXPECT_EQ(r.dialogs.shown().size(), spurt);
  EXPECT_EQ(r.count("SELECT COUNT(*) FROM kontakt"), 2);

  // Dropping Berg on "Andre" moves both its links; the list shows the target.
  r.velgRad(0);
  // Drops on the root, on Alle and on empty space leave Berg's links as they were.
  for (const char* ingen : {"Kontakter", "Alle"}) {
    r.w->TreeView1DragDrop(r.w->node(ingen));
    EXPECT_EQ(r.links(r.berg), (QList<int>{r.kunder, r.leverandorer})) << ingen;
  }
  r.w->TreeView1DragDrop(nullptr);
  EXPECT_EQ(r.links(r.berg), (QList<int>{r.kunder, r.leverandorer}));
  // On Andre both links move, the tree selects Andre, and the list shows Berg once per link row.
  r.w->TreeView1DragDrop(r.w->node("Andre"));
  EXPECT_EQ(r.links(r.berg), (QList<int>{r.andre, r.andre}));
  EXPECT_EQ(r.w->findChild<QTreeWidget*>("TreeView1")->currentItem(), r.w->node("Andre"));
  EXPECT_EQ(r.liste(), (QStringList{"Berg AS", "Berg AS"}));
}

TEST(KontaktregisterVindu, PrintOneContactOrTheList) {
  Register r;
  r.velg("Kunder");
  r.velgRad(0);
  // The queued choice gives a job of two copies, and the sink's default paper source is passed on
  // as the job's bin.
  r.dialogs.queuePrint(ui::PrintChoice{1, 2});
  r.skriver->setDefaultPaperSource(15);
  // With a contact selected, one sheet for that contact is printed, with its category, note,
  // persons and postal place.
  r.w->ToolButton5Click();
  ASSERT_EQ(r.skriver->jobs().size(), 1);
  EXPECT_EQ(r.skriver->lastJob().options.copies, 2);
  EXPECT_EQ(r.skriver->lastJob().options.customBin, 15);
  QStringList s = sideTekster(*r.skriver);
  for (const char* x : {"Kontakt:", "Berg AS", "Kategori:", "Kunder", "Ring før levering", "Kontaktpersoner",
                        "Per Berg", "Daglig leder", "22 00 00 00", "OSLO"})
    EXPECT_TRUE(s.contains(QString::fromUtf8(x))) << x << " in " << s.join('|').toStdString();

  // Cancelled: nothing printed.
  r.w->ToolButton5Click();
  EXPECT_EQ(r.skriver->jobs().size(), 1);

  // No contact selected: the node's list, or every link row for the root.
  r.w->findChild<QTreeView*>("ListView1")->selectionModel()->clearSelection();
  // With nothing selected, the node's list is printed on one page: Dobbel once per link row, and
  // Kunder only as the title.
  r.dialogs.queuePrint(ui::PrintChoice{1, 1});
  r.w->ToolButton5Click();
  s = sideTekster(*r.skriver);
  EXPECT_EQ(s.count("Dobbel"), 2);
  EXPECT_EQ(s.count("Kunder"), 1) << "the title";
  EXPECT_FALSE(s.contains("Kontakter"));
  EXPECT_EQ(r.skriver->lastJob().document.pages.size(), 1);
  // From the root every link row is printed: Berg twice for its two categories, Dobbel twice, and
  // Uten not at all.
  r.velg("Kontakter");
  r.dialogs.queuePrint(ui::PrintChoice{1, 1});
  r.w->ToolButton5Click();
  s = sideTekster(*r.skriver);
  EXPECT_TRUE(s.contains("Kontakter"));
  EXPECT_EQ(s.count("Berg AS"), 2);
  EXPECT_EQ(s.count("Dobbel"), 2);
  EXPECT_FALSE(s.contains("Uten"));
}

TEST(KontaktregisterVindu, EditorsAreModelessAndTheListFollows) {
  Register r;
  r.velg("Kunder");
  r.velgRad(0);
  // Both editors are opened as children of the register and stay open together.
  r.w->actRedigerExecute();
  r.w->btnNykontaktClick();
  const auto redigeringer = r.w->findChildren<TfrmKontaktperson*>();
  ASSERT_EQ(redigeringer.size(), 2);
  for (auto* e : redigeringer) {
    EXPECT_TRUE(e->isVisible());
    EXPECT_FALSE(e->isModal());
  }
  // NyKontakt tells the editor of the new contact from the editor of the existing one.
  TfrmKontaktperson* eksisterende = redigeringer[0]->NyKontakt ? redigeringer[1] : redigeringer[0];
  TfrmKontaktperson* ny = redigeringer[0]->NyKontakt ? redigeringer[0] : redigeringer[1];
  QTest::keyClicks(eksisterende->findChild<QLineEdit*>("edtMarkedsnavn"), " og sønn");
  // OK on the existing contact's editor updates the register's list at once.
  eksisterende->btnOkClick();
  EXPECT_EQ(r.liste(), (QStringList{"Berg AS og sønn", "Dobbel", "Dobbel"}));
  // Hidden, not freed.
  EXPECT_EQ(r.w->findChildren<TfrmKontaktperson*>().size(), 2);

  auto* kategori = ny->findChild<QComboBox*>("DBLookupComboBox1");
  kategori->setCurrentIndex(0);
  // activated is sent by hand because setCurrentIndex alone does not emit it; the new contact then
  // lands under Kunder.
  emit kategori->activated(0);
  QTest::keyClicks(ny->findChild<QLineEdit*>("edtMarkedsnavn"), "Aaa Ny");
  ny->btnOkClick();
  EXPECT_EQ(r.liste(), (QStringList{"Aaa Ny", "Berg AS og sønn", "Dobbel", "Dobbel"}));

  // Closing closes the contact query and the connection; the next statement opens it again.
  r.w->close();
  EXPECT_FALSE(r.module->qryKontakter->isActive());
  EXPECT_FALSE(r.module->Tilkobling.isOpen());
  // The count goes through the fixture's own connection, which sees four contacts.
  EXPECT_EQ(r.count("SELECT COUNT(*) FROM kontakt"), 4);
}

}  // namespace

namespace {

// A grid row's cell texts; a cell without an item reads empty.
QStringList rad(const QTableWidget* grid, int r) {
  QStringList celler;
  for (int k = 0; k < grid->columnCount(); ++k) celler << (grid->item(r, k) ? grid->item(r, k)->text() : QString());
  return celler;
}

// What the browser reads, without its window: companies in the server's order, only the
// company's own projects, and a project's fields with a missing one empty.
TEST(Prosjektleser, ReadsCompaniesProjectsAndFields) {
  Total t;
  const int vvs = t.total.addBedrift(t.total.addKontakt(fixtures::kontakt("Berg VVS", "1")));
  const int tom = t.total.addBedrift(t.total.addKontakt(fixtures::kontakt("Tom Bedrift", "2")));
  const int p1 = t.total.addProsjekt(vvs, "P-1", "Bad i O'Briens gate", "Aktiv");
  const int p2 = t.total.addProsjekt(vvs, "", "Kjøkken", "");
  // Neither of these two rows is a project of Berg VVS: one has another kind of entity, the other
  // another owner type.
  t.total.db().exec("INSERT INTO entitet_register (eier_type, entitet_navn, eier_id) VALUES ('P', 'tilbud', :b)",
                    {{"b", vvs}});
  t.total.db().exec("INSERT INTO entitet_register (eier_type, entitet_navn, eier_id) VALUES ('K', 'prosjekt', :b)",
                    {{"b", vvs}});
  data::Connection& db = t.start();

  // Companies come in the server's order, and both are listed although one has no projects.
  const auto bedrifter = prosjektleser::LesBedrifter(db);
  ASSERT_EQ(bedrifter.size(), 2);
  EXPECT_EQ(bedrifter[0].bedriftId, vvs);
  EXPECT_EQ(bedrifter[0].navn, "Berg VVS");
  EXPECT_EQ(bedrifter[1].bedriftId, tom);
  EXPECT_EQ(prosjektleser::ProsjekterForBedrift(db, vvs), (QVector<int>{p1, p2}));
  EXPECT_TRUE(prosjektleser::ProsjekterForBedrift(db, tom).isEmpty());

  const auto bad = prosjektleser::LesProsjekt(db, p1);
  EXPECT_EQ(QStringList({QString::number(bad.entitetId), bad.nummer, bad.navn, bad.status}),
            QStringList({QString::number(p1), "P-1", "Bad i O'Briens gate", "Aktiv"}));
  const auto kjokken = prosjektleser::LesProsjekt(db, p2);
  EXPECT_EQ(QStringList({kjokken.nummer, kjokken.navn, kjokken.status}), QStringList({"", "Kjøkken", ""}));
  // An unknown project gives empty fields, not an error.
  const auto ingen = prosjektleser::LesProsjekt(db, 999);
  EXPECT_EQ(QStringList({ingen.nummer, ingen.navn, ingen.status}), QStringList({"", "", ""}));
}

TEST(Prosjektleser, CompaniesAndTheirProjects) {
  Total t;
  const int vvs = t.total.addBedrift(t.total.addKontakt(fixtures::kontakt("Berg VVS", "1")));
  const int tom = t.total.addBedrift(t.total.addKontakt(fixtures::kontakt("Tom Bedrift", "2")));
  const int p1 = t.total.addProsjekt(vvs, "P-1", "Bad i O''Briens gate", "Aktiv");
  const int p2 = t.total.addProsjekt(vvs, "P-2", "Kjøkken", "");
  // Not projects of the company: another kind of entity, another owner type.
  t.total.db().exec("INSERT INTO entitet_register (eier_type, entitet_navn, eier_id) VALUES ('P', 'tilbud', :b)",
                    {{"b", vvs}});
  t.total.db().exec("INSERT INTO entitet_register (eier_type, entitet_navn, eier_id) VALUES ('K', 'prosjekt', :b)",
                    {{"b", vvs}});

  // Showing the window connects, fills the company box and lists the first company's projects.
  TfrmImportFraTLT w(nullptr);
  w.show();
  EXPECT_TRUE(w.TilkoblingSatt);
  EXPECT_EQ(w.windowTitle(), "Import fra Tavlund Total");
  auto* bedrift = w.findChild<QComboBox*>("cboBedrift");
  ASSERT_EQ(bedrift->count(), 2);
  EXPECT_EQ(bedrift->itemText(0), "Berg VVS");
  EXPECT_EQ(bedrift->itemData(1).toInt(), tom);
  auto* grid = w.findChild<QTableWidget*>("grdProsjekter");
  EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Prosjektnummer");
  ASSERT_EQ(grid->rowCount(), 2);
  // Names are shown as stored; a project without a status field shows none.
  EXPECT_EQ(rad(grid, 0), (QStringList{QString::number(p1), "P-1", "Bad i O''Briens gate", "Aktiv"}));
  EXPECT_EQ(rad(grid, 1), (QStringList{QString::number(p2), "P-2", "Kjøkken", ""}));
  // The id column is kept one pixel wide.
  EXPECT_EQ(grid->columnWidth(0), 1);

  bedrift->setCurrentIndex(1);
  // Choosing a company without projects empties the grid.
  EXPECT_EQ(grid->rowCount(), 0);

  // A failure while listing projects is reported with its prefix; the window stays.
  t.total.db().exec("DROP TABLE felt");
  // With the felt table gone, listing the projects fails. The report carries the method's prefix
  // and ends with a space, and the window stays open.
  bedrift->setCurrentIndex(0);
  ASSERT_EQ(t.dialogs.shown().size(), 1);
  EXPECT_TRUE(t.dialogs.lastText().startsWith("TfrmImportFraTLT::LoadProjects: "))
      << t.dialogs.lastText().toStdString();
  EXPECT_TRUE(t.dialogs.lastText().endsWith(" "));
  EXPECT_TRUE(w.isVisible());
}

TEST(Prosjektleser, WithoutTavlundTotalClosesAndWritesNothing) {
  fixtures::TempMachine machine;
  ui::ScriptedDialogService dialogs;
  ui::ScopedDialogs scope{dialogs};
  ::machine::setProgramFileForTesting(machine.path("devared/devared"));
  QDir().mkpath(machine.path("devared"));
  {
    TfrmImportFraTLT w(nullptr);
    // Run modally without a connection, the window rejects itself, shows no message and writes no
    // tavlund.ini.
    EXPECT_EQ(ui::runModal(&w), QDialog::Rejected);
    EXPECT_FALSE(w.TilkoblingSatt);
  }
  EXPECT_FALSE(QFile::exists(machine.path("devared/tavlund.ini")));
  EXPECT_TRUE(dialogs.shown().isEmpty());
  ::machine::setProgramFileForTesting({});
}

}  // namespace
