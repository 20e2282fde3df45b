#pragma once
// "Vareregister": every product with number, description, unit and price.
#include "faktura/invoicing/Registerliste.h"

class TrapVareliste : public registerliste::Rapport {
 public:
  explicit TrapVareliste(data::Connection* db);
  data::Dataset& qryVareliste() { return qry_; }
};
