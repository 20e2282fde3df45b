// The delivered help: every context number a window opens has its page, and no page links nowhere.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrl>

#include "faktura/invoicing/Hoved.h"
#include "platform/ui/shell.h"
#include "tests/faktura/devared_fixture.h"
#include "tests/fixtures/stand_in_opener.h"

namespace {

struct Program {
  const char* sources;  // below the source tree
  const char* help;     // the help folder beside the built program
};
const Program kPrograms[] = {{"faktura", "DEVARED.CHM"}, {"backup", "TLBackup.chm"}};

QString read(const QString& file) {
  QFile f(file);
  f.open(QIODevice::ReadOnly);
  return QString::fromUtf8(f.readAll());
}

// The context numbers the code gives windows or opens directly.
QSet<int> contextsUsed(const QString& folder) {
  static const QRegularExpression used(R"re("helpContext"\s*,\s*(\d+)|openHelp\((\d+)\))re");
  QSet<int> found;
  QDirIterator it(folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    auto matches = used.globalMatch(read(it.next()));
    while (matches.hasNext()) {
      const auto m = matches.next();
      found << (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toInt();
    }
  }
  found.remove(0);  // the contents
  return found;
}

TEST(Hjelp, EveryContextUsedInTheCodeHasItsPage) {
  for (const Program& p : kPrograms) {
    const QString help = QStringLiteral(TAVLUND_BIN_DIR "/") + p.help;
    EXPECT_TRUE(QFileInfo(help + "/index.html").isFile()) << p.help;
    for (int context : contextsUsed(QStringLiteral(TAVLUND_SOURCE_DIR "/") + p.sources))
      EXPECT_TRUE(QFileInfo(help + QStringLiteral("/kontekst%1.html").arg(context)).isFile())
          << p.help << " has no page for context " << context;
  }
}

TEST(Hjelp, EveryLinkLeadsToADeliveredPageAndEveryPageIsReachable) {
  static const QRegularExpression link(R"re(href="([^"#:]+)")re");
  for (const Program& p : kPrograms) {
    const QString help = QStringLiteral(TAVLUND_BIN_DIR "/") + p.help;
    QSet<QString> pages, linked{"index.html"};
    QDirIterator it(help, {"*.html"}, QDir::Files);
    while (it.hasNext()) {
      const QString page = it.next();
      pages << QFileInfo(page).fileName();
      const QString text = read(page);
      EXPECT_TRUE(text.contains("<html lang=\"nb\">")) << page.toStdString();
      auto matches = link.globalMatch(text);
      while (matches.hasNext()) {
        const QString target = matches.next().captured(1);
        linked << target;
        EXPECT_TRUE(QFileInfo(help + "/" + target).isFile()) << page.toStdString() << " -> " << target.toStdString();
      }
    }
    for (const QString& page : pages)
      EXPECT_TRUE(linked.contains(page)) << page.toStdString() << " is linked from nowhere";
  }
}

// The reminder commands refuse only credited invoices and credit notes; the page must not promise
// that a paid invoice is left alone.
TEST(Hjelp, TheReminderPageSaysWhatTheCommandsRefuse) {
  const QString page = read(QStringLiteral(TAVLUND_BIN_DIR "/DEVARED.CHM/purring.html")).simplified();
  EXPECT_FALSE(page.contains("betalt eller kreditert faktura purres ikke", Qt::CaseInsensitive));
  EXPECT_TRUE(page.contains("En kreditert faktura og en kreditnota purres ikke."));
  EXPECT_TRUE(page.contains("også en betalt faktura kan purres"));
}

// The Hjelp menu and the settings dialog's help with the desktop's own opener (no stand-in for
// the shell open): where it finds no handler the page shows in our own window; an opener that
// runs on is never waited for.
TEST(Hjelp, OpensInOurOwnWindowWhereTheOpenerFindsNoHandlerAndNeverWaitsForIt) {
  using fixtures::StandInOpener;
  devared_test::DevaredWindow d;
  ASSERT_TRUE(d.start());
  ui::setShellOpenHandlerForTesting(nullptr);
  const QString help = QStringLiteral(TAVLUND_BIN_DIR "/DEVARED.CHM/");
  const struct {
    const char* name;
    std::function<void()> ask;
    QString page;
  } ways[] = {
      {"the Hjelp menu", [&] { d.action("Hjelp2")->trigger(); }, help + "index.html"},
      {"the settings dialog",
       [&] {
         d.innstillinger.svar = [](QDialog* dlg) { dlg->findChild<QPushButton*>("BitBtn1")->click(); };
         d.action("Innstillinger1")->trigger();
       },
       help + "kontekst2.html"},
  };
  for (const auto& way : ways) {
    for (const auto then : {StandInOpener::Then::FindsNoHandler, StandInOpener::Then::StaysRunning}) {
      const bool fails = then == StandInOpener::Then::FindsNoHandler;
      StandInOpener opener(then);
      QElapsedTimer clock;
      clock.start();
      way.ask();
      EXPECT_LT(clock.elapsed(), 2000) << way.name << ": waited for the opener";
      ASSERT_TRUE(QTest::qWaitFor([&] { return opener.asked().size() == 1; })) << way.name;
      EXPECT_EQ(opener.asked()[0], QUrl::fromLocalFile(way.page).toString(QUrl::FullyEncoded)) << way.name;
      if (fails) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return fixtures::ownHelpPage() == QUrl::fromLocalFile(way.page); }))
            << way.name;
      } else {
        QTest::qWait(300);
        EXPECT_EQ(fixtures::ownHelpWindow(), nullptr) << way.name;
      }
      EXPECT_TRUE(d.dialogs.shown().isEmpty()) << way.name << ": " << d.dialogs.lastText().toStdString();
      fixtures::closeOwnHelpWindow();
    }
  }
}

}  // namespace
