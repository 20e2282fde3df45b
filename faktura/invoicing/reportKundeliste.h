#pragma once
// "Kundeliste": every customer with number, name, phone, fax and e-mail.
#include "faktura/invoicing/Registerliste.h"

class TrepKundeliste : public registerliste::Rapport {
 public:
  explicit TrepKundeliste(data::Connection* db);
  data::Dataset& qryKunder() { return qry_; }
};
