#pragma once
// The price-quote import from Tavlund Prisverk version 1: the twin of the Prisverk 2 window with
// its own caption, connection and messages.
#include "faktura/links/ImportFraPrisverk2.h"

class TfrmImportFraPrisverk : public TfrmImportFraPrisverk2 {
  Q_OBJECT

 public:
  TfrmImportFraPrisverk(QWidget* owner, Faktura faktura);
};
