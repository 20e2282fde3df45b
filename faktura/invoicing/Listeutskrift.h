#pragma once
// Printing a list: through its report form (the outstanding and overdue lists, the period
// reports, the customer and product lists), or a grid as it stands (the invoice list).
#include <QString>
#include <functional>
#include <memory>

class QAbstractItemModel;
class QTableView;

namespace report {
class Report;
}

namespace listeutskrift {

// The print dialog (cancel ends the command: false); the chosen printer's default paper source;
// the report form made for this one print, with custom bin code = that source, use custom bin
// code, copies and printer index from the dialog; printed without preview and freed. With
// `timeglass` the hourglass shows from the form's making to the end of the print.
bool SkrivUtMedRapport(const std::function<std::unique_ptr<report::Report>()>& lagRapport, bool timeglass);

// The grid's shown columns and rows as a report under its title line (check boxes drawn as
// boxes, ticked with a cross).
std::unique_ptr<report::Report> GridRapport(const QTableView& grid, const QString& tittel);

// The print dialog, then the grid on the chosen printer without preview. False when cancelled.
bool SkrivUtGrid(const QTableView& grid, const QString& tittel);

}  // namespace listeutskrift
