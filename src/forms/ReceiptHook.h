#pragma once
#include <QString>
#include <functional>

class QWidget;

// The receipt forms live in their own page, which the delivery-bill list may not include; the
// program registers them here at start. Until then the list's receipt commands stay disabled.
class ReceiptHook
{
public:
    // Opens a new receipt for the delivery bill with its outstanding amount; true when a receipt
    // was stored (the caller then refreshes its rows).
    using NewForBillFn = std::function<bool(QWidget *parent, const QString &billCode)>;
    // Lists the receipts of the delivery bill.
    using ViewDetailFn = std::function<void(QWidget *parent, const QString &billCode)>;

    static void Set(NewForBillFn newForBill, ViewDetailFn viewDetail);
    static bool IsSet();
    static bool NewForBill(QWidget *parent, const QString &billCode);
    static void ViewDetail(QWidget *parent, const QString &billCode);
};
