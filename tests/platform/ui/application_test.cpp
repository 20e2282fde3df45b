#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLocale>
#include <QPushButton>

#include "platform/ui/dialogs.h"

TEST(Application, TitleForMessageBoxesOnlyAndQtSpeaksNorwegian) {
  const QString name = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName("Devared");
  ui::setUpApplication("Tavlund Devared");
  EXPECT_EQ(ui::applicationTitle(), "Tavlund Devared");
  // No display name: Qt would append it to every window caption ("Devared — Tavlund Devared").
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Devared");
  EXPECT_EQ(QLocale().language(), QLocale::NorwegianBokmal);

  // Qt's own buttons are translated.
  QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "Avbryt");
  EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove('&'), "Ja");
  EXPECT_EQ(box.button(QDialogButtonBox::No)->text().remove('&'), "Nei");
  // Bokmål, not the nynorsk of Debian's catalogue, where the two differ.
  QDialogButtonBox files(QDialogButtonBox::Open | QDialogButtonBox::Save);
  EXPECT_EQ(files.button(QDialogButtonBox::Open)->text().remove('&'), "Åpne");
  EXPECT_EQ(files.button(QDialogButtonBox::Save)->text().remove('&'), "Lagre");

  ui::setApplicationTitle({});
  QCoreApplication::setApplicationName(name);
  QLocale::setDefault(QLocale::c());
}
