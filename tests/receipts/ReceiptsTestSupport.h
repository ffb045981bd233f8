#pragma once
#include "core/Money.h"
#include "../bills/BillsTestSupport.h"
#include <QString>

class QLineEdit;

// Customers and delivery bills written straight into the account set of the running data module.
void AddCustomer(const QString &code, const QString &name);
// A delivery bill of the customer with receivable ys and received geted. An approved bill with
// money received gets the approved receipt its approval books, so the account set stays sound.
void AddDeliveryBill(const QString &code, const QString &cusCode, const QString &ys, const QString &geted,
                     bool approved = true);
QString Geted(const QString &billCode); // "300.0000"
// Picks the customer with this code in the customer picker that Enter in the box opens.
void PickCustomerInto(QLineEdit *box, const QString &code);
bool IsOver(const QString &billCode);
