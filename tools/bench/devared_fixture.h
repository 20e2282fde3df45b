#pragma once
// A copy of the invoice template filled with generated vouchers and lines.
#include <QString>

namespace bench {

// Copies template into fileName and adds `vouchers` vouchers with `linesPerVoucher` lines each.
void makeInvoiceDatabase(const QString& templateFile, const QString& fileName, int vouchers, int linesPerVoucher);

}  // namespace bench
