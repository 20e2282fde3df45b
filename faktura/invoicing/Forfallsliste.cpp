/*
 * Creates the unpaid-invoice list and its totals as two datasets on one connection, wraps them in
 * a grid model and a data source, and opens the list's current invoice through the main window's
 * callback.
 */
#include "faktura/invoicing/Forfallsliste.h"

#include "platform/data/dataset.h"
#include "platform/dataui/binding.h"
#include "platform/dataui/table_model.h"
#include "platform/ui/dialogs.h"

namespace forfallsliste {

Liste Lag(QObject* eier, data::Connection* db) {
  Liste l;
  l.liste = new data::Dataset(db, eier);
  l.liste->setObjectName(QStringLiteral("adoqIkkeBetalt"));
  l.sum = new data::Dataset(db, eier);
  l.sum->setObjectName(QStringLiteral("qrySum"));
  l.model = new data::DatasetTableModel(l.liste, eier);
  l.model->setObjectName(QStringLiteral("dsIkkeBetalt"));
  l.dsSum = new data::DataSource(l.sum, eier);
  l.dsSum->setObjectName(QStringLiteral("dsSum"));
  return l;
}

bool VisMerket(const bilagslister::Hoved& hoved, data::Dataset& liste) {
  if (liste.isEmpty()) {
    ui::dialogs().message(QStringLiteral("Det er ikke valgt noen faktura"));
    return false;
  }
  // Without a visBilag callback this counts as success; otherwise its answer, given the current
  // row's FakturaID, is returned.
  return !hoved.visBilag || hoved.visBilag(liste.fieldByName(QStringLiteral("FakturaID")).asInteger());
}

}  // namespace forfallsliste
