#pragma once
// The data TLBackup's benchmarks run on, made to compress as the users' data does: quote lines and
// invoices of varied Norwegian words, numbers and dates, and documents that mix text, already
// compressed streams (as PDFs and office files hold) and photos.
#include <QByteArray>
#include <QDate>
#include <QString>

#include <random>

namespace bench {

// Words, names, numbers and dates drawn as real records repeat them: a few often, most seldom.
class NorwegianText {
 public:
  explicit NorwegianText(quint32 seed) : random_(seed) {}

  QString quoteLine();    // "Kobberrør 22 mm, bøyd, inkl. montering"
  QString personName();   // "Kari Nordby"
  QString companyName();  // "Nordby Rør AS"
  QString street();       // "Storgata 12 B"
  QString place();        // "TØNSBERG"
  QString postalCode();   // "3110"
  QString unit();         // "stk", "m", "t", ...
  QString sentence();     // a sentence of a letter, with an amount or a date now and then
  QDate date();           // between 2012 and 2024
  double amount(double low, double high);
  int number(int low, int high);

 private:
  // Index into a list of n, most often among its first entries.
  int pick(int n);
  std::mt19937 random_;
};

// A Prisverk 2 database of about megabytes of quote lines in file (a SQLite database the stand-in
// already made, or a new one).
void fillQuoteDatabase(const QString& file, int megabytes);

// An invoice database of about megabytes from the template beside the programs: vouchers made by
// the Devared fixture, their customers and lines given varied texts and amounts.
void makeVariedInvoiceDatabase(const QString& file, int megabytes);

// About megabytes of documents in files below folder (letters, lists, PDFs, office files and a
// few photos), the same each time.
void makeDocuments(const QString& folder, int files, int megabytes);

// Made once in the build's tools/bench/data and kept there for later runs (callers copy them):
// a quote database of about megabytes, and Devared's tree ("Data2000.mdb" of about 94 MB and
// 2,000 documents of about 96 MB below "Dokumenter").
QString quoteDatabase(int megabytes);
QString devaredTree();

}  // namespace bench
