#pragma once
// What the two windows of unpaid invoices share ("Utestående", "Ikke betalt til forfall"): the
// list and its totals, and showing the marked invoice.
#include "faktura/invoicing/Bilagslister.h"

class QObject;
namespace data {
class Dataset;
class DataSource;
class DatasetTableModel;
}  // namespace data

namespace forfallsliste {

// The window's list "adoqIkkeBetalt" under the grid model "dsIkkeBetalt", and its totals "qrySum"
// under "dsSum"; all owned by `eier`.
struct Liste {
  data::Dataset* liste;
  data::Dataset* sum;
  data::DatasetTableModel* model;
  data::DataSource* dsSum;
};
Liste Lag(QObject* eier, data::Connection* db);

// The marked invoice in the invoice window: false, after the message, when the list is empty,
// and when the invoice window could not take it.
bool VisMerket(const bilagslister::Hoved& hoved, data::Dataset& liste);

}  // namespace forfallsliste
