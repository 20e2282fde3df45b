#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSet>
#include <QToolButton>
#include <QWidget>
#include <stdexcept>

#include "faktura/invoicing/HovedTilstand.h"

namespace {

// The main window's controls as the two states leave them: read-only enables the first list and
// disables the second, the edit state the other way round.
const char* const kLesing[] = {"actNyFaktura",   "actEndreFaktura", "actSkrivUt",  "btnLagreSomPdf", "Rapport1",
                               "Vis1",           "Purring1",        "Kreditnota1", "Fakturaliste1",  "mnuKopierFaktura",
                               "mnuSlettFaktura"};
const char* const kRedigering[] = {"actLagreFaktura", "actnyVare", "actSlettVare", "actEndreVare", "HentfraKalkyle1"};

// A stand-in for the main window with the kinds of control it has: actions, menus named through
// their menu action, a tool button, and one control the states leave alone.
struct Vindu {
  QWidget w;
  QList<QObject*> kontroller;
  QAction* annen = new QAction(&w);
  Vindu() {
    annen->setObjectName("actAvslutt");
    for (const char* navn : kLesing) legg(navn);
    for (const char* navn : kRedigering) legg(navn);
  }
  void legg(const QString& navn) {
    if (navn == "btnLagreSomPdf") {
      auto* knapp = new QToolButton(&w);
      knapp->setObjectName(navn);
      kontroller << knapp;
    } else if (navn == "Rapport1" || navn == "HentfraKalkyle1") {
      auto* meny = new QMenu(&w);
      meny->menuAction()->setObjectName(navn);
      kontroller << meny->menuAction();
    } else {
      auto* a = new QAction(&w);
      a->setObjectName(navn);
      kontroller << a;
    }
  }
  bool aktiv(const QString& navn) const {
    for (QObject* o : kontroller)
      if (o->objectName() == navn) return o->property("enabled").toBool();
    throw std::runtime_error(navn.toStdString());
  }
};

}  // namespace

TEST(HovedTilstand, OneTableSwitchesBothStates) {
  Vindu v;
  for (bool redigering : {true, false, false, true, false}) {
    hoved::SettTilstand(v.w, redigering);
    for (const char* navn : kLesing) EXPECT_EQ(v.aktiv(navn), !redigering) << navn << " edit=" << redigering;
    for (const char* navn : kRedigering) EXPECT_EQ(v.aktiv(navn), redigering) << navn << " edit=" << redigering;
    EXPECT_TRUE(v.annen->isEnabled());
  }
  QSet<QString> navn;
  for (const auto& k : hoved::Tilstandskontroller()) navn.insert(QString::fromLatin1(k.navn));
  EXPECT_EQ(navn.size(), qsizetype(std::size(kLesing) + std::size(kRedigering))) << "each control once";
}

TEST(HovedTilstand, AWindowWithoutAControlIsAFault) {
  QWidget tom;
  EXPECT_THROW(hoved::SettTilstand(tom, true), std::logic_error);
}
