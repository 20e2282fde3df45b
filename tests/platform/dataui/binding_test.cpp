#include <gtest/gtest.h>

#include <QBuffer>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "platform/data/sqlite_connection.h"
#include "platform/dataui/binding.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/scripted_dialogs.h"

namespace {

class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = data::SqliteConnection::create(dir.path() + "/d.mdb");
    db->execScript(R"(
      CREATE TABLE Bedrift (BedriftID INTEGER PRIMARY KEY AUTOINCREMENT, Navn VARCHAR(50) COLLATE NORWEGIAN,
        Dato DATE, BrukLogo BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0, Betalt VARCHAR(5),
        FakturaTekst TEXT, purregebyr CURRENCY, Logo BLOB);
      INSERT INTO Bedrift (Navn, Betalt, FakturaTekst, purregebyr) VALUES ('Tavla AS', 'Nei', 'Takk', 1234.5);
      INSERT INTO Bedrift (Navn) VALUES ('Andre');
    )");
    ds.setConnection(db.get());
    ds.setTableName("Bedrift", "BedriftID");
    source.setDataset(&ds);
  }
  QString stored(const char* column) {
    return db->query(QString("SELECT %1 FROM Bedrift WHERE BedriftID = 1").arg(column)).rows[0][0].toString();
  }

  QTemporaryDir dir;
  std::unique_ptr<data::SqliteConnection> db;
  data::Dataset ds;
  data::DataSource source;
};

}  // namespace

TEST_F(BindingTest, ControlsShowTheRowAndFollowScrolling) {
  QLineEdit navn;
  QLabel gebyr;
  QPlainTextEdit tekst;
  QCheckBox logo;
  QComboBox betalt;
  betalt.addItems({"Ja", "Nei"});
  data::bindLineEdit(&navn, &source, "Navn");
  data::bindLabel(&gebyr, &source, "purregebyr");
  data::bindMemo(&tekst, &source, "FakturaTekst");
  data::bindCheckBox(&logo, &source, "BrukLogo");
  data::bindComboBox(&betalt, &source, "Betalt");
  ds.setDisplayFormat("purregebyr", "### ### ##0.00");
  ds.open();
  EXPECT_EQ(navn.text(), "Tavla AS");
  EXPECT_EQ(navn.maxLength(), 50);
  EXPECT_EQ(gebyr.text(), "1 234,50");
  EXPECT_EQ(tekst.toPlainText(), "Takk");
  EXPECT_EQ(betalt.currentText(), "Nei");
  EXPECT_FALSE(logo.isChecked());
  ds.next();
  EXPECT_EQ(navn.text(), "Andre");
  EXPECT_EQ(gebyr.text(), "");
  EXPECT_EQ(tekst.toPlainText(), "");
  ds.close();
  EXPECT_EQ(navn.text(), "");
}

TEST_F(BindingTest, TypingEditsThePostWritesTheText) {
  QLineEdit navn, dato;
  QCheckBox logo;
  QPlainTextEdit tekst;
  data::bindLineEdit(&navn, &source, "Navn");
  data::bindLineEdit(&dato, &source, "Dato");
  data::bindCheckBox(&logo, &source, "BrukLogo");
  data::bindMemo(&tekst, &source, "FakturaTekst");
  ds.open();
  navn.selectAll();
  QTest::keyClicks(&navn, QString::fromUtf8("Ærlig AS"));
  EXPECT_EQ(ds.state(), data::DatasetState::Edit);
  QTest::keyClicks(&dato, "05.01.2024");
  logo.setChecked(true);
  tekst.setPlainText("Linje 1\nLinje 2");
  ds.post();  // no focus change: the pending texts still reach the row
  EXPECT_EQ(stored("Navn"), QString::fromUtf8("Ærlig AS"));
  EXPECT_EQ(stored("Dato"), "2024-01-05");
  EXPECT_EQ(stored("BrukLogo"), "1");
  EXPECT_EQ(stored("FakturaTekst"), "Linje 1\nLinje 2");
  EXPECT_EQ(dato.text(), "05.01.2024");

  // A text that is no date stops the post and keeps the edit.
  dato.selectAll();
  QTest::keyClicks(&dato, "32.01.2024");
  EXPECT_THROW(ds.post(), data::DbError);
  EXPECT_EQ(ds.state(), data::DatasetState::Edit);
  EXPECT_EQ(stored("Dato"), "2024-01-05");
  ds.cancel();
  EXPECT_EQ(dato.text(), "05.01.2024");
}

// A number format of digits and a decimal point holds while the row is edited, for the values
// the program sets; what the user types stays as typed. Other formats show only outside editing.
TEST_F(BindingTest, NumberEditsKeepAPlainFormatWhileEditing) {
  QLineEdit gebyr, navn;
  data::bindLineEdit(&gebyr, &source, "purregebyr");
  data::bindLineEdit(&navn, &source, "Navn");
  ds.setDisplayFormat("purregebyr", "0.00");
  ds.open();
  EXPECT_EQ(gebyr.text(), "1234,50");
  QTest::keyClicks(&navn, "x");  // the row goes into edit
  ASSERT_TRUE(ds.isEditing());
  EXPECT_EQ(gebyr.text(), "1234,50");
  ds.fieldByName("purregebyr").setAsFloat(65);
  EXPECT_EQ(gebyr.text(), "65,00");
  gebyr.selectAll();
  QTest::keyClicks(&gebyr, "12,5");
  EXPECT_EQ(gebyr.text(), "12,5");
  ds.post();
  EXPECT_EQ(stored("purregebyr"), "12.5");
  EXPECT_EQ(gebyr.text(), "12,50");

  ds.setDisplayFormat("purregebyr", "### ##0.00");
  ds.edit();
  ds.fieldByName("purregebyr").setAsFloat(1234.5);
  EXPECT_EQ(gebyr.text(), "1234,5");
  ds.post();
  EXPECT_EQ(gebyr.text(), "1 234,50");
}

