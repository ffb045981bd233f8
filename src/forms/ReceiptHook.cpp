/*
 * Keeps the two registered receipt functions in function-local statics and forwards calls to them.
 * A forwarding call does nothing, or returns false, while its function is empty.
 */
#include "ReceiptHook.h"

namespace {
ReceiptHook::NewForBillFn &newForBill()
{
    static ReceiptHook::NewForBillFn fn;
    return fn;
}
ReceiptHook::ViewDetailFn &viewDetail()
{
    static ReceiptHook::ViewDetailFn fn;
    return fn;
}
}

void ReceiptHook::Set(NewForBillFn n, ViewDetailFn v)
{
    newForBill() = std::move(n);
    viewDetail() = std::move(v);
}

bool ReceiptHook::IsSet()
{
    // The receipt commands count as available only when both functions are registered.
    return newForBill() && viewDetail();
}

bool ReceiptHook::NewForBill(QWidget *parent, const QString &billCode)
{
    return newForBill() ? newForBill()(parent, billCode) : false;
}

void ReceiptHook::ViewDetail(QWidget *parent, const QString &billCode)
{
    if (viewDetail())
        viewDetail()(parent, billCode);
}
