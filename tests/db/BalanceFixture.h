#pragma once
#include <QString>

// Customers with approved and unapproved delivery bills and receipts in January 2026, written
// straight into the running data module's account set (GETEDMONEY always the sum of a bill's
// approved receipts). Hand-computed figures:
//   K001 甲'记商行: 2026-01-03 XS.20260103-00001 100000 (received 30000.5 on 01-10, 10 more
//        unapproved), 01-04 XS.20260104-00001 unapproved 500, 01-05 XS.20260105-00007 200,
//        XS.20260105-00008 unapproved 999, XS.20260105-99999 0.0001, XS.20260105-100000 300
//        (50 received on delivery), 01-20 XS.20260120-00001 123.4567 paid on delivery, 02-02
//        XS.20260202-00001 1000. Balance after 01-31: 70449.5001, after 02-02: 71449.5001.
//   K002 乙: 01-05 XS.20260105-00003 777.                                     balance 777
//   K003 丙: 01-06 XS.20260106-00001 500, paid 500 on 01-07.                  balance 0
//   K004 丁: 01-06 XS.20260106-00002 250 unapproved.                           balance 0
//   K005 戊: 01-08 XS.20260108-00001 100, paid 150 on 01-09.                  balance -50
//   "A/1": 01-08 XS.20260108-00002 10; "A_1": XS.20260108-00003 20; "..": XS.20260108-00004 5.
void AddBalanceFixture();