TEST_F(BindingTest, ImageLabelShowsTheStoredPicture) {
  QImage img(4, 3, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  db->exec("UPDATE Bedrift SET Logo = :logo WHERE BedriftID = 1", {{"logo", png}});
  QLabel logo;
  data::bindImage(&logo, &source, "Logo");
  ds.open();
  EXPECT_EQ(logo.pixmap().size(), QSize(4, 3));
  ds.next();
  EXPECT_TRUE(logo.pixmap().isNull());
}

TEST_F(BindingTest, DateEditKeepsTextThatIsNoDateForTheWindowsCheck) {
  ui::DateEdit dato;
  QLineEdit navn;
  auto* binder = data::bindDateEdit(&dato, &source, "Dato");
  data::bindLineEdit(&navn, &source, "Navn");
  QSignalSpy byUser(binder, &data::FieldBinder::changedByUser);
  db->exec("UPDATE Bedrift SET Dato = '2024-01-05' WHERE BedriftID = 1");
  ds.open();
  EXPECT_EQ(dato.text(), "05.01.2024");
  EXPECT_EQ(byUser.size(), 0) << "showing a row is no change by the user";

  // Not a date: the post goes through, the field keeps its date, the picker its text.
  dato.selectAll();
  QTest::keyClicks(&dato, "32.01");
  EXPECT_GT(byUser.size(), 0);
  QTest::keyClicks(&navn, "x");
  EXPECT_FALSE(ds.isModified()) << "the typed name is still in the edit";
  ds.updateRecord();
  EXPECT_TRUE(ds.isModified());
  EXPECT_EQ(dato.text(), "32.01");
  EXPECT_FALSE(dato.hasValidDate());
  EXPECT_NO_THROW(ds.post());
  EXPECT_EQ(stored("Dato"), "2024-01-05");

  // Emptied: the field is cleared.
  dato.selectAll();
  QTest::keyClick(&dato, Qt::Key_Delete);
  ds.post();
  EXPECT_TRUE(db->query("SELECT Dato FROM Bedrift WHERE BedriftID = 1").rows[0][0].isNull());

  // A picked day goes into the field at once, before the window's own handler runs.
  QDate seen;
  QObject::connect(&dato, &ui::DateEdit::daySelected, [&] { seen = ds.fieldByName("Dato").asDate(); });
  byUser.clear();
  dato.showCalendar();
  emit dato.calendar()->clicked(QDate(2026, 3, 14));
  EXPECT_EQ(seen, QDate(2026, 3, 14));
  EXPECT_EQ(byUser.size(), 1);
  EXPECT_TRUE(ds.isModified());
  ds.post();
  EXPECT_EQ(stored("Dato"), "2026-03-14");
  EXPECT_EQ(byUser.size(), 1) << "the binder's own refresh is no change by the user";
}

// A row shown anew leaves its edits as a fresh text leaves them, also where the text is the same
// as before: what was typed for one row cannot be undone into the next, a selection or a cursor
// in the middle does not stay, and a memo keeps the remark it already shows.
TEST_F(BindingTest, ARowShownAnewLeavesNoTraceOfTheLastInItsEdits) {
  db->exec("UPDATE Bedrift SET Navn = 'Tavla AS', Dato = '2024-01-05', FakturaTekst = 'Takk'");
  QLineEdit navn;
  ui::DateEdit dato;
  QPlainTextEdit tekst;
  data::bindLineEdit(&navn, &source, "Navn");
  data::bindDateEdit(&dato, &source, "Dato");
  data::bindMemo(&tekst, &source, "FakturaTekst");
  ds.open();
  const struct Case {
    const char* what;
    std::function<void(QLineEdit&)> touch;
  } cases[] = {
      {"typed and typed back",
       [](QLineEdit& e) {
         QTest::keyClick(&e, Qt::Key_Backspace);
         QTest::keyClicks(&e, e.objectName());
       }},
      {"selected", [](QLineEdit& e) { e.setSelection(0, 2); }},
      {"cursor moved", [](QLineEdit& e) { e.setCursorPosition(1); }},
  };
  navn.setObjectName("S");
  dato.setObjectName("4");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (QLineEdit* e : {&navn, static_cast<QLineEdit*>(&dato)}) {
      c.touch(*e);
      ds.cancel();
      ds.next();  // the other row: the same name and date
      EXPECT_EQ(navn.text(), "Tavla AS");
      EXPECT_EQ(dato.text(), "05.01.2024");
      EXPECT_FALSE(e->isUndoAvailable()) << e->objectName().toStdString();
      EXPECT_FALSE(e->hasSelectedText());
      EXPECT_EQ(e->cursorPosition(), e->text().size());
      ds.prior();
    }
  }
  tekst.moveCursor(QTextCursor::End);
  ds.next();
  EXPECT_EQ(tekst.toPlainText(), "Takk");
  EXPECT_EQ(tekst.textCursor().position(), 4) << "the memo's text stayed as it was";
}
