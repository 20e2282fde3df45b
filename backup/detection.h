#pragma once
// Which Tavlund products are installed on this computer and usable.
#include <QString>
#include <functional>

#include "backup/products.h"

namespace tlbackup {

struct DetectionSteps {
  // Called with each step's status text before the step runs.
  std::function<void(const QString& text)> status;
  // Called for each product found usable, in the order found (Devared, Prisverk 1, 2, Total).
  std::function<void(Product product)> usable;
};

// Runs the four lookups in order and fills found as it goes: a product's connection values are kept
// as soon as its folder is found, also when it then proves not usable.
void detectProducts(Installation& found, const DetectionSteps& steps);

}  // namespace tlbackup
