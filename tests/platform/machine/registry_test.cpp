#include <gtest/gtest.h>

#include <QFile>

#include "platform/machine/registry.h"
#include "tests/fixtures/temp_machine.h"

using machine::RegistryError;
using machine::RegistryKey;
using machine::RootKey;

TEST(Registry, StringsWithBackslashesAndQuotesSurviveAWriteAndARead) {
  fixtures::TempMachine m;
  const QStringList values = {"127.0.0.1\\tavlund", "C:\\Program Files\\", "med \"sitat\"", "", "æøå ÆØÅ"};
  {
    RegistryKey reg(RootKey::LocalMachine);
    ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul\\", true));
    for (int i = 0; i < values.size(); ++i) reg.writeString(QString("v%1").arg(i), values[i]);
  }
  RegistryKey reg(RootKey::LocalMachine);
  ASSERT_TRUE(reg.openKeyReadOnly("SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul"));
  for (int i = 0; i < values.size(); ++i) EXPECT_EQ(reg.readString(QString("v%1").arg(i)), values[i]);
}

TEST(Registry, NamesInAnyCaseFindTheSameKeyAndValue) {
  fixtures::TempMachine m;
  m.writeHklm("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavlund\\Devared]\n\"Katalog\"=\"/opt/devared\"\n");
  RegistryKey reg(RootKey::LocalMachine);
  ASSERT_TRUE(reg.openKeyReadOnly("\\software\\TAVLUND\\devared"));
  EXPECT_EQ(reg.readString("KATALOG"), "/opt/devared");
  reg.writeString("katalog", "/ny");
  reg.closeKey();
  ASSERT_TRUE(reg.openKeyReadOnly("\\SOFTWARE\\Tavlund\\Devared"));
  EXPECT_EQ(reg.valueNames(), QStringList{"Katalog"});  // case preserved, one value
  EXPECT_EQ(reg.readString("Katalog"), "/ny");
}

TEST(Registry, TypedValues) {
  fixtures::TempMachine m;
  m.writeHkcu("[HKEY_CURRENT_USER\\Software\\Tavlund\\Devared\\Settings]\n"
              "\"UseLocalDbPath\"=dword:00000001\n\"Tekst\"=\"1\"\n");
  RegistryKey reg(RootKey::CurrentUser);
  ASSERT_TRUE(reg.openKeyReadOnly("\\Software\\Tavlund\\Devared\\Settings"));
  EXPECT_EQ(reg.readInteger("UseLocalDbPath"), 1);
  EXPECT_THROW(reg.readString("UseLocalDbPath"), RegistryError);  // a dword read as text
  EXPECT_THROW(reg.readInteger("Tekst"), RegistryError);
  EXPECT_THROW(reg.readInteger("Mangler"), RegistryError);
  EXPECT_EQ(reg.readString("Mangler"), "");
  reg.writeInteger("Teller", -1);
  RegistryKey again(RootKey::CurrentUser);
  ASSERT_TRUE(again.openKeyReadOnly("\\Software\\Tavlund\\Devared\\Settings"));
  EXPECT_EQ(again.readInteger("Teller"), -1);
}

TEST(Registry, WowNodeIsAnOrdinaryKeyAndMissingKeysAreNotCreatedOnRead) {
  fixtures::TempMachine m;
  m.writeHklm("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul]\n"
              "\"InstallDir\"=\"/opt/tavlund\"\n");
  RegistryKey reg(RootKey::LocalMachine);
  EXPECT_FALSE(reg.openKeyReadOnly("\\SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul"));
  EXPECT_FALSE(reg.keyExists("\\SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul"));
  ASSERT_TRUE(reg.openKeyReadOnly("\\SOFTWARE\\Wow6432Node\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul"));
  EXPECT_EQ(reg.readString("InstallDir"), "/opt/tavlund");
  EXPECT_TRUE(RegistryKey(RootKey::LocalMachine).keyExists("\\SOFTWARE\\Wow6432Node"));
}

TEST(Registry, EachOpenReadsTheHiveAfresh) {
  fixtures::TempMachine m;
  RegistryKey writer(RootKey::LocalMachine), reader(RootKey::LocalMachine);
  ASSERT_TRUE(writer.openKey("\\SOFTWARE\\Tavlund", true));
  writer.writeString("A", "1");
  ASSERT_TRUE(reader.openKeyReadOnly("\\SOFTWARE\\Tavlund"));
  writer.writeString("A", "2");
  EXPECT_EQ(reader.readString("A"), "1");  // an open key is a snapshot
  ASSERT_TRUE(reader.openKeyReadOnly("\\SOFTWARE\\Tavlund"));
  EXPECT_EQ(reader.readString("A"), "2");
}

TEST(Registry, AnUnwritableHiveRefusesWritesButStillReads) {
  fixtures::TempMachine m;
  m.writeHklm("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavlund]\n\"A\"=\"1\"\n");
  QFile::setPermissions(machine::RegistryHive::fileFor(RootKey::LocalMachine),
                        QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  RegistryKey reg(RootKey::LocalMachine);
  ASSERT_TRUE(reg.openKeyReadOnly("\\SOFTWARE\\Tavlund"));
  EXPECT_EQ(reg.readString("A"), "1");
  EXPECT_THROW(reg.writeString("A", "2"), RegistryError);
  EXPECT_FALSE(reg.openKey("\\SOFTWARE\\Ny", true));
  ASSERT_TRUE(reg.openKeyReadOnly("\\SOFTWARE\\Tavlund"));
  EXPECT_EQ(reg.readString("A"), "1");
}

TEST(Registry, WritingWithoutAnOpenKeyFails) {
  fixtures::TempMachine m;
  RegistryKey reg(RootKey::CurrentUser);
  EXPECT_THROW(reg.writeString("A", "1"), RegistryError);
}
