/*
 * The Prisverk version 1 window: the Prisverk 2 import dialog built with version 1's caption,
 * connection lookup and not-installed message.
 */
#include "faktura/links/ImportFraPrisverk.h"

#include "shared/Tavlundconnection.h"

TfrmImportFraPrisverk::TfrmImportFraPrisverk(QWidget* owner, Faktura faktura)
    : TfrmImportFraPrisverk2(owner, faktura,
                             Utgave{"Import fra Prisverk", &GetPrisverkConnectionString,
                                    "Kan ikke importere.\nFinner ikke Tavlund Prisverk på maskinen."}) {}
