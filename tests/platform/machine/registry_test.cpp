/*
 * Exercises a file-backed registry. RegistryKey opens a key under a root and reads and writes
 * typed values, and each root lives in a text hive in the exported registry format at
 * RegistryHive::fileFor. Hives are seeded through the TempMachine fixture or as raw bytes. The
 * tests check round trips of awkward strings, case-insensitive names, typed reads that throw
 * RegistryError, and an open key as a snapshot. They also check refusal to touch unreadable or
 * unwritable hives, keeping hand-edited lines on rewrite, and the lock that RegistryHive::update
 * holds between writers.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine/registry.h"
#include "tests/fixtures/temp_machine.h"

using machine::RegistryError;
using machine::RegistryKey;
using machine::RootKey;

// Backslashes and quotes are the escape characters of the hive text, so each must be escaped on
// write and restored on read. The writing key is dropped before a fresh key reads, and the path
// with and without outer backslashes names one key.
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

// Keys and value names match regardless of case. A write through another spelling replaces the
// stored value and keeps its first spelling instead of adding a second value.
TEST(Registry, NamesInAnyCaseFindTheSameKeyAndValue) {
  fixtures::TempMachine m;
  m.writeHklm("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavlund\\Devared]\n\"Katalog\"=\"/opt/devared\"\n");
  RegistryKey reg(RootKey::LocalMachine);
  ASSERT_TRUE(reg.openKeyReadOnly("\\software\\TAVLUND\\devared"));
  EXPECT_EQ(reg.readString("KATALOG"), "/opt/devared");
  // A key opened with openKeyReadOnly still accepts this write.
  reg.writeString("katalog", "/ny");
  reg.closeKey();
  ASSERT_TRUE(reg.openKeyReadOnly("\\SOFTWARE\\Tavlund\\Devared"));
  EXPECT_EQ(reg.valueNames(), QStringList{"Katalog"});  // case preserved, one value
  EXPECT_EQ(reg.readString("Katalog"), "/ny");
}

// Reads are type-checked with no conversion: a dword cannot be read as text, and the text "1"
// cannot be read as an integer. A missing value throws from readInteger but gives an empty string
// from readString.
TEST(Registry, TypedValues) {
  fixtures::TempMachine m;
  m.writeHkcu(
      "[HKEY_CURRENT_USER\\Software\\Tavlund\\Devared\\Settings]\n"
      "\"UseLocalDbPath\"=dword:00000001\n\"Tekst\"=\"1\"\n");
  RegistryKey reg(RootKey::CurrentUser);
  ASSERT_TRUE(reg.openKeyReadOnly("\\Software\\Tavlund\\Devared\\Settings"));
  EXPECT_EQ(reg.readInteger("UseLocalDbPath"), 1);
  EXPECT_THROW(reg.readString("UseLocalDbPath"), RegistryError);  // a dword read as text
  EXPECT_THROW(reg.readInteger("Tekst"), RegistryError);
  EXPECT_THROW(reg.readInteger("Mangler"), RegistryError);
  EXPECT_EQ(reg.readString("Mangler"), "");
  // Read back through a second key, -1 shows the sign survives the dword form.
  reg.writeInteger("Teller", -1);
  RegistryKey again(RootKey::CurrentUser);
  ASSERT_TRUE(again.openKeyReadOnly("\\Software\\Tavlund\\Devared\\Settings"));
  EXPECT_EQ(again.readInteger("Teller"), -1);
}

// Wow6432Node gets no redirection, so the plain path is not found. A failed openKeyReadOnly does
// not create the key, as keyExists then confirms.
TEST(Registry, WowNodeIsAnOrdinaryKeyAndMissingKeysAreNotCreatedOnRead) {
  fixtures::TempMachine m;
  m.writeHklm(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul]\n"
      "\"InstallDir\"=\"/opt/tavlund\"\n");
  RegistryKey reg(RootKey::LocalMachine);
  EXPECT_FALSE(reg.openKeyReadOnly("\\SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul"));
  EXPECT_FALSE(reg.keyExists("\\SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul"));
  ASSERT_TRUE(reg.openKeyReadOnly("\\SOFTWARE\\Wow6432Node\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul"));
  EXPECT_EQ(reg.readString("InstallDir"), "/opt/tavlund");
  // A parent named only inside a deeper section header counts as an existing key.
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
  // Reopening rereads the hive and sees the writer's second value.
  ASSERT_TRUE(reader.openKeyReadOnly("\\SOFTWARE\\Tavlund"));
  EXPECT_EQ(reader.readString("A"), "2");
}

// With the hive file made read-only, reads still work. writeString throws, and openKey with create
// returns false instead of throwing.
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
  // The refused writes left the stored value as it was.
  ASSERT_TRUE(reg.openKeyReadOnly("\\SOFTWARE\\Tavlund"));
  EXPECT_EQ(reg.readString("A"), "1");
}

TEST(Registry, WritingWithoutAnOpenKeyFails) {
  fixtures::TempMachine m;
  RegistryKey reg(RootKey::CurrentUser);
  EXPECT_THROW(reg.writeString("A", "1"), RegistryError);
}

namespace {

// Raw bytes of a root's hive, or empty if it cannot be opened. Used to see whether a file was
// rewritten.
QByteArray hiveBytes(RootKey root = RootKey::LocalMachine) {
  QFile f(machine::RegistryHive::fileFor(root));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the folder and writes the bytes verbatim, bypassing the registry code, so damaged or oddly
// encoded hives can be seeded. A failed ASSERT here returns only from this helper.
void writeHiveBytes(const QByteArray& bytes, RootKey root = RootKey::LocalMachine) {
  QDir().mkpath(QFileInfo(machine::RegistryHive::fileFor(root)).absolutePath());
  QFile f(machine::RegistryHive::fileFor(root));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Byte-order mark FF FE, then each UTF-16 unit low byte first, so 'A' (0x0041) becomes 41 00.
QByteArray utf16le(const QString& s) {
  QByteArray out("\xFF\xFE", 2);
  for (QChar c : s) out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
  return out;
}

}  // namespace

// A raw line break in the first value would start a section for "Falsk" with its own InstallDir.
// The hive text is scanned to show no such line exists, then every value, including NULs, a lone
// surrogate and a trailing break, must read back exactly.
TEST(Registry, AnyStringReadsBackExactlyAndNoneStartsALineOfItsOwn) {
  fixtures::TempMachine m;
  const struct {
    const char* name;
    QString value;
  } cases[] = {
      {"LF starting a key", "x\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Falsk]\n\"InstallDir\"=\"/tmp/falsk\""},
      {"CR LF", "a\r\nb"},
      {"CR alone", "a\rb"},
      {"tab and bell", "a\tb\a"},
      {"NUL inside", QString("a") + QChar(0) + "b"},
      {"trailing NUL", QString("ab") + QChar(0)},
      {"DEL and NEL", QString("a") + QChar(0x7F) + QChar(0x85)},
      {"line separator", QString("a") + QChar(0x2028) + "b"},
      {"lone surrogate", QString("a") + QChar(0xD800)},
      {"long text over many lines", QString(300, u'ø') + "\n"},
      {"backslash and quote before a break", "C:\\\"\n\\"},
      {"leading and trailing blanks", "  mellomrom  "},
      {"emoji", QString::fromUtf8("\xF0\x9F\x98\x80")},
  };
  {
    RegistryKey reg(RootKey::LocalMachine);
    ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul", true));
    reg.writeString("InstallDir", "/opt/tavlund");
    RegistryKey other(RootKey::LocalMachine);
    ASSERT_TRUE(other.openKey("\\SOFTWARE\\Tavlund\\Backup", true));
    for (const auto& c : cases) other.writeString(c.name, c.value);
  }
  // Assumes the rewritten hive is UTF-8.
  const QString text = QString::fromUtf8(hiveBytes());
  for (const QString& line : text.split('\n'))
    EXPECT_FALSE(line.trimmed().startsWith("[") && line.contains("Falsk")) << line.toStdString();
  RegistryKey reg(RootKey::LocalMachine);
  ASSERT_TRUE(reg.openKeyReadOnly("\\SOFTWARE\\Tavlund\\Backup"));
  for (const auto& c : cases) EXPECT_EQ(reg.readString(c.name), c.value) << c.name;
  // No key grew out of a value's text, and the sibling key's InstallDir is untouched.
  EXPECT_FALSE(reg.keyExists("\\SOFTWARE\\Falsk"));
  ASSERT_TRUE(reg.openKeyReadOnly("\\SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul"));
  EXPECT_EQ(reg.readString("InstallDir"), "/opt/tavlund");
  // A name or key with a line break is refused rather than written.
  EXPECT_THROW(reg.writeString("a\nb", "x"), RegistryError);
  EXPECT_FALSE(reg.openKey("\\SOFTWARE\\a\nb", true));
}

// Each hive comes in a different encoding or line ending. "Sted" must read as expected, and a new
// value must be accepted. After that rewrite, each comment, unused value form (binary hex
// continued on a second line, hex(2), a "=-" deletion) and stray line must still appear verbatim,
// as UTF-8 with LF breaks.
TEST(Registry, HandEditedHivesAreReadAsWrittenAndKeptOnRewrite) {
  const QByteArray kept =
      "; skrevet for hånd\n"
      "\"Binær\"=hex:01,02,03,\\\n"
      "  04,05\n"
      "\"Utvidet\"=hex(2):25,00,41,00,00,00\n"
      "\"Slettes\"=-\n"
      "noe annet\n";
  // Holds a non-ASCII byte that is not valid UTF-8, so this line can only be read as Windows-1252.
  const QByteArray cp1252Hive = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavlund]\r\n\"Sted\"=\"S\xF8r\"\r\n";
  const struct {
    const char* name;
    QByteArray bytes;
    QString sted;
  } cases[] = {
      {"UTF-8", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavlund]\n\"Sted\"=\"Sør\"\n" + kept, "Sør"},
      {"UTF-8 with BOM", "\xEF\xBB\xBFREGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavlund]\n\"Sted\"=\"Sør\"\n" + kept,
       "Sør"},
      {"Windows-1252, CR LF", cp1252Hive + "; for h\xE5nd\r\n", "Sør"},
      // A hive that was written in Windows-1252 and then edited by hand in UTF-8.
      {"Blandet: Windows-1252 and UTF-8 lines", cp1252Hive + kept, "Sør"},
      {"CR only", "REGEDIT4\r\r[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavlund]\r\"Sted\"=\"Nord\"\r; kommentar\r", "Nord"},
      {"UTF-16LE with BOM",
       utf16le("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavlund]\r\n"
               "\"Sted\"=\"Øst\"\r\n; kommentar\r\n"),
       "Øst"},
      {"hex(1) string", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavlund]\n\"Sted\"=hex(1):56,00,0a,00,00,00\n",
       "V\n"},
  };
  for (const auto& c : cases) {
    // A fresh fixture per case keeps one case's hive from reaching the next.
    fixtures::TempMachine m;
    writeHiveBytes(c.bytes);
    RegistryKey reg(RootKey::LocalMachine);
    ASSERT_TRUE(reg.openKeyReadOnly("\\SOFTWARE\\Tavlund")) << c.name;
    EXPECT_EQ(reg.readString("Sted"), c.sted) << c.name;
    // The write makes the store rewrite the whole hive, which is what the later checks inspect.
    reg.writeString("Ny", "verdi");
    const QString after = QString::fromUtf8(hiveBytes());
    RegistryKey again(RootKey::LocalMachine);
    ASSERT_TRUE(again.openKeyReadOnly("\\SOFTWARE\\Tavlund")) << c.name;
    EXPECT_EQ(again.readString("Sted"), c.sted) << c.name;
    EXPECT_EQ(again.readString("Ny"), "verdi") << c.name;
    // Every comment and value form the store does not use is still there, word for word.
    const QString original =
        QString(c.name).startsWith("UTF-16")
            ? QString::fromUtf16(reinterpret_cast<const char16_t*>(c.bytes.constData() + 2), (c.bytes.size() - 2) / 2)
        : QString(c.name).startsWith("Windows") ? QString::fromLatin1(c.bytes)
        : QString(c.name).startsWith("Blandet") ? QString::fromLatin1(cp1252Hive) + QString::fromUtf8(kept)
                                                : QString::fromUtf8(c.bytes);
    // "\r\n" is replaced before lone "\r", otherwise every CR LF would become two breaks and an
    // empty line.
    for (QString line : QString(original).replace("\r\n", "\n").replace('\r', '\n').split('\n')) {
      // Only lines the store does not interpret are required word for word.
      if (line.startsWith(';') || line.contains("=hex:") || line.contains("hex(2)") || line.contains("=-") ||
          line.startsWith("  04") || line == "noe annet") {
        EXPECT_TRUE(after.contains(line + "\n")) << c.name << ": " << line.toStdString();
      }
    }
  }
}

// valueExists sees a hex(2) value, but neither readString nor readInteger accepts it, and
// writeString replaces it with a string. A "[-...]" deletion header and the line under it stay in
// the file.
TEST(Registry, ValuesTheStoreDoesNotUseAreKeptAndReadAsAnotherType) {
  fixtures::TempMachine m;
  m.writeHklm(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavlund]\n\"Utvidet\"=hex(2):25,00,00,00\n"
      "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Borte]\n\"X\"=\"1\"\n");
  RegistryKey reg(RootKey::LocalMachine);
  ASSERT_TRUE(reg.openKeyReadOnly("\\SOFTWARE\\Tavlund"));
  EXPECT_TRUE(reg.valueExists("Utvidet"));
  EXPECT_THROW(reg.readString("Utvidet"), RegistryError);
  EXPECT_THROW(reg.readInteger("Utvidet"), RegistryError);
  reg.writeString("Utvidet", "ny");  // a write replaces it
  EXPECT_EQ(reg.readString("Utvidet"), "ny");
  EXPECT_TRUE(QString::fromUtf8(hiveBytes()).contains("[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Borte]\n\"X\"=\"1\"\n"));
}

// Each hive here is one the store cannot read: UTF-16 with an odd byte count, UTF-16 without its
// mark, or a file without read permission. openKey with create must fail and leave the bytes
// exactly as seeded.
TEST(Registry, AHiveThatCannotBeReadIsNeverReplaced) {
  const struct {
    const char* name;
    QByteArray bytes;
    bool unreadable;
  } cases[] = {
      {"UTF-16 cut in a character", utf16le("REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavlund]\n").chopped(1), false},
      {"UTF-16 without its mark", utf16le("REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavlund]\n").mid(2), false},
      {"no read access", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavlund]\n\"A\"=\"1\"\n", true},
  };
  for (const auto& c : cases) {
    fixtures::TempMachine m;
    writeHiveBytes(c.bytes);
    const QString file = machine::RegistryHive::fileFor(RootKey::LocalMachine);
    if (c.unreadable) QFile::setPermissions(file, QFileDevice::WriteOwner);
    if (c.unreadable && QFile(file).open(QIODevice::ReadOnly)) continue;  // root reads anyway
    RegistryKey hklm(RootKey::LocalMachine);
    EXPECT_FALSE(hklm.openKey("\\SOFTWARE\\Ny", true)) << c.name;
    // Read permission is restored so the bytes can be compared.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(hiveBytes(), c.bytes) << c.name;
  }
}

// Every write rewrites the one user hive, so an unlocked read-modify-write would drop values. 16
// threads each make 30 open-and-write cycles on their own key, and all 16 × 30 = 480 values must
// read back.
TEST(Registry, ConcurrentWritersLoseNothing) {
  fixtures::TempMachine m;
  constexpr int kWriters = 16, kWrites = 30;
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([w, &failures] {
      for (int i = 0; i < kWrites; ++i) {
        try {
          RegistryKey reg(RootKey::CurrentUser);
          if (!reg.openKey(QStringLiteral("\\Software\\Tavlund\\Skriver%1").arg(w), true))
            ++failures;
          else
            reg.writeString(QStringLiteral("V%1").arg(i), QStringLiteral("%1-%2").arg(w).arg(i));
        } catch (const RegistryError&) {
          ++failures;
        }
      }
    });
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures, 0);
  int found = 0;
  for (int w = 0; w < kWriters; ++w) {
    RegistryKey reg(RootKey::CurrentUser);
    ASSERT_TRUE(reg.openKeyReadOnly(QStringLiteral("\\Software\\Tavlund\\Skriver%1").arg(w)));
    for (int i = 0; i < kWrites; ++i)
      found += reg.readString(QStringLiteral("V%1").arg(i)) == QStringLiteral("%1-%2").arg(w).arg(i);
  }
  EXPECT_EQ(found, kWriters * kWrites);
}

// Sets how long a writer waits for the registry lock, for the test's length.
struct LockWait {
  // The destructor puts back kRegistryLockWaitMs so later tests run with the default wait.
  explicit LockWait(int ms) { machine::setRegistryLockWaitMs(ms); }
  ~LockWait() { machine::setRegistryLockWaitMs(machine::kRegistryLockWaitMs); }
};

// Another writer on a thread of its own: takes the user hive's lock, holds it until `release`
// says so (10 s at most), then adds "Langsom". Returns once the lock is held; joins when dropped.
std::jthread holdLock(const std::function<bool()>& release) {
  // The thread writes this local only once, before holdLock stops waiting on it.
  std::atomic<bool> holding{false};
  // release is copied because the caller's function object may be a temporary that is gone while
  // the thread still runs.
  std::jthread holder([&holding, release] {
    // The callback runs while the hive's lock is held, and its change to h is stored, as the tests
    // read "Langsom" back.
    machine::RegistryHive::update(RootKey::CurrentUser, [&](machine::RegistryHive& h) {
      holding = true;
      // The 10 s cap keeps a release condition that never comes true from hanging the test.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!release() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      machine::RegistryValue v;
      v.name = "Langsom";
      v.text = "1";
      h.findOrCreate("Software\\Tavlund").values.append(v);
    });
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return holder;
}

// The holder keeps the lock for 600 ms and the writer may wait 1000 ms. The write therefore
// blocks, then succeeds on top of the holder's change, so both "Langsom" and "Rask" are stored.
TEST(Registry, AWriterWaitsForALongHeldLockInsteadOfLosingItsValue) {
  fixtures::TempMachine m;
  LockWait wait(1000);
  const auto taken = std::chrono::steady_clock::now();
  std::jthread slow =
      holdLock([&] { return std::chrono::steady_clock::now() - taken > std::chrono::milliseconds(600); });
  RegistryKey reg(RootKey::CurrentUser);
  ASSERT_TRUE(reg.openKey("\\Software\\Tavlund", true));
  EXPECT_NO_THROW(reg.writeString("Rask", "2"));
  // Joined first so the holder's change is saved before the key is reopened.
  slow.join();
  ASSERT_TRUE(reg.openKeyReadOnly("\\Software\\Tavlund"));
  EXPECT_EQ(reg.readString("Langsom"), "1");
  EXPECT_EQ(reg.readString("Rask"), "2");
}

// The writer may wait 100 ms, and the holder lets go only after the write has returned or thrown,
// so the wait must run out. The write fails with the lock message, "Rask" is absent and the
// holder's "Langsom" is kept.
TEST(Registry, AWriterGivesUpOnALockHeldPastTheWaitAndChangesNothing) {
  fixtures::TempMachine m;
  RegistryKey reg(RootKey::CurrentUser);
  // Opened before the lock is held so the timed-out call is the write itself.
  ASSERT_TRUE(reg.openKey("\\Software\\Tavlund", true));
  LockWait wait(100);
  std::atomic<bool> triedWriting{false};
  std::jthread slow = holdLock([&] { return triedWriting.load(); });
  QString error;
  try {
    reg.writeString("Rask", "2");
  } catch (const RegistryError& e) {
    error = QString::fromStdString(e.what());
  }
  // Set after the attempt, which lets the holder finish its own write.
  triedWriting = true;
  slow.join();
  EXPECT_TRUE(error.startsWith("Registeret er låst")) << error.toStdString();
  ASSERT_TRUE(reg.openKeyReadOnly("\\Software\\Tavlund"));
  EXPECT_EQ(reg.readString("Langsom"), "1");
  EXPECT_FALSE(reg.valueExists("Rask"));
}

namespace {

// Every value of the given keys as a reader sees it: "key|name" -> "s:text", "d:number" or "annen".
std::map<std::string, std::string> readValues(const QStringList& keys) {
  std::map<std::string, std::string> out;
  for (const QString& key : keys) {
    RegistryKey reg(RootKey::LocalMachine);
    if (!reg.openKeyReadOnly(key)) continue;
    for (const QString& name : reg.valueNames()) {
      QString read;
      try {
        read = "s:" + reg.readString(name);
      } catch (const RegistryError&) {
        try {
          read = "d:" + QString::number(reg.readInteger(name));
        } catch (const RegistryError&) {
          read = "annen";
        }
      }
      out[(key + "|" + name.toLower()).toStdString()] = read.toStdString();
    }
  }
  return out;
}

}  // namespace

// Each hive is damaged near one value by a hex continuation cut short or a string ending in a
// backslash. The view before any write must contain mustRead. After each of five writes across two
// keys, the view must equal the earlier one plus exactly that write, so the damage never swallows
// or alters a neighbour.
TEST(Registry, AWriteToADamagedHiveNeverChangesOrHidesAnotherValue) {
  const QString settings = "\\SOFTWARE\\Tavlund\\Devared\\Settings";
  const QString family = "\\SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul";
  const std::string inSettings = settings.toStdString() + "|", inFamily = family.toStdString() + "|";
  const QByteArray settingsKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavlund\\Devared\\Settings]\n";
  const QByteArray familyKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavlund\\Tavlund 1.0\\Tavlund Grunnmodul]\n";
  const struct {
    const char* name;
    QByteArray bytes;
    std::map<std::string, std::string> mustRead;  // besides: nothing read before a write changes
  } cases[] = {
      {"cut-short hex ends the file",
       "REGEDIT4\n" + familyKey + "\"InstallDir\"=\"/opt/tl\"\n" + settingsKey +
           "\"Tall\"=dword:00000005\n\"Data\"=hex:03,\\",
       {{inSettings + "tall", "d:5"}, {inSettings + "data", "annen"}, {inFamily + "installdir", "s:/opt/tl"}}},
      {"cut-short hex ends the file after a line break",
       "REGEDIT4\n" + settingsKey + "\"Tall\"=dword:00000005\n\"Data\"=hex:03,\\\n",
       {{inSettings + "tall", "d:5"}, {inSettings + "data", "annen"}}},
      {"cut-short hex in the middle of a key",
       "REGEDIT4\n" + settingsKey + "\"Data\"=hex:03,\\\n\"Tall\"=dword:00000005\n\"Navn\"=\"Ola\"\n",
       {{inSettings + "tall", "d:5"}, {inSettings + "navn", "s:Ola"}, {inSettings + "data", "annen"}}},
      {"cut-short hex followed by a new key",
       "REGEDIT4\n" + settingsKey + "\"Data\"=hex:03,\\\n" + familyKey + "\"InstallDir\"=\"/opt/tl\"\n",
       {{inSettings + "data", "annen"}, {inFamily + "installdir", "s:/opt/tl"}}},
      {"cut-short hex under the name of an earlier value",
       "REGEDIT4\n" + settingsKey + "\"Data\"=\"gammel\"\n\"Tall\"=dword:00000005\n\"Data\"=hex:03,\\",
       {{inSettings + "tall", "d:5"}, {inSettings + "data", "annen"}}},
      {"cut-short hex, CR LF",
       "REGEDIT4\r\n" + QByteArray(settingsKey).replace("\n", "\r\n") +
           "\"Data\"=hex:03,\\\r\n\"Tall\"=dword:00000005\r\n\"Navn\"=\"Ola\"\r\n",
       {{inSettings + "tall", "d:5"}, {inSettings + "navn", "s:Ola"}}},
      {"a whole hex value over two lines",
       "REGEDIT4\n" + settingsKey + "\"Data\"=hex:03,\\\n  04,05\n\"Tall\"=dword:00000005\n",
       {{inSettings + "tall", "d:5"}, {inSettings + "data", "annen"}}},
      {"a trailing backslash on a string line",
       "REGEDIT4\n" + settingsKey + "\"Feil\"=\"C:\\\\Temp\\\n\"Sti\"=\"C:\\\\Temp\\\\\"\n\"Tall\"=dword:00000005\n",
       {{inSettings + "tall", "d:5"}, {inSettings + "sti", "s:C:\\Temp\\"}, {inSettings + "feil", "annen"}}},
  };
  const QStringList keys = {settings, family};
  for (const auto& c : cases) {
    fixtures::TempMachine m;
    writeHiveBytes(c.bytes);
    // The starting expectation is everything readable before a write, not only the mustRead
    // entries.
    std::map<std::string, std::string> expected = readValues(keys);
    for (const auto& [name, read] : c.mustRead) EXPECT_EQ(expected[name], read) << c.name << ": " << name << " before";

    // Devared's settings into the damaged key, TLBackup's folder into another, then both again.
    const struct {
      QString key, name;
      QVariant value;
    } writes[] = {
        {settings, "Ny", "verdi"},  {family, "TLBackupTargetPath", "/srv/kopi"},
        {settings, "Teller", 7},    {family, "TLBackupTargetPath", "/srv/kopi2"},
        {settings, "Ny", "verdi2"},
    };
    // A fresh RegistryKey per write rereads the hive each time.
    for (const auto& w : writes) {
      RegistryKey reg(RootKey::LocalMachine);
      ASSERT_TRUE(reg.openKey(w.key, true)) << c.name;
      // The int 7 goes through writeInteger and is expected as "d:7". Strings go through
      // writeString and are expected with "s:".
      if (w.value.typeId() == QMetaType::Int) {
        reg.writeInteger(w.name, w.value.toInt());
        expected[(w.key + "|" + w.name.toLower()).toStdString()] = "d:" + w.value.toString().toStdString();
      } else {
        reg.writeString(w.name, w.value.toString());
        expected[(w.key + "|" + w.name.toLower()).toStdString()] = "s:" + w.value.toString().toStdString();
      }
      // The hive bytes are printed on failure to show how the damaged area was rewritten.
      EXPECT_EQ(readValues(keys), expected) << c.name << ", after writing " << w.name.toStdString() << "\n"
                                            << hiveBytes().toStdString();
    }
  }
}
