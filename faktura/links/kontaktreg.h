#pragma once
// The contact register: Tavlund Total's categories as a tree and the contacts of the chosen one
// as a list, where contacts are made, edited, deleted, moved to another category by dragging,
// sorted, searched and printed. Opened instead of Devared's own customer register when the
// company takes its customers from Tavlund Total.
#include <QDialog>
#include <QVector>
#include <memory>

#include "faktura/links/KontaktregisterData.h"
#include "platform/ui/window.h"

namespace Ui {
class TfrmKontaktregister;
}
class QAction;
class QMenuBar;
class QStandardItemModel;
class QTreeWidgetItem;
class TfrmKontaktperson;

class TfrmKontaktregister : public ui::Window<QDialog> {
  Q_OBJECT

 public:
  explicit TfrmKontaktregister(QWidget* owner);
  ~TfrmKontaktregister() override;

  enum class Visning { Liste, Detaljer, StoreIkoner, SmaaIkoner };
  Visning visning() const { return visning_; }

  // The value of the node chosen last (0 for the root and "Alle"): what the list printout covers.
  int AktivKategoriID = 0;

  // The list's items as shown, and the model behind both of its views.
  const QVector<kontaktregister::KontaktRad>& rader() const { return rader_; }
  QStandardItemModel* listeModell() const { return modell_; }
  // A node of the tree by its caption; nullptr when there is none.
  QTreeWidgetItem* node(const QString& tekst) const;

  void TreeView1Change(QTreeWidgetItem* node);
  void FormActivate();
  void btnNykontaktClick();
  void actRedigerExecute();
  void actSlettExecute();
  void ToolButton5Click();
  // A list row dropped on a node (nullptr: no node under the mouse).
  void TreeView1DragDrop(QTreeWidgetItem* maal);
  void ListView1ColumnClick(int kolonne);
  void Edit1KeyPress();
  void settVisning(Visning visning);

 protected:
  void firstShown() override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void byggMeny();
  void visRader();
  int valgtRad() const;
  TfrmKontaktperson* nyRedigering();

  std::unique_ptr<Ui::TfrmKontaktregister> ui;
  QMenuBar* MainMenu1 = nullptr;
  QAction* actRediger = nullptr;
  QAction* actSlett = nullptr;
  QStandardItemModel* modell_ = nullptr;
  QVector<kontaktregister::KontaktRad> rader_;
  QTreeWidgetItem* alle_ = nullptr;
  Visning visning_ = Visning::Detaljer;
};
