#pragma once
// A copy of the invoice template filled with generated vouchers and lines, and the main of the
// Devared benchmarks.
#include <QString>
#include <memory>

#include "platform/data/dataset.h"
#include "platform/data/sqlite_connection.h"

class TfrmHoved;

namespace bench {

// Copies template into fileName and adds `vouchers` vouchers with `linesPerVoucher` lines each.
void makeInvoiceDatabase(const QString& templateFile, const QString& fileName, int vouchers, int linesPerVoucher);

// A database of `vouchers` vouchers with 5 lines each and a named company, made once in the build's
// tools/bench/data and kept there for later runs (the caller must not change it); made again when
// the template's schema changed. A third of the vouchers of every year are unpaid.
QString invoiceDatabaseWith(int vouchers);
// The same vouchers with lines as a business's differ from voucher to voucher: 1 to 5 each, of
// products from a catalogue of a hundred (names, units and prices of their own), quantities and
// discounts varying, now and then a text line.
QString variedLinesDatabaseWith(int vouchers);
// The same vouchers as a business that is paid has them: unpaid only among the last 90 days.
QString paidInvoiceDatabaseWith(int vouchers);

// Ten years of 5,000 vouchers a year (from 2014, 700 customers, 5 lines each) due two weeks after
// their date, made into fileName; open for what the caller adds.
std::unique_ptr<data::SqliteConnection> makeTenYearDatabase(const QString& fileName);

// The company row BedriftID = 1 as the main window keeps it: table Bedrift filtered to it, opened.
void openCompany(data::Dataset& bedrift);

// Devared's main window started as at the first start of a new user: the template copied into the
// user's folder (the delivered postal codes imported by the start-up); false when it failed.
bool startMainWindow(TfrmHoved& hoved);

// Runs the benchmarks in an offscreen application. With `throwAwayUser` the user's folders,
// registry and machine root are a temporary folder's and the dialogs are scripted.
int run(int argc, char** argv, bool throwAwayUser);

}  // namespace bench
